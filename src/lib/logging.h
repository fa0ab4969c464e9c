// The process-wide logging facade. Its level is off and it has no sink, so
// records go nowhere unless a build attaches one.
#pragma once

#include <spdlog/logger.h>

namespace kavro {

// The logger whose target is the library's name, "kavro_desktop_lib".
spdlog::logger& app_logger();

}  // namespace kavro
