#include "src/lib/commands.h"

#include <array>
#include <string_view>

#include "bridge/args.h"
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
void run_open_window(AppHandle app, bridge::Call& call) {
    auto label = bridge::args::text(call, "label");
    if (!label) return call.answer.reject(label.error());
    auto title = bridge::args::text(call, "title");
    if (!title) return call.answer.reject(title.error());
    auto route = bridge::args::text(call, "route");
    if (!route) return call.answer.reject(route.error());
    auto width = bridge::args::number(call, "width", kWindowSide);
    if (!width) return call.answer.reject(width.error());
    auto height = bridge::args::number(call, "height", kWindowSide);
    if (!height) return call.answer.reject(height.error());
    answer(call, open_window(app, *label, *title, *route, *width, *height));
}

void run_open_multi_display(AppHandle app, bridge::Call& call) {
    auto session_id = bridge::args::text(call, "sessionId");
    if (!session_id) return call.answer.reject(session_id.error());
    answer(call, open_multi_display(app, *session_id));
}

void run_open_pro_studio(AppHandle app, bridge::Call& call) {
    auto session_id = bridge::args::text(call, "sessionId");
    if (!session_id) return call.answer.reject(session_id.error());
    answer(call, open_pro_studio(app, *session_id));
}

void run_get_platform_info(AppHandle, bridge::Call& call) {
    call.answer.resolve_json_text(commands::to_json(commands::get_platform_info()));
}

struct AppCommand {
    std::string_view name;
    void (*run)(AppHandle, bridge::Call&);
};

constexpr std::array<AppCommand, 4> kAppCommands = {{
    {"open_window", run_open_window},
    {"open_multi_display", run_open_multi_display},
    {"open_pro_studio", run_open_pro_studio},
    {"get_platform_info", run_get_platform_info},
}};

}  // namespace

bool dispatch_app_command(AppHandle app, bridge::Call& call) {
    for (const AppCommand& command : kAppCommands) {
        if (command.name == call.key) {
            command.run(app, call);
            return true;
        }
    }
    return false;
}

}  // namespace kavro
