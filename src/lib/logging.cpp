#include "src/lib/logging.h"

#include <spdlog/spdlog.h>

#include <memory>

namespace kavro {

spdlog::logger& app_logger() {
    static const std::shared_ptr<spdlog::logger> logger = [] {
        auto created = std::make_shared<spdlog::logger>("kavro_desktop_lib");  // no sinks
        created->set_level(spdlog::level::off);
        // spdlog's own default logger writes to the terminal; the facade has none.
        spdlog::set_default_logger(created);
        return created;
    }();
    return *logger;
}

}  // namespace kavro
