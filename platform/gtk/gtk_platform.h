// The desktop back end: GTK 3 windows holding WebKitGTK web views,
// StatusNotifierItem tray entries over D-Bus.
#pragma once

#include <memory>
#include <variant>

#include "config/app_config.h"
#include "platform/platform.h"

namespace kavro::platform::gtk {

// This launch found the application already running on the session bus and
// asked it to bring its main window forward; it has nothing more to do.
struct HandedOver {};

using PlatformStart = std::variant<std::unique_ptr<Platform>, HandedOver>;

// The platform to run, or HandedOver. Fails with a description when the
// desktop cannot be reached (no display), or when an instance already running
// does not answer.
Result<PlatformStart> create_platform(const config::AppContext& context);

}  // namespace kavro::platform::gtk
