/*
 * Simulates a desktop's windows as records in a map keyed by label, with no real window behind
 * them. Most changes go through change_window, which logs the call, runs the test's hook, applies
 * an injected failure, looks the window up and only then edits its geometry. State kept outside
 * the geometry, such as title, flags, size limits and icon, is written by the caller after
 * change_window has succeeded, so a failed operation leaves it untouched. Queries read the same
 * records and add nothing to the log. The log text is what tests compare, so its wording and field
 * order are part of the behaviour.
 */
#include "tests/fakes/fake_windows.h"

#include <sstream>
#include <utility>

namespace kavro::testing {

// The attempt is logged first, then an injected failure wins over the duplicate-label check. A
// refused creation leaves an existing window of that label as it was.
Result<> FakeWindows::create_window(const platform::WindowSpec& spec) {
    log_.calls.push_back("create_window " + spec.label);
    // The exchange clears the text, so the failure hits one creation and the next proceeds
    // normally.
    if (!fail_next_window.empty()) return fail(std::exchange(fail_next_window, {}));
    if (windows.contains(spec.label))
        return fail("a window with label `" + spec.label + "` already exists");
    // The initialisers are positional and must follow the member order of Window; `icon`, the last
    // member, is left to its default of none.
    Window window{spec, {}, 0, spec.title, {}, {}, {}};
    window.geometry.width = static_cast<uint32_t>(spec.inner_size.width);
    window.geometry.height = static_cast<uint32_t>(spec.inner_size.height);
    window.geometry.outer_width = window.geometry.width;
    // The extra 30 stands in for the frame's height: an 800 by 600 window gets an outer size of
    // 800 by 630.
    window.geometry.outer_height = window.geometry.height + 30;
    if (spec.position) {
        window.geometry.x = static_cast<int32_t>(spec.position->x);
        window.geometry.y = static_cast<int32_t>(spec.position->y);
    }
    windows.emplace(spec.label, std::move(window));
    return {};
}

bool FakeWindows::has_window(const std::string& label) const { return windows.contains(label); }

// Labels come out in the map's sorted order, not in order of creation.
std::vector<std::string> FakeWindows::window_labels() const {
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows) labels.push_back(label);
    return labels;
}

Result<> FakeWindows::focus_window(const std::string& label) {
    log_.calls.push_back("focus_window " + label);
    // A focus failure takes precedence over a missing window and, unlike fail_next_window, stays
    // in force until the test removes it.
    if (auto it = focus_failures.find(label); it != focus_failures.end()) return fail(it->second);
    auto it = windows.find(label);
    if (it == windows.end()) return fail("window not found");
    ++it->second.focus_count;
    return {};
}

Result<platform::WindowGeometry> FakeWindows::window_geometry(const std::string& label) const {
    // The key has the same "<operation> <label>" form as for changes, so a test can make this read
    // fail although it is not logged.
    if (auto failure = window_failures.find("window_geometry " + label); failure != window_failures.end())
        return fail(failure->second);
    auto it = windows.find(label);
    if (it == windows.end()) return fail("window not found");
    return it->second.geometry;
}

Result<> FakeWindows::close_window(const std::string& label) {
    log_.calls.push_back("close_window " + label);
    // Erasing reports how many entries went, so closing the same label twice fails the second
    // time. Closing does not consult window_failures.
    if (windows.erase(label) == 0) return fail("window not found");
    return {};
}

// Common path of the window changes. `details` is left out together with its space when empty,
// giving "show_window main" but "set_window_position main 10 20". `change` runs at most once, and
// only for an existing window with no injected failure.
Result<> FakeWindows::change_window(const std::string& operation, const std::string& label,
                                     const std::string& details,
                                     const std::function<void(platform::WindowGeometry&)>& change) {
    log_.calls.push_back(operation + " " + label + (details.empty() ? "" : " " + details));
    // The hook runs before the lookups below, so it sees operations that go on to fail, and what
    // it does to the maps counts: if it closes the window, this operation ends in "window not
    // found".
    if (on_window_operation) on_window_operation(log_.calls.back());
    // The details are not part of the key, so one entry fails the operation for that window
    // whatever its arguments.
    if (auto failure = window_failures.find(operation + " " + label); failure != window_failures.end())
        return fail(failure->second);
    auto it = windows.find(label);
    if (it == windows.end()) return fail("window not found");
    change(it->second.geometry);
    return {};
}

Result<> FakeWindows::set_window_decorated(const std::string& label, bool decorated) {
    return change_window("set_window_decorated", label, decorated ? "true" : "false",
                         [&](auto& geometry) { geometry.decorated = decorated; });
}

Result<> FakeWindows::set_window_position(const std::string& label, int32_t x, int32_t y) {
    return change_window("set_window_position", label, std::to_string(x) + " " + std::to_string(y),
                         [&](auto& geometry) { geometry.x = x, geometry.y = y; });
}

Result<> FakeWindows::set_window_inner_size(const std::string& label, uint32_t width, uint32_t height) {
    return change_window("set_window_inner_size", label, std::to_string(width) + " " + std::to_string(height),
                         [&](auto& geometry) { geometry.width = width, geometry.height = height; });
}

// Just the flag is set; size and position stay as they were, which is why unmaximize has nothing
// to restore.
Result<> FakeWindows::maximize_window(const std::string& label) {
    return change_window("maximize_window", label, "", [](auto& geometry) { geometry.maximized = true; });
}

Result<> FakeWindows::set_window_fullscreen(const std::string& label, bool fullscreen) {
    return change_window("set_window_fullscreen", label, fullscreen ? "true" : "false",
                         [&](auto& geometry) { geometry.fullscreen = fullscreen; });
}

Result<> FakeWindows::show_window(const std::string& label) {
    return change_window("show_window", label, "", [](auto& geometry) { geometry.visible = true; });
}

namespace {

// These names end up in the log. The switch has no default, so compilers that warn about unhandled
// enumerators can point out a new flag; "?" covers a value outside the list.
const char* flag_name(platform::WindowFlag flag) {
    using F = platform::WindowFlag;
    switch (flag) {
        case F::resizable: return "resizable";
        case F::maximizable: return "maximizable";
        case F::minimizable: return "minimizable";
        case F::closable: return "closable";
        case F::always_on_top: return "always_on_top";
        case F::always_on_bottom: return "always_on_bottom";
        case F::enabled: return "enabled";
        case F::skip_taskbar: return "skip_taskbar";
        case F::visible_on_all_workspaces: return "visible_on_all_workspaces";
        case F::attention_requested: return "attention_requested";
        case F::cursor_visible: return "cursor_visible";
        case F::cursor_grabbed: return "cursor_grabbed";
        case F::ignores_cursor_events: return "ignores_cursor_events";
    }
    return "?";
}

// The name serves as the operation for change_window, so it forms both the record and the failure
// key, as in "minimize main".
const char* action_name(platform::WindowAction action) {
    using A = platform::WindowAction;
    switch (action) {
        case A::unmaximize: return "unmaximize";
        case A::minimize: return "minimize";
        case A::unminimize: return "unminimize";
        case A::hide: return "hide";
        case A::center: return "center";
        case A::destroy: return "destroy";
        case A::start_dragging: return "start_dragging";
    }
    return "?";
}

// Gives "800 600" for a size and "none" for a lifted limit.
std::string size_text(std::optional<platform::PixelSize> size) {
    return size ? std::to_string(size->width) + " " + std::to_string(size->height) : "none";
}

}  // namespace

Result<std::string> FakeWindows::window_title(const std::string& label) const {
    auto it = windows.find(label);
    if (it == windows.end()) return fail("window not found");
    return it->second.title;
}

Result<> FakeWindows::set_window_title(const std::string& label, const std::string& title) {
    // The title is not part of the geometry, hence the empty change: the call is made for its
    // logging and checks. Success proves that the label exists, so the at() below finds it.
    auto changed = change_window("set_window_title", label, title, [](auto&) {});
    if (changed) windows.at(label).title = title;
    return changed;
}

// A value stored by set_window_flag wins. Otherwise the flags listed below default to false and
// the others to true: an untouched window is resizable but not always_on_top. The window's spec is
// not consulted.
Result<bool> FakeWindows::window_flag(const std::string& label, platform::WindowFlag flag) const {
    auto it = windows.find(label);
    if (it == windows.end()) return fail("window not found");
    if (auto set = it->second.flags.find(flag); set != it->second.flags.end()) return set->second;
    using F = platform::WindowFlag;
    return !(flag == F::always_on_top || flag == F::always_on_bottom || flag == F::skip_taskbar ||
             flag == F::visible_on_all_workspaces || flag == F::attention_requested || flag == F::cursor_grabbed ||
             flag == F::ignores_cursor_events);
}

// The flag's name goes into the details, so a failure keyed "set_window_flag main" hits all flags
// of that window.
Result<> FakeWindows::set_window_flag(const std::string& label, platform::WindowFlag flag, bool on) {
    auto changed = change_window(std::string("set_window_flag"), label,
                                 std::string(flag_name(flag)) + (on ? " true" : " false"), [&](auto& geometry) {
                                     // This flag also lives in the geometry, and both copies must
                                     // change together for window_geometry and window_flag to
                                     // agree.
                                     if (flag == platform::WindowFlag::resizable) geometry.resizable = on;
                                 });
    if (changed) windows.at(label).flags[flag] = on;
    return changed;
}

Result<> FakeWindows::apply_window_action(const std::string& label, platform::WindowAction action) {
    using A = platform::WindowAction;
    auto changed = change_window(action_name(action), label, "", [&](auto& geometry) {
        switch (action) {
            case A::unmaximize: geometry.maximized = false; break;
            case A::minimize: geometry.minimized = true; break;
            case A::unminimize: geometry.minimized = false; break;
            case A::hide: geometry.visible = false; break;
            // The remaining actions, such as center and start_dragging, leave only their record.
            default: break;
        }
    });
    // Removal waits until change_window has returned, because the callback works on a reference
    // into the very record that would be erased. A destroy that fails keeps the window.
    if (changed && action == A::destroy) windows.erase(label);
    return changed;
}

// The limit is stored for the test to inspect, and the current size is not fitted to it. An empty
// `size` lifts the limit.
Result<> FakeWindows::set_window_min_size(const std::string& label, std::optional<platform::PixelSize> size) {
    auto changed = change_window("set_window_min_size", label, size_text(size), [](auto&) {});
    if (changed) windows.at(label).min_size = size;
    return changed;
}

Result<> FakeWindows::set_window_max_size(const std::string& label, std::optional<platform::PixelSize> size) {
    auto changed = change_window("set_window_max_size", label, size_text(size), [](auto&) {});
    if (changed) windows.at(label).max_size = size;
    return changed;
}

namespace {

const char* edge_name(platform::WindowEdge edge) {
    using E = platform::WindowEdge;
    switch (edge) {
        case E::north: return "north";
        case E::north_east: return "north_east";
        case E::east: return "east";
        case E::south_east: return "south_east";
        case E::south: return "south";
        case E::south_west: return "south_west";
        case E::west: return "west";
        case E::north_west: return "north_west";
    }
    return "?";
}

}  // namespace

// Defined outside the unnamed namespaces because the web-view fake uses it too. An opaque red with
// channels from 0 to 255 reads "255 0 0 255".
std::string color_record(std::optional<platform::Color> color) {
    if (!color) return "none";
    return std::to_string(color->red) + " " + std::to_string(color->green) + " " + std::to_string(color->blue) + " " +
           std::to_string(color->alpha);
}

// Only the dimensions are kept, so the pixels need not outlive the call: a 32 by 32 icon is logged
// as "32x32". No icon clears the stored size.
Result<> FakeWindows::set_window_icon(const std::string& label, std::optional<platform::RgbaImage> icon) {
    const std::string size = icon ? std::to_string(icon->width) + "x" + std::to_string(icon->height) : "none";
    auto changed = change_window("set_window_icon", label, size, [](auto&) {});
    if (changed)
        windows.at(label).icon =
            icon ? std::optional(platform::PixelSize{icon->width, icon->height}) : std::nullopt;
    return changed;
}

// The colour is not stored on the window; the log is the one place to check it.
Result<> FakeWindows::set_window_background(const std::string& label, std::optional<platform::Color> color) {
    return change_window("set_window_background", label, color_record(color), [](auto&) {});
}

Result<> FakeWindows::set_window_cursor(const std::string& label, const std::string& cursor) {
    // An empty name is written as "page" so that the record keeps its third field.
    return change_window("set_window_cursor", label, cursor.empty() ? "page" : cursor, [](auto&) {});
}

Result<> FakeWindows::set_cursor_position(const std::string& label, platform::PixelPoint at) {
    return change_window("set_cursor_position", label, std::to_string(at.x) + " " + std::to_string(at.y), [&](auto&) {
        // `at` is relative to the window's inner area, while `pointer` is in desktop coordinates:
        // with the inner origin at 100, 50, a position of 5, 6 moves the pointer to 105, 56. A
        // failed call leaves the pointer where it was.
        pointer = platform::PixelPoint{windows.at(label).geometry.inner_x + at.x, windows.at(label).geometry.inner_y + at.y};
    });
}

Result<> FakeWindows::start_resize_drag(const std::string& label, platform::WindowEdge edge) {
    return change_window("start_resize_drag", label, edge_name(edge), [](auto&) {});
}

void FakeWindows::set_theme(platform::ThemeChoice choice) {
    using T = platform::ThemeChoice;
    log_.calls.push_back(std::string("set_theme ") +
                         (choice == T::dark ? "dark" : choice == T::light ? "light" : "desktop"));
    // The fake's own desktop counts as light, so the desktop choice is logged as "desktop" but
    // makes theme() return "light".
    desktop_theme = choice == T::dark ? "dark" : "light";
}

void FakeWindows::set_launcher_progress(const platform::LauncherProgress& progress) {
    using S = platform::LauncherProgress::State;
    const char* state = "none";
    switch (progress.state) {
        case S::none: state = "none"; break;
        case S::normal: state = "normal"; break;
        case S::indeterminate: state = "indeterminate"; break;
        case S::paused: state = "paused"; break;
        case S::error: state = "error"; break;
    }
    // A missing fraction is written as "-", which keeps the field count fixed: "normal 0.5"
    // against "indeterminate -". The stream avoids the padded zeros of std::to_string.
    std::string fraction = "-";
    if (progress.fraction) {
        std::ostringstream text;
        text << *progress.fraction;
        fraction = text.str();
    }
    log_.calls.push_back(std::string("set_launcher_progress ") + state + " " + fraction);
}

}  // namespace kavro::testing
