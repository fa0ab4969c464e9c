/*
 * Answers the window commands that pages send. The dispatcher finds a call's row in kCommands and
 * runs its handler on the event loop; a handler with arguments reads them first, rejects the call
 * on a failure, and otherwise asks the platform and answers with the outcome. Handlers that differ
 * only in a geometry member, a flag, an action or a platform method are instances of one template.
 * The service itself keeps names and the image loader taken at init, and a table of icon requests:
 * an icon's answer can come after its handler returned, by way of a worker and back to the event
 * loop.
 */
#include "services/builtin/window/window_service.h"

#include <cstdint>

#include "bridge/args.h"
#include "bridge/command_table.h"
#include "bridge/service_host.h"
#include "services/builtin/window/appearance.h"
#include "services/builtin/window/window_creation.h"
#include "services/builtin/window/window_icon.h"
#include "services/builtin/window/window_values.h"

namespace kavro::services {
namespace {

using bridge::Call;
using platform::WindowAction;
using platform::WindowFlag;
using platform::WindowGeometry;
namespace args = bridge::args;
using namespace window;

// Where monitor_from_point may look: any point a 32-bit coordinate holds.
constexpr args::NumberRange kAnyPoint{INT32_MIN, INT32_MAX};

// Reads `label` and the window's geometry; false when the call was answered
// with the failure.
bool read_geometry(WindowService& service, Call& call, std::string& label, WindowGeometry& geometry) {
    // Both outputs are written only after both lookups succeeded, so on false they are as the
    // caller left them. The caller must then return without answering, since the call already has
    // its answer.
    auto read = read_label(call);
    if (!read) return call.answer.reject(read.error()), false;
    auto found = service.platform().window_geometry(*read);
    if (!found) return call.answer.reject(found.error()), false;
    label = std::move(*read);
    geometry = *found;
    return true;
}

// The commands that end here have no value to give, so success is answered with null.
void answer(Call& call, const Result<>& done) {
    if (!done) return call.answer.reject(done.error());
    call.answer.resolve(nullptr);
}

// ------------------------------------------------------------- queries --

template <auto Member>
void query_geometry(WindowService& service, Call& call) {
    // The label is filled in only because read_geometry needs somewhere to put it. The member is
    // fixed at compile time, so the same body answers a number for scale_factor and a boolean for
    // is_fullscreen.
    std::string label;
    WindowGeometry geometry;
    if (read_geometry(service, call, label, geometry)) call.answer.resolve(geometry.*Member);
}

// The inner position is that of the page's area, the outer one below that of the whole window with
// its frame.
void inner_position(WindowService& service, Call& call) {
    std::string label;
    WindowGeometry g;
    if (read_geometry(service, call, label, g)) call.answer.resolve(position_json(g.inner_x, g.inner_y));
}

void outer_position(WindowService& service, Call& call) {
    std::string label;
    WindowGeometry g;
    if (read_geometry(service, call, label, g)) call.answer.resolve(position_json(g.x, g.y));
}

// In physical pixels, as set_cursor_position compares these two fields with a physical point: a
// page 800 logical pixels wide at a scale of 2 answers 1600.
void inner_size(WindowService& service, Call& call) {
    std::string label;
    WindowGeometry g;
    if (read_geometry(service, call, label, g)) call.answer.resolve(size_json(g.width, g.height));
}

void outer_size(WindowService& service, Call& call) {
    std::string label;
    WindowGeometry g;
    if (read_geometry(service, call, label, g)) call.answer.resolve(size_json(g.outer_width, g.outer_height));
}

// For state the platform is asked for flag by flag. is_resizable comes this way too, while
// toggle_maximize and start_resize_dragging take `resizable` from the geometry they have already
// read.
template <WindowFlag Flag>
void query_flag(WindowService& service, Call& call) {
    auto label = read_label(call);
    if (!label) return call.answer.reject(label.error());
    auto on = service.platform().window_flag(*label, Flag);
    if (!on) return call.answer.reject(on.error());
    call.answer.resolve(*on);
}

void title(WindowService& service, Call& call) {
    auto label = read_label(call);
    if (!label) return call.answer.reject(label.error());
    auto text = service.platform().window_title(*label);
    if (!text) return call.answer.reject(text.error());
    call.answer.resolve(*text);
}

void theme(WindowService& service, Call& call) {
    auto label = read_label(call);
    if (!label) return call.answer.reject(label.error());
    // The theme belongs to no window and is read without a label, so without this check a label
    // that names no window would still get an answer.
    if (!service.platform().has_window(*label)) return call.answer.reject("window not found");
    call.answer.resolve(service.platform().theme());
}

// Android activities and iOS scenes have no counterpart on a desktop.
void not_on_this_desktop(WindowService& service, Call& call) {
    // Two rows share this handler, so the name in the text comes from the call.
    call.answer.reject(call.command + " is not available on " + service.platform().os_name());
}

// Having no matching monitor is an ordinary answer, null, and not a failure.
Json monitor_or_null(const std::optional<platform::Monitor>& monitor) {
    return monitor ? monitor_json(*monitor) : Json(nullptr);
}

void current_monitor(WindowService& service, Call& call) {
    std::string label;
    WindowGeometry g;
    // The monitors are listed anew for each call, so one plugged in or removed since the last call
    // is accounted for.
    if (read_geometry(service, call, label, g))
        call.answer.resolve(monitor_or_null(monitor_of(g, service.platform().monitors())));
}

void primary_monitor_query(WindowService& service, Call& call) {
    call.answer.resolve(monitor_or_null(primary_monitor(service.platform().monitors())));
}

void available_monitors(WindowService& service, Call& call) {
    // Made an array from the start, so that a desktop without monitors answers an empty list and
    // not null.
    Json list = Json::array();
    for (const auto& monitor : service.platform().monitors()) list.push_back(monitor_json(monitor));
    call.answer.resolve(list);
}

void monitor_from_point(WindowService& service, Call& call) {
    auto read = args::read(call, args::Number{"x", kAnyPoint}, args::Number{"y", kAnyPoint});
    if (!read) return call.answer.reject(read.error());
    auto [x, y] = *read;
    // The range check keeps both numbers within int64_t, so the casts cannot overflow; they cut a
    // fraction towards zero, 10.9 to 10 and -0.5 to 0.
    call.answer.resolve(monitor_or_null(
        monitor_at(static_cast<int64_t>(x), static_cast<int64_t>(y), service.platform().monitors())));
}

void cursor_position(WindowService& service, Call& call) {
    // Reads no label: the pointer is the desktop's, and its position is not relative to a window.
    auto point = service.platform().cursor_position();
    if (!point) return call.answer.reject("the desktop has no pointer");
    call.answer.resolve(position_json(point->x, point->y));
}

void get_all_windows(WindowService& service, Call& call) { call.answer.resolve(service.platform().window_labels()); }

// ------------------------------------------------------------- actions --

template <WindowAction Action>
void act(WindowService& service, Call& call) {
    auto label = read_label(call);
    if (!label) return call.answer.reject(label.error());
    // The window is not looked up beforehand; whatever failure the action itself returns becomes
    // the rejection.
    answer(call, service.platform().apply_window_action(*label, Action));
}

// For platform methods that take nothing but the label, the method being part of the type. It is
// called through the platform object, which therefore has to be a platform::Windows.
template <Result<> (platform::Windows::*Member)(const std::string&)>
void act_on(WindowService& service, Call& call) {
    auto label = read_label(call);
    if (!label) return call.answer.reject(label.error());
    answer(call, (service.platform().*Member)(*label));
}

// "close" asks the window to close as the user would, so a page that holds
// close requests back is asked first ("destroy" does not ask).
void close(WindowService& service, Call& call) { act_on<&platform::Windows::close_window>(service, call); }
// maximize and show have platform methods of their own, whereas unmaximize and hide are
// WindowActions and go through act().
void maximize(WindowService& service, Call& call) { act_on<&platform::Windows::maximize_window>(service, call); }
void show(WindowService& service, Call& call) { act_on<&platform::Windows::show_window>(service, call); }

// Brings a shown window to the front, un-minimized; a hidden one stays hidden.
void set_focus(WindowService& service, Call& call) {
    std::string label;
    WindowGeometry g;
    if (!read_geometry(service, call, label, g)) return;
    // Answered like a success, so the page cannot tell from the answer that nothing was raised.
    if (!g.visible) return call.answer.resolve(nullptr);
    answer(call, service.platform().raise_window(label, ""));
}

// The title bar's double click: only a window the user could maximize.
void toggle_maximize(WindowService& service, Call& call) {
    std::string label;
    WindowGeometry g;
    if (!read_geometry(service, call, label, g)) return;
    auto maximizable = service.platform().window_flag(label, WindowFlag::maximizable);
    // A flag query that failed counts as "not maximizable", and is tested before its value is
    // read. The page gets null either way, as nothing went wrong from its side.
    if (!g.resizable || !maximizable || !*maximizable) return call.answer.resolve(nullptr);
    // The direction follows the state read at the top of this handler, not a state remembered from
    // an earlier toggle.
    answer(call, g.maximized ? service.platform().apply_window_action(label, WindowAction::unmaximize)
                             : service.platform().maximize_window(label));
}

// Covers what the platform keeps as a WindowFlag, which includes the pointer's visibility, its
// grab and whether the window ignores it. Decorations and fullscreen are no such flags and have
// handlers of their own below.
template <WindowFlag Flag>
void set_flag(WindowService& service, Call& call) {
    auto read = args::read(call, LabelArg{}, args::Boolean{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, on] = *read;
    answer(call, service.platform().set_window_flag(label, Flag, on));
}

void set_decorations(WindowService& service, Call& call) {
    auto read = args::read(call, LabelArg{}, args::Boolean{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, on] = *read;
    answer(call, service.platform().set_window_decorated(label, on));
}

void set_fullscreen(WindowService& service, Call& call) {
    auto read = args::read(call, LabelArg{}, args::Boolean{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, on] = *read;
    answer(call, service.platform().set_window_fullscreen(label, on));
}

// Critical (1) and informational (2) both mark the window urgent; null
// takes the mark away.
void request_user_attention(WindowService& service, Call& call) {
    auto read = args::read(call, LabelArg{}, args::OptionalU32{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, kind] = *read;
    // The argument type lets through any unsigned number, so 0 or 3 has to be refused here; an
    // absent kind skips the test.
    if (kind && *kind != 1 && *kind != 2)
        return call.answer.reject(args::invalid_args("value", call.command,
                                                     "invalid value: integer `" + std::to_string(*kind) +
                                                         "`, expected 1 (critical) or 2 (informational)"));
    // Only the presence of a kind counts: 1 and 2 both set the flag, null clears it.
    answer(call, service.platform().set_window_flag(label, WindowFlag::attention_requested, kind.has_value()));
}

void set_title(WindowService& service, Call& call) {
    auto read = args::read(call, LabelArg{}, args::Text{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, text] = *read;
    // `text` is given away here; from this point the title to use is the one checked_title
    // returned.
    auto checked = checked_title(std::move(text));
    if (!checked) return call.answer.reject(args::invalid_args("value", call.command, checked.error()));
    answer(call, service.platform().set_window_title(label, *checked));
}

void set_size(WindowService& service, Call& call) {
    auto read = args::read(call, LabelArg{}, SizeArg{"value", kWindowSide});
    if (!read) return call.answer.reject(read.error());
    auto& [label, size] = *read;
    // Needed for the scale factor: the page may give a logical size, while the platform is told
    // physical pixels.
    auto geometry = service.platform().window_geometry(label);
    if (!geometry) return call.answer.reject(geometry.error());
    // The range is passed once more because scaling can carry a size beyond it. `size` is
    // dereferenced without a test, which relies on SizeArg refusing null unless its third argument
    // is true, as it is in set_size_limit.
    auto physical = size->physical(geometry->scale_factor, kWindowSide);
    if (!physical) return call.answer.reject(args::invalid_args("value", call.command, physical.error()));
    answer(call, service.platform().set_window_inner_size(label, physical->width, physical->height));
}

// Serves set_min_size and set_max_size, which differ only in the platform method.
template <Result<> (platform::Windows::*Member)(const std::string&, std::optional<platform::PixelSize>)>
void set_size_limit(WindowService& service, Call& call) {
    auto read = args::read(call, LabelArg{}, SizeArg{"value", kSizeLimit, true});
    if (!read) return call.answer.reject(read.error());
    auto& [label, size] = *read;
    auto geometry = service.platform().window_geometry(label);
    if (!geometry) return call.answer.reject(geometry.error());
    // Stays empty when the page sends null, and is handed to the platform that way: no limit. Only
    // a size that was given needs the scale and can fail the conversion.
    std::optional<platform::PixelSize> limit;
    if (size) {
        auto physical = size->physical(geometry->scale_factor, kSizeLimit);
        if (!physical) return call.answer.reject(args::invalid_args("value", call.command, physical.error()));
        limit = *physical;
    }
    answer(call, (service.platform().*Member)(label, limit));
}

void set_position(WindowService& service, Call& call) {
    auto read = args::read(call, LabelArg{}, PositionArg{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, position] = *read;
    auto geometry = service.platform().window_geometry(label);
    if (!geometry) return call.answer.reject(geometry.error());
    // Unlike a size, a position is converted without a range from here; what cannot be converted
    // is reported as a bad `value`.
    auto physical = position.physical(geometry->scale_factor);
    if (!physical) return call.answer.reject(args::invalid_args("value", call.command, physical.error()));
    answer(call, service.platform().set_window_position(label, physical->x, physical->y));
}

// ------------------------------------------------------ look and pointer --

void set_icon(WindowService& service, Call& call) {
    // Written out as services::args because plain `args` means bridge::args in this file.
    auto read = args::read(call, LabelArg{}, services::args::OptionalImage{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, source] = *read;
    // Checked before any loading starts, so a wrong label is refused at once and leaves no entry
    // in the table of icon requests.
    if (!service.platform().has_window(label)) return call.answer.reject("window not found");
    service.set_icon(call, label, std::move(source));
}

void set_background_color(WindowService& service, Call& call) {
    auto read = args::read(call, LabelArg{}, OptionalColorArg{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, color] = *read;
    // A null from the page arrives as an empty colour and is passed on as such, which stands for
    // no background colour of its own.
    answer(call, service.platform().set_window_background(label, color));
}

void set_cursor_icon(WindowService& service, Call& call) {
    auto read = args::read(call, LabelArg{}, CursorIconArg{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, cursor] = *read;
    // The cursor is already a CSS name here; the empty one, from "Default", goes through like the
    // others.
    answer(call, service.platform().set_window_cursor(label, cursor));
}

// Only over the active window, and only within its page: a page moves the
// pointer its user is working with, never one over another application.
void set_cursor_position(WindowService& service, Call& call) {
    auto read = args::read(call, LabelArg{}, PositionArg{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, position] = *read;
    auto geometry = service.platform().window_geometry(label);
    if (!geometry) return call.answer.reject(geometry.error());
    // Tested before the position is converted, so a page in the background gets this refusal
    // whatever point it asked for.
    if (!geometry->visible || geometry->minimized || !geometry->focused)
        return call.answer.reject("the pointer is only moved over the active window");
    auto at = position.physical(geometry->scale_factor);
    if (!at) return call.answer.reject(args::invalid_args("value", call.command, at.error()));
    // The point counts from the top left corner of the page, and the far edges are excluded: a
    // page 800 pixels wide takes x from 0 to 799. The tests for negative values come first so that
    // the casts to unsigned only see values they keep unchanged.
    if (at->x < 0 || at->y < 0 || static_cast<uint32_t>(at->x) >= geometry->width ||
        static_cast<uint32_t>(at->y) >= geometry->height)
        return call.answer.reject("(" + std::to_string(at->x) + ", " + std::to_string(at->y) +
                                  ") is outside the window's page of " + std::to_string(geometry->width) + " × " +
                                  std::to_string(geometry->height) + " physical pixels");
    answer(call, service.platform().set_cursor_position(label, *at));
}

// Like the title bar's double click: only a window the user could resize.
void start_resize_dragging(WindowService& service, Call& call) {
    auto read = args::read(call, LabelArg{}, EdgeArg{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, edge] = *read;
    auto geometry = service.platform().window_geometry(label);
    if (!geometry) return call.answer.reject(geometry.error());
    // A window of fixed size answers null without starting a drag, as toggle_maximize does for one
    // that cannot be maximized.
    if (!geometry->resizable) return call.answer.resolve(nullptr);
    answer(call, service.platform().start_resize_drag(label, edge));
}

// The desktop's theme is the application's: GTK keeps one for every
// window, and every page's `prefers-color-scheme` follows it.
void set_theme(WindowService& service, Call& call) {
    auto read = args::read(call, LabelArg{}, ThemeArg{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, theme] = *read;
    // The label serves only for this check, as the call below takes none; it comes first so that a
    // wrong label does not change the theme of the whole application.
    if (!service.platform().has_window(label)) return call.answer.reject("window not found");
    service.platform().set_theme(theme);
    call.answer.resolve(nullptr);
}

// The launcher entry is the application's, keyed by its desktop entry: a
// page shows progress there, never on another application's entry.
void set_progress_bar(WindowService& service, Call& call) {
    auto read = args::read(call, LabelArg{}, ProgressArg{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, request] = *read;
    if (!service.platform().has_window(label)) return call.answer.reject("window not found");
    // A request without a file name is accepted. One with a name must match in full, suffix
    // included: for the identifier "org.example.app" that is "org.example.app.desktop", and
    // "org.example.app" alone is refused.
    if (request.desktop_filename && *request.desktop_filename != service.desktop_entry())
        return call.answer.reject("the progress shows on this application's own launcher entry, " +
                                  service.desktop_entry() + ", not on another one");
    service.platform().set_launcher_progress(request.progress);
    call.answer.resolve(nullptr);
}

// Shadows are the compositing manager's to draw (none runs under most X11
// window managers); the request is kept by none, harmlessly.
void set_shadow(WindowService& service, Call& call) {
    auto read = args::read(call, LabelArg{}, args::Boolean{"value"});
    if (!read) return call.answer.reject(read.error());
    // The boolean is read but not used, so a missing or mistyped `value` is still a failure for
    // the page.
    if (!service.platform().has_window(std::get<0>(*read))) return call.answer.reject("window not found");
    call.answer.resolve(nullptr);
}

// X11 lets every program on the display read any window's pixels: a
// promise of protection would be false, so only "off" is answered.
void set_content_protected(WindowService& service, Call& call) {
    auto read = args::read(call, LabelArg{}, args::Boolean{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, on] = *read;
    if (!service.platform().has_window(label)) return call.answer.reject("window not found");
    // Turning protection off asks for the state that already holds, so it succeeds with nothing
    // done.
    if (on)
        return call.answer.reject("content protection is not available on " + service.platform().os_name() +
                                  ": every program on the display can read a window's pixels");
    call.answer.resolve(nullptr);
}

// The window manager draws the title bar here: it is always "visible".
void set_title_bar_style(WindowService& service, Call& call) {
    auto read = args::read(call, LabelArg{}, TitleBarStyleArg{"value"});
    if (!read) return call.answer.reject(read.error());
    auto& [label, style] = *read;
    if (!service.platform().has_window(label)) return call.answer.reject("window not found");
    // Asking for `visible` changes nothing and succeeds; `transparent` and `overlay` are refused,
    // so that a page does not lay itself out under a title bar that stays where it is.
    if (style != TitleBarStyle::visible)
        return call.answer.reject("only the title bar style `visible` is available on " +
                                  service.platform().os_name() + ", where the window manager draws the title bar");
    call.answer.resolve(nullptr);
}

// A window of the page's own, with its web view (every window here holds
// one), on the calling page's origin.
void create(WindowService& service, Call& call) {
    auto read = args::read(call, WindowOptionsArg{"options"});
    if (!read) return call.answer.reject(read.error());
    auto& [options] = *read;
    // The origin comes from the call and not from the options, so a page cannot name another
    // origin as its own. The default title is used when the options carry none.
    answer(call, create_page_window(service.platform(), options, call.origin, service.default_title()));
}

using Row = bridge::FunctionCommand<WindowService>;
// The handlers use the platform and the icon request table without a lock, which holds only as
// long as every row runs on this one thread. Slow work has to be posted to a worker, as
// WindowService::set_icon does.
constexpr auto kLoop = bridge::RunsOn::event_loop;

// The command's name, where it runs and its handler. A handler may stand in several rows, as
// toggle_maximize does; a template instance needs no function of its own.
constexpr Row kCommands[] = {
    // queries
    {"scale_factor", kLoop, &query_geometry<&WindowGeometry::scale_factor>},
    {"inner_position", kLoop, &inner_position},
    {"outer_position", kLoop, &outer_position},
    {"inner_size", kLoop, &inner_size},
    {"outer_size", kLoop, &outer_size},
    {"is_fullscreen", kLoop, &query_geometry<&WindowGeometry::fullscreen>},
    {"is_minimized", kLoop, &query_geometry<&WindowGeometry::minimized>},
    {"is_maximized", kLoop, &query_geometry<&WindowGeometry::maximized>},
    {"is_focused", kLoop, &query_geometry<&WindowGeometry::focused>},
    {"is_decorated", kLoop, &query_geometry<&WindowGeometry::decorated>},
    {"is_visible", kLoop, &query_geometry<&WindowGeometry::visible>},
    {"is_resizable", kLoop, &query_flag<WindowFlag::resizable>},
    {"is_maximizable", kLoop, &query_flag<WindowFlag::maximizable>},
    {"is_minimizable", kLoop, &query_flag<WindowFlag::minimizable>},
    {"is_closable", kLoop, &query_flag<WindowFlag::closable>},
    {"is_enabled", kLoop, &query_flag<WindowFlag::enabled>},
    {"is_always_on_top", kLoop, &query_flag<WindowFlag::always_on_top>},
    {"title", kLoop, &title},
    {"theme", kLoop, &theme},
    {"activity_name", kLoop, &not_on_this_desktop},
    {"scene_identifier", kLoop, &not_on_this_desktop},
    {"current_monitor", kLoop, &current_monitor},
    {"primary_monitor", kLoop, &primary_monitor_query},
    {"available_monitors", kLoop, &available_monitors},
    {"monitor_from_point", kLoop, &monitor_from_point},
    {"cursor_position", kLoop, &cursor_position},
    {"get_all_windows", kLoop, &get_all_windows},
    // actions
    {"create", kLoop, &create},
    {"center", kLoop, &act<WindowAction::center>},
    {"close", kLoop, &close},
    {"destroy", kLoop, &act<WindowAction::destroy>},
    {"maximize", kLoop, &maximize},
    {"unmaximize", kLoop, &act<WindowAction::unmaximize>},
    {"minimize", kLoop, &act<WindowAction::minimize>},
    {"unminimize", kLoop, &act<WindowAction::unminimize>},
    {"show", kLoop, &show},
    {"hide", kLoop, &act<WindowAction::hide>},
    {"start_dragging", kLoop, &act<WindowAction::start_dragging>},
    {"set_focus", kLoop, &set_focus},
    {"internal_toggle_maximize", kLoop, &toggle_maximize},
    {"toggle_maximize", kLoop, &toggle_maximize},
    {"set_title", kLoop, &set_title},
    {"set_size", kLoop, &set_size},
    {"set_min_size", kLoop, &set_size_limit<&platform::Windows::set_window_min_size>},
    {"set_max_size", kLoop, &set_size_limit<&platform::Windows::set_window_max_size>},
    {"set_position", kLoop, &set_position},
    {"set_fullscreen", kLoop, &set_fullscreen},
    {"set_decorations", kLoop, &set_decorations},
    {"set_resizable", kLoop, &set_flag<WindowFlag::resizable>},
    {"set_maximizable", kLoop, &set_flag<WindowFlag::maximizable>},
    {"set_minimizable", kLoop, &set_flag<WindowFlag::minimizable>},
    {"set_closable", kLoop, &set_flag<WindowFlag::closable>},
    {"set_enabled", kLoop, &set_flag<WindowFlag::enabled>},
    {"set_always_on_top", kLoop, &set_flag<WindowFlag::always_on_top>},
    {"set_always_on_bottom", kLoop, &set_flag<WindowFlag::always_on_bottom>},
    {"set_skip_taskbar", kLoop, &set_flag<WindowFlag::skip_taskbar>},
    {"set_visible_on_all_workspaces", kLoop, &set_flag<WindowFlag::visible_on_all_workspaces>},
    {"request_user_attention", kLoop, &request_user_attention},
    // look and pointer
    {"set_icon", kLoop, &set_icon},
    {"set_background_color", kLoop, &set_background_color},
    {"set_shadow", kLoop, &set_shadow},
    {"set_theme", kLoop, &set_theme},
    {"set_title_bar_style", kLoop, &set_title_bar_style},
    {"set_content_protected", kLoop, &set_content_protected},
    {"set_progress_bar", kLoop, &set_progress_bar},
    {"set_cursor_icon", kLoop, &set_cursor_icon},
    {"set_cursor_visible", kLoop, &set_flag<WindowFlag::cursor_visible>},
    {"set_cursor_grab", kLoop, &set_flag<WindowFlag::cursor_grabbed>},
    {"set_cursor_position", kLoop, &set_cursor_position},
    {"set_ignore_cursor_events", kLoop, &set_flag<WindowFlag::ignores_cursor_events>},
    {"start_resize_dragging", kLoop, &start_resize_dragging},
};

}  // namespace

// Has to run before the first command: set_progress_bar compares with desktop_entry_, create falls
// back on default_title_, and set_icon goes through images_. The loader is shared through the
// host, and the service only points to it.
Result<> WindowService::init(bridge::ServiceHost& host) {
    default_title_ = host.context().product_name;
    desktop_entry_ = host.context().identifier + ".desktop";
    images_ = &host.shared<ImageLoader>();
    return {};
}

void WindowService::set_icon(Call& call, const std::string& label, std::optional<ImageSource> source) {
    // The numbers rise across all windows, and the table keeps the newest one for each label. Say
    // request 7 for "main" loads a big image and request 8 a small one: if 7 finishes first it
    // finds 8 in the table and gives way, and if 8 finishes first it removes the entry, so 7 finds
    // none and gives way too.
    const uint64_t request = ++icon_requests_->last;
    icon_requests_->latest[label] = request;
    // Runs on the event loop with the pixels to show (none: the
    // application's icon), unless a later request for the window came. The
    // latest request's entry goes once it is answered, so that the table
    // holds only icons still loading, not every label a page ever used.
    auto show = [platform = &platform_, requests = icon_requests_, label, request](
                    bridge::AnswerHandle& answer, std::optional<platform::RgbaImage> pixels) {
        // The closure holds copies of what it needs and not the service, since it may run long
        // after set_icon returned. An overtaken request is answered with null, not rejected,
        // because the page has already replaced it.
        auto latest = requests->latest.find(label);
        if (latest == requests->latest.end() || latest->second != request)
            return answer.resolve(nullptr);  // the later icon is the window's
        // Removed before the icon is set, so the entry goes whether or not the platform accepts
        // the pixels.
        requests->latest.erase(latest);
        if (auto shown = platform->set_window_icon(label, pixels); !shown) return answer.reject(shown.error());
        answer.resolve(nullptr);
    };
    // The loader takes a list of sources; with one source given, front() below is its image.
    images_->load_then(platform_, call, {std::move(source)},
                       [platform = &platform_, show](Call& call, ImageLoader::Images images) {
                           std::shared_ptr<const Image> image = std::move(images.front());
                           // No image means the page sent null, which puts the application's icon
                           // back. It takes part in the ordering like any other request, so a
                           // slower earlier image cannot undo it.
                           if (!image) return show(call.answer, std::nullopt);
                           // Small enough to be shown at once, without the way through a worker;
                           // `image` keeps the pixels alive during the call.
                           if (fits_window_icon(*image)) return show(call.answer, image->pixels());
                           // Scaling would hold up the event loop, so it runs elsewhere. The
                           // closure shares ownership of the image, whose pixels must last until
                           // they are scaled, and works on an answer handle in place of the call.
                           bridge::post_answering(*platform, call.answer, call.key,
                                                  [platform, show, image](bridge::AnswerHandle& answer) {
                               // Held by shared pointer because view() only points into the icon's
                               // bytes: they have to stay in place until show has run on the event
                               // loop.
                               auto scaled = std::make_shared<Result<IconPixels>>(scaled_icon(*image));
                               // Back to the event loop, as show reads the request table and sets
                               // the window's icon. The check for a later request thus happens
                               // after the scaling, and also catches one that came in meanwhile.
                               platform->post_to_main([show, answer, scaled]() mutable {
                                   if (!*scaled) return answer.reject(scaled->error());
                                   show(answer, (*scaled)->view());
                               });
                           });
                       });
}

// The service passes itself along because the handlers are free functions that take it as their
// first argument.
bool WindowService::handle(bridge::Call& call) { return bridge::dispatch_command(platform_, kCommands, *this, call); }

}  // namespace kavro::services
