// Windows: the shell's native windows, found by label, each holding one web
// view of the same label; their geometry, states and events, and the
// monitors they can be on.
//
// Threads: every member runs on the event-loop thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/images.h"
#include "support/result.h"

namespace kavro::platform {

struct Size {
    double width = 0;
    double height = 0;
};

// Logical pixels, like `Size`.
struct Position {
    double x = 0;
    double y = 0;
};

// Physical pixels.
struct PixelSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

struct PixelPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct PixelRect {
    int32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
};

// Everything the shell sets when it creates a window; every other property is
// the platform's default (visible, decorated, resizable, focused, file drops
// allowed, no menu of its own, no maximum size).
struct WindowSpec {
    std::string label;   // also the label of the window's one webview
    std::string url;     // absolute URL the webview loads
    std::string title;
    Size inner_size;     // logical pixels
    std::optional<Size> min_inner_size;
    bool centered = false;
    std::optional<Position> position;  // outer, logical; where the window first appears
};

// The largest width or height, in physical pixels, a window is given. X11
// addresses pixels with signed 16-bit numbers, so no larger window could be
// shown whole (and the sizes stay far from the limits of an int).
inline constexpr uint32_t kLargestWindowExtent = 32767;

// What a window looks like right now, in physical pixels.
struct WindowGeometry {
    int32_t x = 0, y = 0;            // outer position
    uint32_t width = 0, height = 0;  // inner size
    double scale_factor = 1.0;
    bool maximized = false, minimized = false, visible = true, decorated = true,
         fullscreen = false, focused = false, resizable = true;
    int32_t inner_x = 0, inner_y = 0;            // the web view's top-left corner on the desktop
    uint32_t outer_width = 0, outer_height = 0;  // the frame included
};

// One connected monitor: its rectangle in desktop coordinates, physical pixels.
struct Monitor {
    int32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
    double scale_factor = 1.0;
    std::string name;     // the connector ("HDMI-1"), or the model; may be empty
    PixelRect work_area;  // what panels and docks leave free
    bool primary = false;
};

// Properties of a window that are on or off; `window_flag` reads what the
// shell last set (the window manager may not honour every one of them).
enum class WindowFlag {
    resizable,
    maximizable,
    minimizable,
    closable,
    always_on_top,
    always_on_bottom,
    enabled,           // takes input
    skip_taskbar,
    visible_on_all_workspaces,
    attention_requested,
    // The pointer: shown over the window (on by default); kept within the
    // window's page while the window is active (fails where the desktop
    // cannot confine it); and whether pointer input passes through the
    // window to what lies below it.
    cursor_visible,
    cursor_grabbed,
    ignores_cursor_events,
};

// What a window can be asked to do that takes no argument.
enum class WindowAction {
    unmaximize,
    minimize,
    unminimize,
    hide,
    center,          // on the monitor it is on
    destroy,         // closes without asking the page or the services
    start_dragging,  // the window manager moves it with the pointer, as a drag of its title bar
};

// The edge or corner of a window that a resize drag moves.
enum class WindowEdge { north, north_east, east, south_east, south, south_west, west, north_west };

// A colour, 8 bits a channel; an alpha of 255 is opaque.
struct Color {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

// The theme the application asks for: the desktop's own, or light or dark
// whatever the desktop uses.
enum class ThemeChoice { desktop, light, dark };

// The application's progress as docks and launchers show it on its entry.
struct LauncherProgress {
    enum class State { none, normal, indeterminate, paused, error };
    State state = State::none;  // none: no progress shown; error also asks for the user's attention
    std::optional<double> fraction;  // 0 to 1; none keeps what was shown
};

enum class WindowEventKind {
    resized,          // geometry.width/height
    moved,            // geometry.x/y
    close_requested,  // see PlatformHost::on_close_requested
    destroyed,
    focused,
    blurred,
    scale_changed,    // geometry.scale_factor + size
    theme_changed,    // theme
    drag_enter,       // paths + position
    drag_over,        // position
    drag_drop,        // paths + position
    drag_leave,
};

struct WindowEvent {
    WindowEventKind kind{};
    WindowGeometry geometry;           // current geometry, physical pixels (inner_x/y and the outer size may be 0)
    std::string theme;                 // "light" or "dark"
    std::vector<std::string> paths;    // dropped files
    int32_t x = 0, y = 0;              // drag position, physical pixels
};

// A page's request for a new window, as the engine reports it.
struct NewWindowRequest {
    std::string opener;  // label of the window whose page asked
    std::string url;     // what the new window would load; may be empty or "about:blank"
    // A followed link with target "_blank" (or a request whose new page the
    // opener cannot reach, "noopener"): a page of its own, unrelated to the
    // opener. Otherwise the page's script asked for a window it keeps
    // (`window.open`), or a form was sent into one.
    bool unrelated = false;
    bool user_gesture = false;  // it came from the user's click or key press
};

// Where a page asked for its popup to appear, in logical pixels: the
// features of its request (`window.open(url, name, "width=500,height=600,
// left=100,top=50")`), or the opener window's own place and size for what
// it did not name. `inner_size` is the page's area, without the window's
// frame and menu bar.
struct PopupFrame {
    double x = 0, y = 0;  // the window's top left corner on the desktop
    Size inner_size;
};

// Where a popup goes: its page's size, and where its top left corner goes
// on the desktop (logical pixels); no position leaves it to the window
// manager.
struct PopupPlacement {
    Size inner_size;
    std::optional<std::pair<int32_t, int32_t>> position;
};

class Windows {
public:
    virtual ~Windows() = default;

    // Windows, found by label. Creation fails with
    // "a window with label `L` already exists" for a label in use.
    virtual Result<> create_window(const WindowSpec& spec) = 0;
    virtual bool has_window(const std::string& label) const = 0;
    virtual std::vector<std::string> window_labels() const = 0;
    // Brings the window to the front and activates the application when it
    // is visible and not minimized; otherwise does nothing and succeeds.
    virtual Result<> focus_window(const std::string& label) = 0;
    virtual Result<WindowGeometry> window_geometry(const std::string& label) const = 0;
    virtual Result<> close_window(const std::string& label) = 0;

    // Geometry and states, in physical pixels like `WindowGeometry`; each fails
    // with "window not found" for a label not open. A window not yet shown
    // takes them as its initial geometry.
    virtual Result<> set_window_decorated(const std::string& label, bool decorated) = 0;
    virtual Result<> set_window_position(const std::string& label, int32_t x, int32_t y) = 0;  // outer
    virtual Result<> set_window_inner_size(const std::string& label, uint32_t width, uint32_t height) = 0;
    virtual Result<> maximize_window(const std::string& label) = 0;
    virtual Result<> set_window_fullscreen(const std::string& label, bool fullscreen) = 0;
    virtual Result<> show_window(const std::string& label) = 0;
    virtual std::vector<Monitor> monitors() const = 0;
    // Shows the window, un-minimized, in front and active, also where
    // `focus_window` would leave it as it is; `startup_id` (may be empty) is
    // the startup-notification id of the launch that asked, which carries
    // the time of the user's action. Event-loop thread; fails with
    // "window not found".
    virtual Result<> raise_window(const std::string& label, const std::string& startup_id) = 0;

    // Title, flags, actions and size limits (physical pixels; none lifts the
    // limit); each fails with "window not found" for a label not open.
    virtual Result<std::string> window_title(const std::string& label) const = 0;
    virtual Result<> set_window_title(const std::string& label, const std::string& title) = 0;
    virtual Result<bool> window_flag(const std::string& label, WindowFlag flag) const = 0;
    virtual Result<> set_window_flag(const std::string& label, WindowFlag flag, bool on) = 0;
    virtual Result<> apply_window_action(const std::string& label, WindowAction action) = 0;
    virtual Result<> set_window_min_size(const std::string& label, std::optional<PixelSize> size) = 0;
    virtual Result<> set_window_max_size(const std::string& label, std::optional<PixelSize> size) = 0;
    // The pointer on the desktop, physical pixels; none without a pointer.
    virtual std::optional<PixelPoint> cursor_position() const = 0;
    // The desktop's theme: "light" or "dark".
    virtual std::string theme() const = 0;

    // A window's look and the pointer over it; each fails with "window not
    // found" for a label not open.
    // The icon window managers, task bars and switchers show for the window
    // (copied; a large one is scaled down); none: the application's icon.
    virtual Result<> set_window_icon(const std::string& label, std::optional<RgbaImage> icon) = 0;
    // What shows where the page draws nothing of its own (before its first
    // paint, around the menu bar); none: the desktop theme's.
    virtual Result<> set_window_background(const std::string& label, std::optional<Color> color) = 0;
    // The pointer's shape wherever it is over the window, its page
    // included: a CSS cursor name ("crosshair", "col-resize"; lower-case
    // letters and "-" only). Empty: the page's own cursors again.
    virtual Result<> set_window_cursor(const std::string& label, const std::string& cursor) = 0;
    // Moves the pointer to a point of the window's page, physical pixels
    // from the page's top left corner.
    virtual Result<> set_cursor_position(const std::string& label, PixelPoint at) = 0;
    // The window manager resizes the window with the pointer from that edge
    // or corner, as a drag of the window's frame there would.
    virtual Result<> start_resize_drag(const std::string& label, WindowEdge edge) = 0;

    // The application's, not one window's: the theme every window (and
    // every page's `prefers-color-scheme`) follows, and the progress on the
    // application's launcher entry.
    virtual void set_theme(ThemeChoice choice) = 0;
    virtual void set_launcher_progress(const LauncherProgress& progress) = 0;
};

}  // namespace kavro::platform
