// What pages change of a window besides its geometry: title, on/off
// properties (those of the pointer in window_pointer.cpp), argument-less
// actions, size limits; and the pointer's position.
#include <algorithm>
#include <cmath>

#include "platform/gtk/gtk_platform_internal.h"

namespace kavro::platform::gtk {
namespace {

// At least 1, since apply_size_hints divides by it.
int scale_of(GtkWindow* window) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window))); }

// The window manager's functions offered for the window: GDK_FUNC_ALL with
// other bits set means "all but these".
void apply_functions(const NativeWindow& window) {
    // A window not yet realized has no GdkWindow to carry the functions; the flags then stay in
    // the record only.
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.window.get()));
    if (!gdk_window) return;
    int excluded = 0;
    if (!window.maximizable) excluded |= GDK_FUNC_MAXIMIZE;
    if (!window.minimizable) excluded |= GDK_FUNC_MINIMIZE;
    // With only maximizable off, the value is GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE, everything but
    // maximizing; with both flags on it is plain GDK_FUNC_ALL.
    gdk_window_set_functions(gdk_window, GdkWMFunction(GDK_FUNC_ALL | excluded));
}

// Centres the window's frame in the work area of the monitor it is on.
void center(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    // Before realization there is no frame to measure and no monitor to measure it against, so GTK
    // is left to centre the window when it places it.
    if (!gdk_window) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        return;
    }
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window);
    if (!monitor) return;
    GdkRectangle work{}, frame{};
    gdk_monitor_get_workarea(monitor, &work);
    gdk_window_get_frame_extents(gdk_window, &frame);
    // Half of the free space goes on each side, counted from the work area's own origin, which is
    // not 0 beside a panel or on a second monitor. A work area of 1920x1050 at (0, 30) and a frame
    // of 800x600 give (560, 255).
    gtk_window_move(window, work.x + (work.width - frame.width) / 2, work.y + (work.height - frame.height) / 2);
}

// Hands the move to the window manager as a drag with the primary button from where the pointer is
// now. No button event is at hand here, hence the position asked of the device and
// GDK_CURRENT_TIME.
void start_dragging(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

}  // namespace

Result<std::string> GtkPlatform::window_title(const std::string& label) const {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    const char* title = gtk_window_get_title(window->window.get());
    // GTK returns null for a window without a title, and std::string must not be built from null.
    return std::string(title ? title : "");
}

Result<> GtkPlatform::set_window_title(const std::string& label, const std::string& title) {
    return change_window(label, [&](NativeWindow& window, const WindowParts&) {
        gtk_window_set_title(window.window.get(), title.c_str());
    });
}

// Some flags are read back from GTK, the others from the window's record, where set_window_flag
// keeps them.
Result<bool> GtkPlatform::window_flag(const std::string& label, WindowFlag flag) const {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    GtkWindow* gtk_window = window->window.get();
    switch (flag) {
        case WindowFlag::resizable: return gtk_window_get_resizable(gtk_window) != FALSE;
        case WindowFlag::maximizable: return window->maximizable;
        case WindowFlag::minimizable: return window->minimizable;
        case WindowFlag::closable: return gtk_window_get_deletable(gtk_window) != FALSE;
        // keep_above is what was asked for, the state bit what on_window_state last recorded.
        // Either counts, so a window put on top through the window manager reads as on top too.
        // After switching the flag off, the answer can stay true until a state event drops the
        // bit. The same goes for always_on_bottom and visible_on_all_workspaces.
        case WindowFlag::always_on_top: return window->keep_above || (window->state & GDK_WINDOW_STATE_ABOVE);
        case WindowFlag::always_on_bottom: return window->keep_below || (window->state & GDK_WINDOW_STATE_BELOW);
        case WindowFlag::enabled: return gtk_widget_get_sensitive(GTK_WIDGET(gtk_window)) != FALSE;
        case WindowFlag::skip_taskbar: return gtk_window_get_skip_taskbar_hint(gtk_window) != FALSE;
        case WindowFlag::visible_on_all_workspaces: return window->sticky || (window->state & GDK_WINDOW_STATE_STICKY);
        case WindowFlag::attention_requested: return gtk_window_get_urgency_hint(gtk_window) != FALSE;
        case WindowFlag::cursor_visible: return window->cursor_visible;
        case WindowFlag::cursor_grabbed: return window->cursor_grabbed;
        case WindowFlag::ignores_cursor_events: return window->ignores_cursor_events;
    }
    // Reached only by a value that has no case above.
    return false;
}

Result<> GtkPlatform::set_window_flag(const std::string& label, WindowFlag flag, bool on) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    // Taken before change_window because confining can fail: the callback below returns nothing,
    // while the result of confine_pointer goes straight back to the caller.
    if (flag == WindowFlag::cursor_grabbed) {
        NativeWindow* window = find(label);
        if (!window) return fail("window not found");
        return confine_pointer(*window, on);
    }
    return change_window(label, [&](NativeWindow& window, const WindowParts&) {
        GtkWindow* gtk_window = window.window.get();
        switch (flag) {
            case WindowFlag::resizable: gtk_window_set_resizable(gtk_window, on); break;
            // The record is written first, since apply_functions reads both flags from it and sets
            // the whole set of functions anew.
            case WindowFlag::maximizable: window.maximizable = on, apply_functions(window); break;
            case WindowFlag::minimizable: window.minimizable = on, apply_functions(window); break;
            case WindowFlag::closable: gtk_window_set_deletable(gtk_window, on); break;
            // Recorded as well as requested, so window_flag answers true at once, before any state
            // event has come.
            case WindowFlag::always_on_top: window.keep_above = on, gtk_window_set_keep_above(gtk_window, on); break;
            case WindowFlag::always_on_bottom: window.keep_below = on, gtk_window_set_keep_below(gtk_window, on); break;
            case WindowFlag::enabled: gtk_widget_set_sensitive(GTK_WIDGET(gtk_window), on); break;
            case WindowFlag::skip_taskbar: gtk_window_set_skip_taskbar_hint(gtk_window, on); break;
            case WindowFlag::visible_on_all_workspaces:
                window.sticky = on;
                on ? gtk_window_stick(gtk_window) : gtk_window_unstick(gtk_window);
                break;
            case WindowFlag::attention_requested: gtk_window_set_urgency_hint(gtk_window, on); break;
            case WindowFlag::cursor_visible: window.cursor_visible = on, show_cursor(window); break;
            case WindowFlag::cursor_grabbed: break;  // above
            case WindowFlag::ignores_cursor_events: set_passes_pointer_through(window, on); break;
        }
    });
}

Result<> GtkPlatform::apply_window_action(const std::string& label, WindowAction action) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    if (action == WindowAction::destroy) {
        // Looked up now only so that an unknown label is reported to the caller; the task below
        // has no one to tell.
        if (!find(label)) return fail("window not found");
        // Later, not inside the call: the request that asked may be one of
        // this window's own web view, still being answered.
        post_task([weak = std::weak_ptr<Liveness>(liveness_), label] {
            auto live = weak.lock();
            // By the time the task runs the platform may be gone, or the window closed by other
            // means, so both are looked up again instead of being captured.
            if (!live || !live->platform) return;
            if (NativeWindow* window = live->platform->find(label)) gtk_widget_destroy(GTK_WIDGET(window->window.get()));
        });
        return {};
    }
    return change_window(label, [&](NativeWindow&, const WindowParts& parts) {
        switch (action) {
            case WindowAction::unmaximize: gtk_window_unmaximize(parts.window); break;
            case WindowAction::minimize: gtk_window_iconify(parts.window); break;
            case WindowAction::unminimize: gtk_window_deiconify(parts.window); break;
            case WindowAction::hide: gtk_widget_hide(GTK_WIDGET(parts.window)); break;
            case WindowAction::center: center(parts.window); break;
            case WindowAction::start_dragging: start_dragging(parts.window); break;
            // Not reached: destroy has returned above.
            case WindowAction::destroy: break;
        }
    });
}

// Builds the hints from both limits on every call, because GTK replaces the earlier hints as a
// whole: setting the minimum alone would drop the maximum. The setters therefore store their limit
// first and then call this.
void GtkPlatform::apply_size_hints(NativeWindow& window) {
    GtkWindow* gtk_window = window.window.get();
    const int scale = scale_of(gtk_window);
    GdkGeometry hints{};
    int mask = 0;
    // Logical pixels, the menu bar added: the limits are the page's.
    if (window.min_size) {
        // The minimum rounds up and the maximum down, so that neither limit is overstepped in
        // physical pixels. At scale 2, a minimum width of 801 becomes 401 (802 physical) and a
        // maximum of 801 becomes 400 (800 physical). The menu bar's height is added after the
        // division, being in logical pixels already.
        hints.min_width = static_cast<int>(std::ceil(window.min_size->width / double(scale)));
        hints.min_height = static_cast<int>(std::ceil(window.min_size->height / double(scale))) + window.menu_bar_height;
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (window.max_size) {
        // A maximum smaller than the scale would divide to 0, as 1 / 2 does; at least one logical
        // pixel is kept.
        hints.max_width = std::max(1, static_cast<int>(window.max_size->width / scale));
        hints.max_height = std::max(1, static_cast<int>(window.max_size->height / scale)) + window.menu_bar_height;
        mask |= GDK_HINT_MAX_SIZE;
    }
    // With neither limit set the mask is 0, which lifts the limits set earlier.
    gtk_window_set_geometry_hints(gtk_window, nullptr, mask ? &hints : nullptr, GdkWindowHints(mask));
}

// An empty size removes the limit; the same holds for the maximum below.
Result<> GtkPlatform::set_window_min_size(const std::string& label, std::optional<PixelSize> size) {
    return change_window(label, [&](NativeWindow& window, const WindowParts&) {
        window.min_size = size;
        apply_size_hints(window);
    });
}

Result<> GtkPlatform::set_window_max_size(const std::string& label, std::optional<PixelSize> size) {
    return change_window(label, [&](NativeWindow& window, const WindowParts&) {
        window.max_size = size;
        apply_size_hints(window);
    });
}

// The pointer's place in physical pixels, or nothing when there is no display, seat or pointer
// device.
std::optional<PixelPoint> GtkPlatform::cursor_position() const {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::nullopt;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    const int scale = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
    // GDK counts in logical pixels, so the factor of the monitor under the pointer is applied to
    // the whole coordinate: (500, 300) at scale 2 gives (1000, 600).
    return PixelPoint{x * scale, y * scale};
}

}  // namespace kavro::platform::gtk
