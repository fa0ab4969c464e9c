/*
 * Builds the shell's windows, keeps their records in windows_ by label, and finds, raises,
 * measures, changes and disconnects them. create_window fills a NativeWindow, moves it into the
 * map and hands its address to the signal handlers, so a record must stay at that address until
 * forget_window has cut those ties. Later calls come with a label, look the record up with find
 * and act on its GTK widgets; the small setters go through change_window, which gives them a
 * WindowParts. GTK counts in logical pixels, so geometry_of multiplies by the scale factor to
 * report physical ones.
 */
#include "platform/gtk/gtk_platform_internal.h"

#include <algorithm>
#include <tuple>

#include "platform/gtk/webviews/ipc_messages.h"

namespace kavro::platform::gtk {

// Raises and activates a window. On X11 with a real server timestamp, so
// that the window manager's focus-stealing prevention lets the request
// through.
void bring_to_front(GtkWindow* window) {
    // Null until the toplevel is realized. A window without a GdkWindow, or one on another backend
    // than X11, takes the plain present, as the server's time can only be asked through an X11
    // window.
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk_window && GDK_IS_X11_WINDOW(gdk_window))
        gtk_window_present_with_time(window, gdk_x11_get_server_time(gdk_window));
    else
        gtk_window_present(window);
}

// ---------------------------------------------------------------- windows --

NativeWindow* GtkPlatform::find(const std::string& label) const {
    // The pointer returned is borrowed: windows_ owns the record, and the pointer ends with its
    // entry. Null means an unknown label.
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

// Null when none of these windows has the focus, as while the user works in another application.
NativeWindow* GtkPlatform::active_window() const {
    for (const auto& [label, window] : windows_)
        if (gtk_window_is_active(window->window.get())) return window.get();
    return nullptr;
}

std::vector<std::string> GtkPlatform::window_labels() const {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    // A copy of the keys, so a caller can create or close windows while going through it.
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows_) labels.push_back(label);
    return labels;
}

// Compares the address each view is at now, not the one its window was created with, so a window
// that has moved on to another origin no longer matches. With several matches the first in the
// map's order wins.
WebKitWebView* GtkPlatform::view_on_origin_of(const std::string& url) const {
    for (const auto& [label, window] : windows_)
        if (same_origin(webkit_web_view_get_uri(window->view.get()), url.c_str())) return window->view.get();
    return nullptr;
}

// A window is built in steps: its web view, the toplevel around it, the
// menu bar above the view, the initial size; then it is registered, the
// host hears of it, and it is shown and loads its page.
Result<> GtkPlatform::create_window(const WindowSpec& spec) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    // Checked before anything is built: emplace keeps an existing entry, so the new record would
    // find no place in the map while `window` still referred to it.
    if (windows_.contains(spec.label)) return fail("a window with label `" + spec.label + "` already exists");
    // host_ is called further down, once the window is registered.
    if (!host_) return fail("windows can only be created while the event loop runs");

    // On the heap, so that the record's address survives the move into windows_; `window` and the
    // signal handlers both rely on it.
    auto owned = std::make_unique<NativeWindow>();
    NativeWindow& window = *owned;
    window.owner = this;
    window.label = spec.label;
    window.inner_size = spec.inner_size;

    build_webview(window, spec);
    build_toplevel(window, spec);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Null when the window has no menu bar; the view then has the box to itself.
    if (GtkWidget* menu_bar = build_menu_bar(window)) gtk_box_pack_start(GTK_BOX(box), menu_bar, FALSE, FALSE, 0);
    // Expand and fill are both on for the view alone: it takes the height the menu bar leaves, and
    // a resize of the window goes to the page.
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(window.view.get()), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window.window.get()), box);
    // After the menu bar, whose height is added to the window's.
    set_initial_size(window, spec);

    // Registered before the host hears of the window, so that the host can already reach it by
    // label. `owned` is empty from here on.
    windows_.emplace(spec.label, std::move(owned));
    connect_window_signals(window);
    // Shows the content but not the toplevel, which stays unseen while the host places it.
    gtk_widget_show_all(box);
    // The host may place the window (and show it) before it first appears.
    host_->on_window_created(spec.label);
    // Compares addresses, as the host may have closed this window and made another under the same
    // label. The old record may be gone by then, so nothing is read through `window` before this
    // test.
    if (find(spec.label) != &window) return {};  // closed by the host meanwhile
    gtk_widget_show(GTK_WIDGET(window.window.get()));
    gtk_widget_grab_focus(GTK_WIDGET(window.view.get()));
    // Last, when the handlers are connected and the host knows the window, so that the first
    // load's signals are heard.
    webkit_web_view_load_uri(window.view.get(), spec.url.c_str());
    return {};
}

void GtkPlatform::build_toplevel(NativeWindow& window, const WindowSpec& spec) {
    // GTK owns the first reference to a toplevel and drops it on destroy; the record takes one of
    // its own, so its pointer outlives the widget's destruction.
    window.window = GObjectPtr<GtkWindow>::add_ref(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    GtkWindow* gtk_window = window.window.get();
    gtk_window_set_title(gtk_window, spec.title.c_str());
    gtk_window_set_role(gtk_window, spec.label.c_str());
    // A group of its own, so that a dialog is modal for this window only.
    gtk_window_group_add_window(GObjectPtr<GtkWindowGroup>::adopt(gtk_window_group_new()).get(), gtk_window);
    if (window_icon_) gtk_window_set_icon(gtk_window, window_icon_.get());
    if (spec.centered) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
}

// The inner size is the web view's; the menu bar comes on top of it.
void GtkPlatform::set_initial_size(NativeWindow& window, const WindowSpec& spec) {
    GtkWindow* gtk_window = window.window.get();
    // Logical pixels, with fractions cut off: an inner size of 800 × 600 under a menu bar of 30
    // gives a window of 800 × 630.
    gtk_window_set_default_size(gtk_window, static_cast<int>(spec.inner_size.width),
                                static_cast<int>(spec.inner_size.height) + window.menu_bar_height);
    if (spec.min_inner_size) {
        const double scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(gtk_window)));
        // The minimum is kept in physical pixels, unlike inner_size: 400 × 300 at scale 2 is
        // stored as 800 × 600.
        window.min_size = PixelSize{static_cast<uint32_t>(spec.min_inner_size->width * scale),
                                    static_cast<uint32_t>(spec.min_inner_size->height * scale)};
        apply_size_hints(window);
    }
    // An explicit place wins over the centring.
    if (spec.position) {
        gtk_window_set_position(gtk_window, GTK_WIN_POS_NONE);
        // The spec's position is already logical and goes to GTK unscaled, whereas
        // set_window_position takes physical pixels and divides.
        gtk_window_move(gtk_window, static_cast<int>(spec.position->x), static_cast<int>(spec.position->y));
    }
}

// The handlers get the record as a raw pointer, and forget_window finds them again by that pointer
// on the content manager, the view and the toplevel. A handler on another object, or with other
// data, needs a disconnect of its own there.
void GtkPlatform::connect_window_signals(NativeWindow& window) {
    GtkWidget* gtk_window = GTK_WIDGET(window.window.get());
    GtkWidget* view = GTK_WIDGET(window.view.get());
    // Connected before the message handler is installed, so that no message comes in unheard.
    g_signal_connect(window.content.get(), "script-message-received::ipc", G_CALLBACK(on_script_message), &window);
    install_ipc_message_handler(window.content.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &window);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
    g_signal_connect(view, "size-allocate", G_CALLBACK(on_view_size_allocate), &window);
    g_signal_connect(view, "leave-notify-event", G_CALLBACK(on_pointer_left), &window);
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), &window);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), &window);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), &window);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &window);
    g_signal_connect(view, "create", G_CALLBACK(on_create), &window);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), &window);
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), &window);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_page_heading), &window);
    g_signal_connect(view, "notify::uri", G_CALLBACK(on_page_heading), &window);
    // These two take the view and not the record, so disconnecting by data does not cover them;
    // forget_window undoes them by name.
    permissions_->watch(window.view.get());
    watch_context_menu(window.view.get());
    g_signal_connect(gtk_window, "configure-event", G_CALLBACK(on_configure), &window);
    g_signal_connect(gtk_window, "window-state-event", G_CALLBACK(on_window_state), &window);
    g_signal_connect(gtk_window, "notify::is-active", G_CALLBACK(on_active_changed), &window);
    g_signal_connect(gtk_window, "notify::scale-factor", G_CALLBACK(on_scale_changed), &window);
    g_signal_connect(gtk_window, "delete-event", G_CALLBACK(on_delete), &window);
    g_signal_connect(gtk_window, "destroy", G_CALLBACK(on_destroy), &window);
}

// Cuts every tie between the widgets and the record, before the record goes.
void GtkPlatform::forget_window(NativeWindow& window) {
    // A window that goes counts as left: a close or a Quit waiting for its
    // page goes on.
    answer_leave_question(window, true);
    window.recovery.reset();
    window.confinement.reset();
    // Matches on the data pointer. A widget can outlive the record while something else holds a
    // reference, and would then call its handlers with a dangling pointer.
    g_signal_handlers_disconnect_by_data(window.window.get(), &window);
    g_signal_handlers_disconnect_by_data(window.view.get(), &window);
    g_signal_handlers_disconnect_by_data(window.content.get(), &window);
    permissions_->unwatch(window.view.get());
    unwatch_context_menu(window.view.get());
    forget_menu_bar(window);
    uninstall_ipc_message_handler(window.content.get());
}

Result<> GtkPlatform::raise_window(const std::string& label, const std::string& startup_id) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    present(*window, startup_id);
    return {};
}

Result<> GtkPlatform::focus_window(const std::string& label) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    GtkWindow* gtk_window = window->window.get();
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(gtk_window));
    // A hidden, unrealized or minimized window is left as it is, and that counts as success;
    // raise_window is the call that brings such a window back.
    if (!gtk_widget_get_visible(GTK_WIDGET(gtk_window)) || !gdk_window ||
        (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED))
        return {};
    bring_to_front(gtk_window);
    return {};
}

void GtkPlatform::present(NativeWindow& window, const std::string& startup_id) {
    GtkWindow* gtk_window = window.window.get();
    // Shown first, which also realizes the window, so that bring_to_front finds a GdkWindow to
    // take the server's time from.
    gtk_widget_show(GTK_WIDGET(gtk_window));
    gtk_window_deiconify(gtk_window);
    // The id of the launch that asked carries the time of the user's action,
    // and ends that launch's startup notification.
    if (!startup_id.empty()) gtk_window_set_startup_id(gtk_window, startup_id.c_str());
    bring_to_front(gtk_window);
}
// Without on_desktop, the page's corner and the outer size keep their default values.
WindowGeometry GtkPlatform::geometry_of(const NativeWindow& window, bool on_desktop) const {
    GtkWindow* gtk_window = window.window.get();
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(gtk_window));
    WindowGeometry geometry;
    // The stored position is copied unscaled, so it has to be in physical pixels already, like the
    // result of the other branch.
    if (display_lost_ && window.position) {
        // Asking for the position is a round trip to a display that is gone:
        // the last one it reported stands. Everything else below is GTK's
        // own record of what the display last said.
        std::tie(geometry.x, geometry.y) = *window.position;
    } else {
        int x = 0, y = 0;
        gtk_window_get_position(gtk_window, &x, &y);
        geometry.x = x * scale;
        geometry.y = y * scale;
    }
    GtkWidget* view = GTK_WIDGET(window.view.get());
    // Before it is realized the view has no real allocation, so the recorded logical size stands
    // in: 800 × 600 at scale 2 reports 1600 × 1200.
    if (gtk_widget_get_realized(view)) {
        geometry.width = static_cast<uint32_t>(gtk_widget_get_allocated_width(view) * scale);
        geometry.height = static_cast<uint32_t>(gtk_widget_get_allocated_height(view) * scale);
    } else {
        geometry.width = static_cast<uint32_t>(window.inner_size.width * scale);
        geometry.height = static_cast<uint32_t>(window.inner_size.height * scale);
    }
    geometry.scale_factor = scale;
    geometry.maximized = window.state & GDK_WINDOW_STATE_MAXIMIZED;
    // Independent of `visible`: a minimized window still counts as visible to GTK.
    geometry.minimized = window.state & GDK_WINDOW_STATE_ICONIFIED;
    geometry.fullscreen = window.state & GDK_WINDOW_STATE_FULLSCREEN;
    geometry.visible = gtk_widget_get_visible(GTK_WIDGET(gtk_window));
    geometry.decorated = gtk_window_get_decorated(gtk_window);
    geometry.focused = gtk_window_is_active(gtk_window);
    geometry.resizable = gtk_window_get_resizable(gtk_window);
    if (!on_desktop) return geometry;
    // The page's corner on the desktop, and the frame around the window.
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(gtk_window));
    int view_x = 0, view_y = 0;
    if (gtk_widget_get_realized(view))
        gtk_widget_translate_coordinates(view, GTK_WIDGET(gtk_window), 0, 0, &view_x, &view_y);
    if (gdk_window) {
        int origin_x = 0, origin_y = 0;
        gdk_window_get_origin(gdk_window, &origin_x, &origin_y);
        // The toplevel's origin plus the view's offset in it, then scaled: origin (100, 80) and
        // offset (0, 30) at scale 2 give (200, 220).
        geometry.inner_x = (origin_x + view_x) * scale;
        geometry.inner_y = (origin_y + view_y) * scale;
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk_window, &frame);
        // Clamped before the cast, as a negative width would wrap to a huge unsigned one.
        geometry.outer_width = static_cast<uint32_t>(std::max(0, frame.width) * scale);
        geometry.outer_height = static_cast<uint32_t>(std::max(0, frame.height) * scale);
    } else {
        geometry.inner_x = geometry.x;
        geometry.inner_y = geometry.y + view_y * scale;
        geometry.outer_width = geometry.width;
        // With no GdkWindow there is no frame to measure, so the outer size is the page plus the
        // menu bar: 1200 and a bar of 30 at scale 2 make 1260.
        geometry.outer_height = geometry.height + static_cast<uint32_t>(window.menu_bar_height * scale);
    }
    return geometry;
}

Result<WindowGeometry> GtkPlatform::window_geometry(const std::string& label) const {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    return geometry_of(*window);
}

// Success means that the close was asked for, not that the window is gone.
Result<> GtkPlatform::close_window(const std::string& label) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    gtk_window_close(window->window.get());  // goes through delete-event, as a user's close: the page is asked
    return {};
}

Result<> GtkPlatform::change_window(const std::string& label,
                                    const std::function<void(NativeWindow&, const WindowParts&)>& change) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    // Runs once, before this returns, so callers' lambdas may capture by reference. The parts are
    // borrowed pointers and the menu bar's height as of now, not to be kept. `change` has no way
    // to report failure: success only says the label was found.
    change(*window, {window->window.get(), GTK_WIDGET(window->view.get()), window->menu_bar_height});
    return {};
}

Result<> GtkPlatform::set_window_decorated(const std::string& label, bool decorated) {
    return change_window(label, [&](NativeWindow&, const WindowParts& parts) { set_decorated(parts, decorated); });
}

Result<> GtkPlatform::set_window_position(const std::string& label, int32_t x, int32_t y) {
    // Physical pixels, rounded down to logical ones: at scale 2, 301 becomes 150 and -301 becomes
    // -151.
    return change_window(label, [&](NativeWindow&, const WindowParts& parts) { set_outer_position(parts, x, y); });
}

Result<> GtkPlatform::set_window_inner_size(const std::string& label, uint32_t width, uint32_t height) {
    return change_window(label, [&](NativeWindow& window, const WindowParts& parts) {
        // Records the logical size really asked of GTK, which geometry_of uses until the view is
        // realized. At scale 2 with a bar of 30, and within the size limit, 1600 × 1200 resizes
        // the window to 800 × 630 and records 800 × 600.
        window.inner_size = set_inner_size(parts, width, height);
    });
}

Result<> GtkPlatform::maximize_window(const std::string& label) {
    // A request to the window manager; geometry_of reports the outcome from window.state, not from
    // this call.
    return change_window(label, [](NativeWindow&, const WindowParts& parts) { maximize(parts); });
}

Result<> GtkPlatform::set_window_fullscreen(const std::string& label, bool fullscreen) {
    return change_window(label, [&](NativeWindow&, const WindowParts& parts) { set_fullscreen(parts, fullscreen); });
}

Result<> GtkPlatform::show_window(const std::string& label) {
    // Neither deiconifies nor activates, unlike raise_window. The host may call it from
    // on_window_created; the show in create_window then changes nothing.
    return change_window(label, [](NativeWindow&, const WindowParts& parts) { show(parts); });
}

}  // namespace kavro::platform::gtk
