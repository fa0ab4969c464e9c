// What the shell's own commands and the tray handler reach the running
// application through.
#pragma once

#include "config/app_config.h"
#include "platform/platform.h"

namespace kavro {

struct AppHandle {
    platform::Platform& platform;
    const config::AppContext& context;
};

}  // namespace kavro
