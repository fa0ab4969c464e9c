/*
 * Routes a page's window command through a one-entry table to its handler, which asks the platform
 * to close the labelled window and answers once: rejected at the first failure, otherwise resolved
 * with null.
 */
#include "services/builtin/window/window_service.h"

#include "bridge/args.h"
#include "bridge/command_table.h"

namespace kavro::services {

bool WindowService::handle(bridge::Call& call) {
    static constexpr bridge::Command<WindowService> kCommands[] = {
        {"close", bridge::RunsOn::event_loop, &WindowService::close},
    };
    return bridge::dispatch_command(platform_, kCommands, *this, call);
}

void WindowService::close(bridge::Call& call) {
    auto label = bridge::args::text(call, "label");
    if (!label) return call.answer.reject(label.error());
    if (auto closed = platform_.close_window(*label); !closed) return call.answer.reject(closed.error());
    call.answer.resolve(nullptr);
}

}  // namespace kavro::services
