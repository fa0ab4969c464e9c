// The window role of the fake platform: windows as records of their spec
// and geometry, with failures a test can inject.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/fakes/call_log.h"

namespace kavro::testing {

// A colour as the fakes record it: "<r> <g> <b> <a>", or "none".
std::string color_record(std::optional<platform::Color> color);

class FakeWindows : public virtual platform::Windows {
public:
    struct Window {
        platform::WindowSpec spec;
        platform::WindowGeometry geometry;
        int focus_count = 0;
        std::string title;  // spec.title, then what set_window_title set
        std::map<platform::WindowFlag, bool> flags;  // absent: the default (see window_flag)
        std::optional<platform::PixelSize> min_size, max_size;
        std::optional<platform::PixelSize> icon;  // the size of the window's own icon
    };

    explicit FakeWindows(CallLog& log) : log_(log) {}

    Result<> create_window(const platform::WindowSpec& spec) override;
    bool has_window(const std::string& label) const override;
    std::vector<std::string> window_labels() const override;
    Result<> focus_window(const std::string& label) override;
    Result<platform::WindowGeometry> window_geometry(const std::string& label) const override;
    Result<> close_window(const std::string& label) override;
    Result<> set_window_decorated(const std::string& label, bool decorated) override;
    Result<> set_window_position(const std::string& label, int32_t x, int32_t y) override;
    Result<> set_window_inner_size(const std::string& label, uint32_t width, uint32_t height) override;
    Result<> maximize_window(const std::string& label) override;
    Result<> set_window_fullscreen(const std::string& label, bool fullscreen) override;
    Result<> show_window(const std::string& label) override;
    std::vector<platform::Monitor> monitors() const override { return connected_monitors; }
    Result<std::string> window_title(const std::string& label) const override;
    Result<> set_window_title(const std::string& label, const std::string& title) override;
    Result<bool> window_flag(const std::string& label, platform::WindowFlag flag) const override;
    Result<> set_window_flag(const std::string& label, platform::WindowFlag flag, bool on) override;
    // Records "<action> <label>" ("minimize main"); changes the geometry as
    // the desktop would (destroy removes the window).
    Result<> apply_window_action(const std::string& label, platform::WindowAction action) override;
    Result<> set_window_min_size(const std::string& label, std::optional<platform::PixelSize> size) override;
    Result<> set_window_max_size(const std::string& label, std::optional<platform::PixelSize> size) override;
    std::optional<platform::PixelPoint> cursor_position() const override { return pointer; }
    std::string theme() const override { return desktop_theme; }
    // Recorded as "set_window_icon <label> <w>x<h>|none",
    // "set_window_background <label> <r> <g> <b> <a>|none",
    // "set_window_cursor <label> <name>|page", "set_cursor_position <label>
    // <x> <y>", "start_resize_drag <label> <edge>", "set_theme
    // desktop|light|dark" and "set_launcher_progress <state> <fraction>|-".
    Result<> set_window_icon(const std::string& label, std::optional<platform::RgbaImage> icon) override;
    Result<> set_window_background(const std::string& label, std::optional<platform::Color> color) override;
    Result<> set_window_cursor(const std::string& label, const std::string& cursor) override;
    Result<> set_cursor_position(const std::string& label, platform::PixelPoint at) override;
    Result<> start_resize_drag(const std::string& label, platform::WindowEdge edge) override;
    void set_theme(platform::ThemeChoice choice) override;
    void set_launcher_progress(const platform::LauncherProgress& progress) override;

    std::map<std::string, Window> windows;
    // Failures to inject: the next create_window fails with this text.
    std::string fail_next_window;
    // Windows whose focus fails with this text.
    std::map<std::string, std::string> focus_failures;
    // Window operations that fail with a text, by "<operation> <label>"
    // ("window_geometry main", "set_window_inner_size main", ...).
    std::map<std::string, std::string> window_failures;
    std::vector<platform::Monitor> connected_monitors{{.x = 0, .y = 0, .width = 1920, .height = 1080,
                                                       .name = "screen-0",
                                                       .work_area = {0, 0, 1920, 1050},
                                                       .primary = true}};
    std::optional<platform::PixelPoint> pointer = platform::PixelPoint{10, 20};
    std::string desktop_theme = "light";
    // Called with each window operation's record as it is made, as the
    // desktop's own reactions would come.
    std::function<void(const std::string& call)> on_window_operation;

private:
    // Records "<operation> <label> <details>", then changes the window's
    // geometry, or fails as asked or with "window not found".
    Result<> change_window(const std::string& operation, const std::string& label, const std::string& details,
                           const std::function<void(platform::WindowGeometry&)>& change);

    CallLog& log_;
};

}  // namespace kavro::testing
