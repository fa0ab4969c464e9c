#include "services/builtin/webview/webview_service.h"

#include "bridge/args.h"
#include "bridge/command_table.h"
#include "bridge/service_host.h"
#include "services/builtin/window/appearance.h"
#include "services/builtin/window/window_creation.h"
#include "services/builtin/window/window_values.h"

namespace kavro::services {
namespace {

using bridge::Call;
namespace args = bridge::args;

void answer(Call& call, const Result<>& done) {
    if (!done) return call.answer.reject(done.error());
    call.answer.resolve(nullptr);
}

// [{ label, windowLabel }]: one web view per window, under the window's label.
void get_all_webviews(WebviewService& service, Call& call) {
    Json list = Json::array();
    for (const auto& label : service.platform().window_labels())
        list.push_back({{"label", label}, {"windowLabel", label}});
    call.answer.resolve(list);
}

void webview_position(WebviewService& service, Call& call) {
    auto label = window::read_label(call);
    if (!label) return call.answer.reject(label.error());
    auto bounds = service.platform().webview_bounds(*label);
    if (!bounds) return call.answer.reject(bounds.error());
    call.answer.resolve(window::position_json(bounds->x, bounds->y));
}

void webview_size(WebviewService& service, Call& call) {
    auto label = window::read_label(call);
    if (!label) return call.answer.reject(label.error());
    auto bounds = service.platform().webview_bounds(*label);
    if (!bounds) return call.answer.reject(bounds.error());
    call.answer.resolve(window::size_json(bounds->width, bounds->height));
}

// Development builds only: the developer tools reach into every page of the
// web view's process, which a product build keeps from its users' pages.
void toggle_devtools(WebviewService& service, Call& call) {
    auto label = window::read_label(call);
    if (!label) return call.answer.reject(label.error());
    if (!service.devtools()) return call.answer.reject(std::string(kNoDevtoolsText));
    answer(call, service.platform().toggle_devtools(*label));
}

void create_webview_window(WebviewService& service, Call& call) {
    auto read = args::read(call, window::WindowOptionsArg{"options"});
    if (!read) return call.answer.reject(read.error());
    auto& [options] = *read;
    answer(call, window::create_page_window(service.platform(), options, call.origin, service.default_title()));
}

void create_webview(WebviewService&, Call& call) {
    call.answer.reject("a window holds exactly one web view: open a WebviewWindow instead");
}

// The calling page's own web view; answers once the dialog closed, true
// when the page went to the printer.
void print(WebviewService& service, Call& call) {
    auto label = window::read_label(call);
    if (!label) return call.answer.reject(label.error());
    auto done = [answer = call.answer](bool printed) mutable { answer.resolve(printed); };
    if (auto shown = service.platform().print_page(*label, done); !shown)
        call.answer.reject(shown.error());
}

void webview_close(WebviewService& service, Call& call) {
    auto label = window::read_label(call);
    if (!label) return call.answer.reject(label.error());
    answer(call, service.platform().apply_window_action(*label, platform::WindowAction::destroy));
}

void set_webview_focus(WebviewService& service, Call& call) {
    auto label = window::read_label(call);
    if (!label) return call.answer.reject(label.error());
    auto geometry = service.platform().window_geometry(*label);
    if (!geometry) return call.answer.reject(geometry.error());
    if (!geometry->visible) return call.answer.resolve(nullptr);
    answer(call, service.platform().raise_window(*label, ""));
}

// 1 is 100 %: from a tenth to ten times.
void set_webview_zoom(WebviewService& service, Call& call) {
    auto read = args::read(call, window::LabelArg{}, args::Any{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, value] = *read;
    if (!value.is_number() || !(value.get<double>() >= 0.1 && value.get<double>() <= 10))
        return call.answer.reject(args::invalid_args(
            "value", call.command,
            value.is_number() ? "invalid value: `" + value.dump() + "`, expected a zoom factor from 0.1 to 10"
                              : args::type_mismatch(value, "f64")));
    answer(call, service.platform().set_webview_zoom(label, value.get<double>()));
}

template <bool Visible>
void set_visible(WebviewService& service, Call& call) {
    auto label = window::read_label(call);
    if (!label) return call.answer.reject(label.error());
    answer(call, service.platform().set_webview_visible(*label, Visible));
}

void set_webview_background_color(WebviewService& service, Call& call) {
    auto read = args::read(call, window::LabelArg{}, window::OptionalColorArg{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, color] = *read;
    answer(call, service.platform().set_webview_background(label, color));
}

// The web view fills its window below the menu bar: its size is the
// window's inner size, which changes with it.
void set_webview_size(WebviewService& service, Call& call) {
    auto read = args::read(call, window::LabelArg{}, window::SizeArg{"value", window::kWindowSide});
    if (!read) return call.answer.reject(read.error());
    auto& [label, size] = *read;
    auto geometry = service.platform().window_geometry(label);
    if (!geometry) return call.answer.reject(geometry.error());
    auto physical = size->physical(geometry->scale_factor, window::kWindowSide);
    if (!physical) return call.answer.reject(args::invalid_args("value", call.command, physical.error()));
    answer(call, service.platform().set_window_inner_size(label, physical->width, physical->height));
}

// ... and its place is fixed: only where it already is may be asked for.
void set_webview_position(WebviewService& service, Call& call) {
    auto read = args::read(call, window::LabelArg{}, window::PositionArg{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, position] = *read;
    auto geometry = service.platform().window_geometry(label);
    if (!geometry) return call.answer.reject(geometry.error());
    auto bounds = service.platform().webview_bounds(label);
    if (!bounds) return call.answer.reject(bounds.error());
    auto at = position.physical(geometry->scale_factor);
    if (!at) return call.answer.reject(args::invalid_args("value", call.command, at.error()));
    if (at->x == bounds->x && at->y == bounds->y) return call.answer.resolve(nullptr);
    call.answer.reject("a web view fills its window here and stays at (" + std::to_string(bounds->x) + ", " +
                       std::to_string(bounds->y) + "): move the window instead");
}

// One web view per window, under the window's label: it can only stay.
void reparent(WebviewService& service, Call& call) {
    auto read = args::read(call, window::LabelArg{}, args::Text{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, window] = *read;
    if (!service.platform().has_window(label) || !service.platform().has_window(window))
        return call.answer.reject("window not found");
    if (window == label) return call.answer.resolve(nullptr);
    call.answer.reject("a window holds exactly one web view: the web view `" + label +
                       "` cannot move into the window `" + window + "`");
}

// Every site's data, not only the calling page's: the web views share one
// store (the web application's sign-in goes too).
void clear_all_browsing_data(WebviewService& service, Call& call) {
    auto label = window::read_label(call);
    if (!label) return call.answer.reject(label.error());
    if (!service.platform().has_window(*label)) return call.answer.reject("window not found");
    service.platform().clear_browsing_data([answer = call.answer](Result<> cleared) mutable {
        if (!cleared) return answer.reject(cleared.error());
        answer.resolve(nullptr);
    });
}

using Row = bridge::FunctionCommand<WebviewService>;
constexpr auto kLoop = bridge::RunsOn::event_loop;

constexpr Row kCommands[] = {
    {"get_all_webviews", kLoop, &get_all_webviews},
    {"webview_position", kLoop, &webview_position},
    {"webview_size", kLoop, &webview_size},
    {"internal_toggle_devtools", kLoop, &toggle_devtools},
    {"create_webview_window", kLoop, &create_webview_window},
    {"create_webview", kLoop, &create_webview},
    {"print", kLoop, &print},
    {"webview_close", kLoop, &webview_close},
    {"set_webview_focus", kLoop, &set_webview_focus},
    {"set_webview_zoom", kLoop, &set_webview_zoom},
    {"webview_show", kLoop, &set_visible<true>},
    {"webview_hide", kLoop, &set_visible<false>},
    {"set_webview_background_color", kLoop, &set_webview_background_color},
    {"set_webview_size", kLoop, &set_webview_size},
    {"set_webview_position", kLoop, &set_webview_position},
    {"reparent", kLoop, &reparent},
    {"clear_all_browsing_data", kLoop, &clear_all_browsing_data},
};

}  // namespace

Result<> WebviewService::init(bridge::ServiceHost& host) {
    default_title_ = host.context().product_name;
    devtools_ = host.context().devtools;
    return {};
}

bool WebviewService::handle(bridge::Call& call) { return bridge::dispatch_command(platform_, kCommands, *this, call); }

}  // namespace kavro::services
