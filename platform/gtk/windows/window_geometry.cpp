#include "platform/gtk/windows/window_geometry.h"

#include <algorithm>

namespace kavro::platform::gtk {
namespace {

int scale_of(const WindowParts& parts) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(parts.window))); }

// Physical to logical pixels, rounding towards minus infinity so that a
// position left or above the desktop's origin stays there.
int64_t to_logical(int64_t physical, int scale) {
    return physical >= 0 ? physical / scale : -((-physical + scale - 1) / scale);
}

}  // namespace

WindowSize window_size_for(uint32_t width, uint32_t height, int scale, int menu_bar_height) {
    // Summed in 64 bits: a size from a file may be near the top of its type.
    const int64_t largest = std::max<int64_t>(1, kLargestWindowExtent / scale);
    const auto side = [&](uint32_t physical, int64_t extra) {
        return static_cast<int>(std::clamp<int64_t>(to_logical(physical, scale) + extra, 1, largest));
    };
    return {side(width, 0), side(height, menu_bar_height)};
}

void set_decorated(const WindowParts& parts, bool decorated) { gtk_window_set_decorated(parts.window, decorated); }

void set_outer_position(const WindowParts& parts, int32_t x, int32_t y) {
    // With the default north-west gravity this is the frame's top-left
    // corner, what gtk_window_get_position reports. Before the first show it
    // replaces the centring the window was created with.
    const int scale = scale_of(parts);
    gtk_window_move(parts.window, static_cast<int>(to_logical(x, scale)), static_cast<int>(to_logical(y, scale)));
}

Size set_inner_size(const WindowParts& parts, uint32_t width, uint32_t height) {
    const WindowSize size = window_size_for(width, height, scale_of(parts), parts.menu_bar_height);
    gtk_window_resize(parts.window, size.width, size.height);
    return {static_cast<double>(size.width), static_cast<double>(std::max(0, size.height - parts.menu_bar_height))};
}

void maximize(const WindowParts& parts) { gtk_window_maximize(parts.window); }

void set_fullscreen(const WindowParts& parts, bool fullscreen) {
    if (fullscreen)
        gtk_window_fullscreen(parts.window);
    else
        gtk_window_unfullscreen(parts.window);
}

void show(const WindowParts& parts) { gtk_widget_show(GTK_WIDGET(parts.window)); }

std::vector<Monitor> connected_monitors() {
    std::vector<Monitor> monitors;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return monitors;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (!monitor) continue;
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);  // logical pixels
        const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        GdkRectangle work;
        gdk_monitor_get_workarea(monitor, &work);
        const char* model = gdk_monitor_get_model(monitor);
        monitors.push_back({.x = area.x * scale, .y = area.y * scale,
                            .width = static_cast<uint32_t>(std::max(0, area.width) * scale),
                            .height = static_cast<uint32_t>(std::max(0, area.height) * scale),
                            .scale_factor = static_cast<double>(scale),
                            .name = model ? model : "",
                            .work_area = {work.x * scale, work.y * scale,
                                          static_cast<uint32_t>(std::max(0, work.width) * scale),
                                          static_cast<uint32_t>(std::max(0, work.height) * scale)},
                            .primary = gdk_monitor_is_primary(monitor) != FALSE});
    }
    return monitors;
}

}  // namespace kavro::platform::gtk
