// The pointer over a window: its shape (over the page too), moving it,
// confining it to the page, letting pointer input pass through the window,
// and a resize drag of the window's frame.
#include <algorithm>

#include "platform/gtk/gtk_platform_internal.h"

namespace kavro::platform::gtk {
namespace {

GdkDevice* pointer_of(GdkDisplay* display) {
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

// A CSS cursor name, which goes into a style sheet: nothing but lower-case
// letters and "-".
bool is_cursor_name(const std::string& name) {
    return std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

// The page's rectangle on the screen, physical pixels.
std::optional<PixelRect> page_on_screen(const NativeWindow& window) {
    GtkWidget* view = GTK_WIDGET(window.view.get());
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.window.get()));
    if (!gdk_window || !gtk_widget_get_realized(view)) return std::nullopt;
    int view_x = 0, view_y = 0, origin_x = 0, origin_y = 0;
    gtk_widget_translate_coordinates(view, GTK_WIDGET(window.window.get()), 0, 0, &view_x, &view_y);
    gdk_window_get_origin(gdk_window, &origin_x, &origin_y);
    const int scale = std::max(1, gtk_widget_get_scale_factor(view));
    return PixelRect{(origin_x + view_x) * scale, (origin_y + view_y) * scale,
                     static_cast<uint32_t>(std::max(0, gtk_widget_get_allocated_width(view)) * scale),
                     static_cast<uint32_t>(std::max(0, gtk_widget_get_allocated_height(view)) * scale)};
}

struct EdgeRow {
    WindowEdge edge;
    GdkWindowEdge gdk;
};
constexpr EdgeRow kEdges[] = {
    {WindowEdge::north, GDK_WINDOW_EDGE_NORTH},           {WindowEdge::north_east, GDK_WINDOW_EDGE_NORTH_EAST},
    {WindowEdge::east, GDK_WINDOW_EDGE_EAST},             {WindowEdge::south_east, GDK_WINDOW_EDGE_SOUTH_EAST},
    {WindowEdge::south, GDK_WINDOW_EDGE_SOUTH},           {WindowEdge::south_west, GDK_WINDOW_EDGE_SOUTH_WEST},
    {WindowEdge::west, GDK_WINDOW_EDGE_WEST},             {WindowEdge::north_west, GDK_WINDOW_EDGE_NORTH_WEST},
};

}  // namespace

// The engine shows the page's cursors (CSS `cursor`) on the web view as the
// pointer moves over it, so the window's shape goes to the page as a style
// sheet of the user's level, which outranks the page's own rules and which
// the page cannot reach; the rest of the window (its menu bar) takes it as
// its cursor.
void GtkPlatform::show_cursor(NativeWindow& window) {
    const std::string shown = window.cursor_visible ? window.cursor : std::string("none");
    WebKitUserContentManager* content = window.content.get();
    if (window.cursor_style) {
        webkit_user_content_manager_remove_style_sheet(content, window.cursor_style.get());
        window.cursor_style.reset();
    }
    if (!shown.empty()) {
        const std::string css = "*, *::before, *::after { cursor: " + shown + " !important; }";
        window.cursor_style.reset(webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                              WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr));
        webkit_user_content_manager_add_style_sheet(content, window.cursor_style.get());
    }
    if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.window.get()))) {
        GdkCursor* cursor = shown.empty() ? nullptr : gdk_cursor_new_from_name(gdk_window_get_display(gdk_window), shown.c_str());
        gdk_window_set_cursor(gdk_window, cursor);
        if (cursor) g_object_unref(cursor);
    }
}

Result<> GtkPlatform::set_window_cursor(const std::string& label, const std::string& cursor) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    if (!is_cursor_name(cursor)) return fail("`" + cursor + "` is not a cursor name");
    return change_window(label, [&](NativeWindow& window, const WindowParts&) {
        window.cursor = cursor;
        show_cursor(window);
    });
}

// An empty input shape: the window takes no pointer input, which goes to
// what lies below it.
void GtkPlatform::set_passes_pointer_through(NativeWindow& window, bool through) {
    window.ignores_cursor_events = through;
    if (!through) return gtk_widget_input_shape_combine_region(GTK_WIDGET(window.window.get()), nullptr);
    cairo_region_t* nothing = cairo_region_create();
    gtk_widget_input_shape_combine_region(GTK_WIDGET(window.window.get()), nothing);
    cairo_region_destroy(nothing);
}

Result<> GtkPlatform::confine_pointer(NativeWindow& window, bool on) {
    if (on && !window.confinement) {
        auto barriers = PointerBarriers::create(gtk_widget_get_display(GTK_WIDGET(window.window.get())));
        if (!barriers) return fail(barriers.error());
        window.confinement = std::move(*barriers);
    }
    window.cursor_grabbed = on;
    if (!on) window.confinement.reset();
    update_confinement(window);
    return {};
}

// Only while the window is the active one and shown: the user who switches
// to another application takes the pointer along.
void GtkPlatform::update_confinement(NativeWindow& window) {
    if (!window.confinement) return;
    GtkWindow* gtk_window = window.window.get();
    const bool holds = window.cursor_grabbed && gtk_widget_get_visible(GTK_WIDGET(gtk_window)) &&
                       gtk_window_is_active(gtk_window) && !(window.state & GDK_WINDOW_STATE_ICONIFIED);
    const auto page = holds ? page_on_screen(window) : std::nullopt;
    window.confinement->enclose(page.value_or(PixelRect{}));
}

gboolean GtkPlatform::on_pointer_left(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    if (window.confinement && event->mode == GDK_CROSSING_NORMAL) window.confinement->bring_back();
    return FALSE;
}

Result<> GtkPlatform::set_cursor_position(const std::string& label, PixelPoint at) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    auto page = page_on_screen(*window);
    GdkDevice* pointer = pointer_of(gtk_widget_get_display(GTK_WIDGET(window->window.get())));
    if (!page || !pointer) return fail("the window is not shown");
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window->window.get())));
    gdk_device_warp(pointer, gtk_widget_get_screen(GTK_WIDGET(window->window.get())), (page->x + at.x) / scale,
                    (page->y + at.y) / scale);
    return {};
}

Result<> GtkPlatform::start_resize_drag(const std::string& label, WindowEdge edge) {
    return change_window(label, [&](NativeWindow&, const WindowParts& parts) {
        GdkDevice* pointer = pointer_of(gtk_widget_get_display(GTK_WIDGET(parts.window)));
        if (!pointer) return;
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        const auto row = std::ranges::find(kEdges, edge, &EdgeRow::edge);
        gtk_window_begin_resize_drag(parts.window, row->gdk, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
    });
}

}  // namespace kavro::platform::gtk
