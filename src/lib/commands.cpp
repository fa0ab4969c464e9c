#include "src/lib/commands.h"

#include <string_view>

#include "bridge/args.h"
#include "bridge/command_table.h"
#include "src/commands/platform_info.h"
#include "src/lib/windows.h"

namespace kavro {
namespace {

// Answers a window command: null on success, its text on failure.
void answer(bridge::Call& call, const Result<>& outcome) {
    if (outcome) call.answer.resolve(nullptr);
    else call.answer.reject(outcome.error());
}

// The window sizes a page may ask for, in logical pixels. The platform turns
// them into integer pixels (scaled for the monitor), so a size never reaches
// it unchecked; X11 windows are at most 32767 pixels on a side.
constexpr bridge::args::NumberRange kWindowSide{0, 32767};

// Each command decodes its arguments in the order of its signature; the first
// missing or mistyped one answers the argument failure and nothing runs.
void run_open_window(AppHandle& app, bridge::Call& call) {
    using namespace bridge::args;
    auto read = bridge::args::read(call, Text{"label"}, Text{"title"}, Text{"route"}, Number{"width", kWindowSide},
                                   Number{"height", kWindowSide});
    if (!read) return call.answer.reject(read.error());
    const auto& [label, title, route, width, height] = *read;
    answer(call, open_window(app, label, title, route, width, height));
}

void run_open_multi_display(AppHandle& app, bridge::Call& call) {
    auto session_id = bridge::args::text(call, "sessionId");
    if (!session_id) return call.answer.reject(session_id.error());
    answer(call, open_multi_display(app, *session_id));
}

void run_open_pro_studio(AppHandle& app, bridge::Call& call) {
    auto session_id = bridge::args::text(call, "sessionId");
    if (!session_id) return call.answer.reject(session_id.error());
    answer(call, open_pro_studio(app, *session_id));
}

void run_get_platform_info(AppHandle&, bridge::Call& call) {
    call.answer.resolve_json_text(commands::to_json(commands::get_platform_info()));
}

// The shell's own commands answer on the event loop, which owns the windows.
using bridge::RunsOn;
constexpr bridge::FunctionCommand<AppHandle> kAppCommands[] = {
    {"open_window", RunsOn::event_loop, run_open_window},
    {"open_multi_display", RunsOn::event_loop, run_open_multi_display},
    {"open_pro_studio", RunsOn::event_loop, run_open_pro_studio},
    {"get_platform_info", RunsOn::event_loop, run_get_platform_info},
};

}  // namespace

// A bare key is its own command name (`call.command`), and no name of the
// table starts with "plugin:", so no service's command lands here.
bool dispatch_app_command(AppHandle app, bridge::Call& call) {
    return bridge::dispatch_command(app.platform, kAppCommands, app, call);
}

}  // namespace kavro
