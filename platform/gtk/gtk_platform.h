// The desktop back end: GTK 3 windows holding WebKitGTK web views,
// StatusNotifierItem tray entries over D-Bus.
#pragma once

#include <memory>

#include "config/app_config.h"
#include "platform/platform.h"

namespace kavro::platform::gtk {

// Fails with a description when the desktop cannot be reached (no display).
Result<std::unique_ptr<Platform>> create_platform(const config::AppContext& context);

}  // namespace kavro::platform::gtk
