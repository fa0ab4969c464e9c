#include "tests/fakes/fake_windows.h"

#include <utility>

namespace kavro::testing {

Result<> FakeWindows::create_window(const platform::WindowSpec& spec) {
    log_.calls.push_back("create_window " + spec.label);
    if (!fail_next_window.empty()) return fail(std::exchange(fail_next_window, {}));
    if (windows.contains(spec.label))
        return fail("a window with label `" + spec.label + "` already exists");
    Window window{spec, {}, 0};
    window.geometry.width = static_cast<uint32_t>(spec.inner_size.width);
    window.geometry.height = static_cast<uint32_t>(spec.inner_size.height);
    windows.emplace(spec.label, std::move(window));
    return {};
}

Result<> FakeWindows::set_window_title(const std::string& label, const std::string& title) {
    log_.calls.push_back("set_window_title " + label + " " + title);
    auto it = windows.find(label);
    if (it == windows.end()) return fail("window not found");
    it->second.spec.title = title;
    return {};
}

bool FakeWindows::has_window(const std::string& label) const { return windows.contains(label); }

std::vector<std::string> FakeWindows::window_labels() const {
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows) labels.push_back(label);
    return labels;
}

Result<> FakeWindows::focus_window(const std::string& label) {
    log_.calls.push_back("focus_window " + label);
    if (auto it = focus_failures.find(label); it != focus_failures.end()) return fail(it->second);
    auto it = windows.find(label);
    if (it == windows.end()) return fail("window not found");
    ++it->second.focus_count;
    return {};
}

Result<platform::WindowGeometry> FakeWindows::window_geometry(const std::string& label) const {
    if (auto failure = window_failures.find("window_geometry " + label); failure != window_failures.end())
        return fail(failure->second);
    auto it = windows.find(label);
    if (it == windows.end()) return fail("window not found");
    return it->second.geometry;
}

Result<> FakeWindows::close_window(const std::string& label) {
    log_.calls.push_back("close_window " + label);
    if (windows.erase(label) == 0) return fail("window not found");
    return {};
}

Result<> FakeWindows::change_window(const std::string& operation, const std::string& label,
                                     const std::string& details,
                                     const std::function<void(platform::WindowGeometry&)>& change) {
    log_.calls.push_back(operation + " " + label + (details.empty() ? "" : " " + details));
    if (on_window_operation) on_window_operation(log_.calls.back());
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

}  // namespace kavro::testing
