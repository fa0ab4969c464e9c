/*
 * Turns GTK's signals into WindowEvents for the host. The handlers for size, position and focus
 * compare the new value with the window's record, store it, and report only a change; the record
 * is up to date before the host hears of it. Size, position, state and focus also refresh the
 * pointer's confinement. Destruction takes the record out of windows_ before the host is told.
 */
#include "platform/gtk/gtk_platform_internal.h"

namespace kavro::platform::gtk {

// ---------------------------------------------------------------- events --

void GtkPlatform::send(NativeWindow& window, WindowEventKind kind) {
    WindowEvent event;
    event.kind = kind;
    send(window, std::move(event));
}

void GtkPlatform::send(NativeWindow& window, WindowEvent event) {
    if (!host_) return;
    // Filled in here for every event sent this way, so callers leave it unset.
    event.geometry = geometry_of(window, false);
    host_->on_window_event(window.label, event);
}

void GtkPlatform::on_view_size_allocate(GtkWidget* view, GdkRectangle* allocation, gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    const int scale = gtk_widget_get_scale_factor(view);
    std::pair<uint32_t, uint32_t> size{static_cast<uint32_t>(allocation->width * scale),
                                       static_cast<uint32_t>(allocation->height * scale)};
    // An empty size equals no value, so the first allocation gets past this test; it is stored but
    // not reported as a resize.
    if (window.size == size) return;
    const bool first = !window.size;
    window.size = size;
    update_confinement(window);
    if (!first) window.owner->send(window, WindowEventKind::resized);
}

gboolean GtkPlatform::on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    const int scale = gtk_widget_get_scale_factor(widget);
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    std::pair<int32_t, int32_t> position{x * scale, y * scale};
    if (window.position != position) {
        const bool first = !window.position;
        window.position = position;
        if (!first) window.owner->send(window, WindowEventKind::moved);
    }
    // Outside the test above, so it runs even when the position is unchanged.
    update_confinement(window);
    return FALSE;
}

gboolean GtkPlatform::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    // window_flag reads the above, below and sticky bits from here.
    static_cast<NativeWindow*>(data)->state = event->new_window_state;
    update_confinement(*static_cast<NativeWindow*>(data));
    return FALSE;
}

void GtkPlatform::on_active_changed(GObject* object, GParamSpec*, gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    const bool active = gtk_window_is_active(GTK_WINDOW(object));
    if (active == window.active) return;
    window.active = active;
    update_confinement(window);
    window.owner->send(window, active ? WindowEventKind::focused : WindowEventKind::blurred);
}

void GtkPlatform::on_scale_changed(GObject*, GParamSpec*, gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    window.owner->send(window, WindowEventKind::scale_changed);
}

void GtkPlatform::on_destroy(GtkWidget*, gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    GtkPlatform& platform = *window.owner;
    WindowEvent event;
    event.kind = WindowEventKind::destroyed;
    // Taken while the record is still in place, before forget_window.
    event.geometry = platform.geometry_of(window, false);
    const std::string label = window.label;
    platform.forget_window(window);
    // Moving the record out keeps it alive until this function returns, while the host already
    // finds no window under the label.
    auto owned = std::move(platform.windows_.at(label));
    platform.windows_.erase(label);
    if (platform.host_) platform.host_->on_window_event(label, event);
    // Checked after the host's handler, so a window opened there keeps the loop running.
    if (platform.windows_.empty() && platform.loop_ == Loop::running) gtk_main_quit();
}

void GtkPlatform::on_theme_setting(GObject*, GParamSpec*, gpointer data) {
    static_cast<GtkPlatform*>(data)->theme_may_have_changed();
}

void GtkPlatform::theme_may_have_changed() {
    std::string theme = theme_name(gtk_settings_get_default());
    // A settings change that leaves the name as it was is not reported.
    if (theme == theme_) return;
    theme_ = theme;
    // A copy of the labels, since the host's handlers may change the set of windows during the
    // loop.
    std::vector<std::string> labels = window_labels();
    for (const std::string& label : labels) {
        NativeWindow* window = find(label);  // a handler may have closed one
        if (!window) continue;
        WindowEvent event;
        event.kind = WindowEventKind::theme_changed;
        event.theme = theme_;
        send(*window, std::move(event));
    }
}

}  // namespace kavro::platform::gtk
