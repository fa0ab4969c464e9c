// The standard application menu: the desktop's own actions, none of the
// application's.
#pragma once

#include <string>

#include "platform/platform.h"

namespace kavro {

// The menu for a system family: items that only exist on macOS (Services,
// Hide, Hide Others) are left out elsewhere.
platform::Menu standard_application_menu(const std::string& product_name, const std::string& os);

}  // namespace kavro
