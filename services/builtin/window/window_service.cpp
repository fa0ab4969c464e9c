#include "services/builtin/window/window_service.h"

#include "bridge/args.h"

namespace kavro::services {

bool WindowService::handle(bridge::Call& call) {
    if (call.command != "close") return false;
    auto label = bridge::args::text(call, "label");
    if (!label) {
        call.answer.reject(label.error());
        return true;
    }
    if (auto closed = platform_.close_window(*label); !closed) {
        call.answer.reject(closed.error());
        return true;
    }
    call.answer.resolve(nullptr);
    return true;
}

}  // namespace kavro::services
