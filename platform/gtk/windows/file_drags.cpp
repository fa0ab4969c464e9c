#include "platform/gtk/gtk_platform_internal.h"

#include <string_view>
#include <tuple>

namespace kavro::platform::gtk {

// --------------------------------------------------------------- file drags --
//
// The web view stays the drop target, so the page sees the drag as usual;
// these handlers only watch (they run before the view's own and let it go
// on). The engine asks for the "text/uri-list" data itself; its arrival
// makes the drag a file drag. Navigating to a dropped file is refused in
// on_decide_policy.

namespace {

std::pair<int32_t, int32_t> window_position(NativeWindow& window, gint x, gint y) {
    int wx = x, wy = y;
    gtk_widget_translate_coordinates(GTK_WIDGET(window.view.get()), GTK_WIDGET(window.window.get()), x, y, &wx, &wy);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window.window.get()));
    return {wx * scale, wy * scale};
}

}  // namespace

gboolean GtkPlatform::on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint,
                                     gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    FileDrag& drag = window.drag;
    if (drag.context != context) drag = FileDrag{context};
    std::tie(drag.x, drag.y) = window_position(window, x, y);
    if (drag.entered) {
        WindowEvent event;
        event.kind = WindowEventKind::drag_over;
        event.x = drag.x;
        event.y = drag.y;
        window.owner->send(window, std::move(event));
    }
    return FALSE;
}

void GtkPlatform::on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint,
                                        GtkSelectionData* selection, guint, guint, gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    FileDrag& drag = window.drag;
    if (drag.context != context || drag.entered) return;
    GText target(gdk_atom_name(gtk_selection_data_get_target(selection)));
    if (!target || std::string_view(target.get()) != "text/uri-list") return;
    gchar** uris = gtk_selection_data_get_uris(selection);
    if (!uris) return;
    drag.paths = file_paths_from_uris(uris);
    g_strfreev(uris);
    if (drag.paths.empty()) return;
    drag.entered = true;
    WindowEvent event;
    event.kind = WindowEventKind::drag_enter;
    event.paths = drag.paths;
    event.x = drag.x;
    event.y = drag.y;
    window.owner->send(window, std::move(event));
}

void GtkPlatform::on_drag_leave(GtkWidget*, GdkDragContext* context, guint, gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    if (window.drag.context != context || !window.drag.entered) return;
    // A drop is announced by a leave first; only a leave with no drop on the
    // same turn of the loop is the drag going away.
    post_task([weak = std::weak_ptr<Liveness>(window.owner->liveness_), label = window.label, context] {
        auto alive = weak.lock();
        if (!alive || !alive->platform) return;
        NativeWindow* window = alive->platform->find(label);
        if (!window || window->drag.context != context || window->drag.dropped) return;
        window->drag = FileDrag{};
        alive->platform->send(*window, WindowEventKind::drag_leave);
    });
}

gboolean GtkPlatform::on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint,
                                   gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    FileDrag& drag = window.drag;
    if (drag.context != context || !drag.entered) return FALSE;
    drag.dropped = true;
    WindowEvent event;
    event.kind = WindowEventKind::drag_drop;
    event.paths = drag.paths;
    std::tie(event.x, event.y) = window_position(window, x, y);
    window.owner->send(window, std::move(event));
    return FALSE;  // the page gets its drop too
}

}  // namespace kavro::platform::gtk
