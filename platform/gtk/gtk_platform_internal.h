// The GTK platform's own state, shared by the files of the back end that
// implement it: start-up and the loop (gtk_platform.cpp), windows, web views,
// menus and tray entries (their folders). Only the back end includes it.
#pragma once

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/event_loop_thread.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_dialogs.h"
#include "platform/gtk/gtk_error_page.h"
#include "platform/gtk/gtk_helpers.h"
#include "platform/gtk/gtk_launch.h"
#include "platform/gtk/gtk_links.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/gtk_single_instance.h"
#include "platform/gtk/launcher_entry.h"
#include "platform/gtk/menus/menu_widgets.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/session_bus.h"
#include "platform/gtk/trays/tray_entry.h"
#include "platform/gtk/webviews/context_menu.h"
#include "platform/gtk/webviews/downloads.h"
#include "platform/gtk/webviews/permissions.h"
#include "platform/gtk/windows/pointer_barriers.h"
#include "platform/gtk/windows/window_geometry.h"
#include "platform/gtk/worker_pool.h"

namespace kavro::platform::gtk {

inline constexpr std::size_t worker_threads = 4;
// How long the exit waits for work in flight on the workers (a write, say).
inline constexpr std::chrono::milliseconds exit_work_bound{3000};

// ------------------------------------------------------------ main thread --

inline bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// Raises and activates a window. On X11 with a real server timestamp, so
// that the window manager's focus-stealing prevention lets the request
// through.
void bring_to_front(GtkWindow* window);

// ------------------------------------------------------------- the platform --

class GtkPlatform;

// Where a file drag over one web view stands.
struct FileDrag {
    GdkDragContext* context = nullptr;  // compared only, never dereferenced
    std::vector<std::string> paths;
    bool entered = false;
    bool dropped = false;
    int32_t x = 0, y = 0;  // physical pixels, relative to the window
};

// Asking a window's page whether the user may leave it: the engine runs
// its "beforeunload" handlers, which may have the user asked.
struct LeaveQuestion {
    bool asking = false;        // webkit_web_view_try_close is under way
    bool box_shown = false;     // the page asked; the user's answer decides
    std::vector<std::function<void(bool leave)>> waiting;  // told once the page or the user answered
};

struct NativeWindow {
    GtkPlatform* owner = nullptr;
    std::string label;
    Size inner_size;
    int menu_bar_height = 0;  // logical pixels above the web view
    GObjectPtr<GtkWindow> window;  // adds a reference: the pointer stays valid until we let go
    GObjectPtr<WebKitWebView> view;
    GObjectPtr<WebKitUserContentManager> content;
    // The menu bar above the view (in the window's box), once the window
    // has a menu; the accelerators of its items, on the window.
    GtkWidget* menu_bar = nullptr;
    GObjectPtr<GtkAccelGroup> accelerators;
    // A menu of the window's own, shown instead of the application menu.
    struct OwnMenu {
        Menu menu;
        MenuItemChosen on_item;
        unsigned generation = 0;  // of the handle that set it
    };
    std::optional<OwnMenu> own_menu;
    // What the host last heard, to report real changes only.
    std::optional<std::pair<uint32_t, uint32_t>> size;
    std::optional<std::pair<int32_t, int32_t>> position;
    bool active = false;
    GdkWindowState state = GdkWindowState(0);
    FileDrag drag;
    std::unique_ptr<PageRecovery> recovery;  // goes before the view
    DocumentId document = 0;  // the main frame's committed document
    // Size limits, physical pixels, and what the shell last asked of the
    // window manager where GTK keeps no record of it.
    std::optional<PixelSize> min_size, max_size;
    bool maximizable = true, minimizable = true, keep_above = false, keep_below = false, sticky = false;
    bool popup = false;       // opened for its page (webviews/popups.cpp): closes on window.close()
    LeaveQuestion leaving;    // windows/closing.cpp
    // The pointer over the window (windows/window_pointer.cpp): the shape
    // pages asked for (a CSS name; empty: the page's own), shown on the
    // page through a style sheet of the user's level; and the confinement
    // while asked for and the window is active.
    std::string cursor;
    bool cursor_visible = true;
    bool cursor_grabbed = false;
    bool ignores_cursor_events = false;
    GOwned<WebKitUserStyleSheet, webkit_user_style_sheet_unref> cursor_style;
    std::unique_ptr<PointerBarriers> confinement;
    // The window's own background while a page set one (windows/window_looks.cpp).
    GObjectPtr<GtkCssProvider> background;
};

// A popup the engine asked for, until the engine says it may be shown and
// the shell has found its page within its opener's reach
// (webviews/popups.cpp).
struct PendingPopup {
    GtkPlatform* owner = nullptr;
    unsigned id = 0;
    std::unique_ptr<NativeWindow> window;
    NewWindowRequest request;
    bool sends_data = false;  // a form's POST: its body only reaches a page the engine loads
    // Navigations of the new page, held until it is known where it goes.
    std::vector<GObjectPtr<WebKitPolicyDecision>> held;
};

class GtkPlatform final : public Platform {
public:
    // Posted work checks this before touching the platform, which may be gone.
    struct Liveness {
        GtkPlatform* platform;
    };

    explicit GtkPlatform(const Options& options);
    ~GtkPlatform() override;

    Result<> init(const Options& options);

    int run(PlatformHost& host, std::function<void()> on_ready) override;
    void request_exit(int status) override;
    void request_quit() override;  // windows/closing.cpp
    void post_to_main(std::function<void()> task) override { post_task(std::move(task)); }
    void post_to_worker(std::function<void()> task) override { workers_.post(std::move(task)); }

    Result<std::unique_ptr<MenuHandle>> set_application_menu(const Menu& menu) override;
    Result<std::unique_ptr<MenuHandle>> set_window_menu(const std::string& label, const Menu& menu,
                                                        MenuItemChosen on_item) override;
    Result<> popup_menu(const std::string& label, const Menu& menu, std::optional<MenuPosition> at,
                        MenuItemChosen on_item) override;
    Result<std::unique_ptr<TrayHandle>> create_tray(const TraySpec& spec) override;

    Result<> create_window(const WindowSpec& spec) override;
    bool has_window(const std::string& label) const override {
        KAVRO_ASSERT_EVENT_LOOP_THREAD();
        return windows_.contains(label);
    }
    std::vector<std::string> window_labels() const override;
    Result<> focus_window(const std::string& label) override;
    Result<WindowGeometry> window_geometry(const std::string& label) const override;
    Result<> close_window(const std::string& label) override;
    Result<> set_window_decorated(const std::string& label, bool decorated) override;
    Result<> set_window_position(const std::string& label, int32_t x, int32_t y) override;
    Result<> set_window_inner_size(const std::string& label, uint32_t width, uint32_t height) override;
    Result<> maximize_window(const std::string& label) override;
    Result<> set_window_fullscreen(const std::string& label, bool fullscreen) override;
    Result<> show_window(const std::string& label) override;
    std::vector<Monitor> monitors() const override {
        KAVRO_ASSERT_EVENT_LOOP_THREAD();
        return connected_monitors();
    }
    // windows/window_controls.cpp
    Result<std::string> window_title(const std::string& label) const override;
    Result<> set_window_title(const std::string& label, const std::string& title) override;
    Result<bool> window_flag(const std::string& label, WindowFlag flag) const override;
    Result<> set_window_flag(const std::string& label, WindowFlag flag, bool on) override;
    Result<> apply_window_action(const std::string& label, WindowAction action) override;
    Result<> set_window_min_size(const std::string& label, std::optional<PixelSize> size) override;
    Result<> set_window_max_size(const std::string& label, std::optional<PixelSize> size) override;
    std::optional<PixelPoint> cursor_position() const override;
    std::string theme() const override {
        KAVRO_ASSERT_EVENT_LOOP_THREAD();
        return theme_;
    }
    // windows/window_looks.cpp
    Result<> set_window_icon(const std::string& label, std::optional<RgbaImage> icon) override;
    Result<> set_window_background(const std::string& label, std::optional<Color> color) override;
    void set_theme(ThemeChoice choice) override;
    void set_launcher_progress(const LauncherProgress& progress) override;
    // windows/window_pointer.cpp
    Result<> set_window_cursor(const std::string& label, const std::string& cursor) override;
    Result<> set_cursor_position(const std::string& label, PixelPoint at) override;
    Result<> start_resize_drag(const std::string& label, WindowEdge edge) override;
    // webviews/webview_controls.cpp
    Result<> set_webview_visible(const std::string& label, bool visible) override;
    Result<> set_webview_background(const std::string& label, std::optional<Color> color) override;
    void clear_browsing_data(std::function<void(Result<>)> done) override;
    Result<PixelRect> webview_bounds(const std::string& label) const override;
    Result<> toggle_devtools(const std::string& label) override;
    Result<> set_webview_zoom(const std::string& label, double zoom) override;
    Result<> print_page(const std::string& label, std::function<void(bool printed)> done) override;
    void evaluate_script(const std::string& webview_label, std::string script) override;
    void evaluate_in_document(const std::string& webview_label, DocumentId document, std::string script) override;
    std::string os_name() const override { return "linux"; }
    void show_message_box(const MessageBoxSpec& spec, MessageBoxDone done) override {
        KAVRO_ASSERT_EVENT_LOOP_THREAD();
        gtk::show_message_box(parent_window(spec.parent), spec, std::move(done));
    }
    void show_file_picker(const FilePickerSpec& spec, FilePickerDone done) override {
        KAVRO_ASSERT_EVENT_LOOP_THREAD();
        gtk::show_file_picker(parent_window(spec.parent), spec, std::move(done));
    }
    Result<> start_detached(const std::vector<std::string>& argv) override { return start_detached_program(argv); }
    Result<> load_url(const std::string& label, const std::string& url) override;
    Result<> raise_window(const std::string& label, const std::string& startup_id) override;

    // Answers later launches of the application from now on: each brings
    // the main window forward, or opens it again where the user closed it
    // while other windows stayed open, as the configured window it is.
    void keep_session_bus(std::unique_ptr<SessionBus> bus);
    void keep_single_instance(std::unique_ptr<SingleInstance> instance);

private:
    // The handles the core holds reach their menu or entry through the
    // platform while it lives.
    friend class GtkMenuHandle;
    friend class GtkWindowMenuHandle;
    friend class GtkTrayHandle;

    GtkWindow* parent_window(const std::string& label) const {
        NativeWindow* window = find(label);
        return window ? window->window.get() : nullptr;
    }


    NativeWindow* find(const std::string& label) const;
    // The display went away: the loop ends, and the exit work runs on what
    // the windows last reported (geometry_of asks the display nothing).
    void display_lost();
    // Shows the window, un-minimized, in front and active; `startup_id` is
    // the id of the launch that asked, if any.
    void present(NativeWindow& window, const std::string& startup_id);
    // Runs `change` on the window's parts (gtk_windows.h), or fails with
    // "window not found".
    Result<> change_window(const std::string& label, const std::function<void(NativeWindow&, const WindowParts&)>& change);
    NativeWindow* active_window() const;
    // The view of an open window whose page is on the origin of `url`, or none.
    WebKitWebView* view_on_origin_of(const std::string& url) const;
    // With `on_desktop`, also the page's corner on the desktop and the
    // frame's size, which cost round trips to the X server: events leave
    // them out.
    WindowGeometry geometry_of(const NativeWindow& window, bool on_desktop = true) const;
    void send(NativeWindow& window, WindowEventKind kind);
    void send(NativeWindow& window, WindowEvent event);
    void perform(StandardAction action, NativeWindow* window);
    // What choosing an item of a menu in the window `label` does: standard
    // actions are performed on the window, items of the core's own go to
    // `on_item`, each on a turn of the loop of its own.
    std::shared_ptr<MenuActivated> menu_choices(const std::string& label, MenuItemChosen on_item);
    // Builds the window's menu bar again from its own menu or, without
    // one, the application menu (menus/menu_bar.cpp).
    void show_menu_bar(NativeWindow& window);
    void show_application_menu();  // in every window that carries it
    // The steps of create_window.
    // webviews/webview_setup.cpp; `related` (a popup's opener) shares its
    // web process, else a window on the same origin does.
    void build_webview(NativeWindow& window, const WindowSpec& spec, WebKitWebView* related = nullptr);
    void build_toplevel(NativeWindow& window, const WindowSpec& spec);
    GtkWidget* build_menu_bar(NativeWindow& window);                   // menus/menu_bar.cpp; none without a menu
    void forget_menu_bar(NativeWindow& window);
    void set_initial_size(NativeWindow& window, const WindowSpec& spec);
    // The window's size limits as geometry hints (window_controls.cpp).
    void apply_size_hints(NativeWindow& window);
    // windows/window_pointer.cpp: the pointer's shape over the window and
    // on its page; whether pointer input passes through it; and the
    // confinement, taken while asked for and the window is active and
    // shown, its barriers following the page's rectangle (called as these
    // change) and gone with the window.
    static void show_cursor(NativeWindow& window);
    static void set_passes_pointer_through(NativeWindow& window, bool through);
    Result<> confine_pointer(NativeWindow& window, bool on);
    static void update_confinement(NativeWindow& window);
    static gboolean on_pointer_left(GtkWidget*, GdkEventCrossing* event, gpointer window);
    void connect_window_signals(NativeWindow& window);
    void forget_window(NativeWindow& window);
    // windows/closing.cpp: asking pages before their windows go.
    void ask_page_to_leave(NativeWindow& window, std::function<void(bool leave)> done);
    void answer_leave_question(NativeWindow& window, bool leave);
    void destroy_soon(NativeWindow& window);
    void quit_next();
    static void on_view_close(WebKitWebView*, gpointer window);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer window);
    // webviews/popups.cpp: windows pages ask for.
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer window);
    GtkWidget* build_popup(NativeWindow& opener, const NewWindowRequest& request, const std::string& label,
                           bool sends_data);
    void popup_ready(unsigned id);
    enum class PopupOutcome { shown, unrelated, dropped };
    void settle_popup(unsigned id, PopupOutcome outcome);
    static void on_page_heading(GObject*, GParamSpec*, gpointer window);
    void theme_may_have_changed();
    // Evaluates in the webview's page; with a document, only while it is
    // still the webview's document (event-loop thread or not).
    void evaluate(const std::string& webview_label, std::optional<DocumentId> document, std::string script);

    static GtkPlatform* platform_for_scheme_request(WebKitURISchemeRequest* request, gpointer liveness);
    static void on_scheme_ipc(WebKitURISchemeRequest* request, gpointer liveness);
    static void on_scheme_bridge(WebKitURISchemeRequest* request, gpointer liveness);
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer window);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer window);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer window);
    static void on_view_size_allocate(GtkWidget*, GdkRectangle*, gpointer window);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer window);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer window);
    static void on_active_changed(GObject*, GParamSpec*, gpointer window);
    static void on_scale_changed(GObject*, GParamSpec*, gpointer window);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer window);
    static void on_destroy(GtkWidget*, gpointer window);
    static gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                   gpointer window);
    static void on_drag_data_received(GtkWidget*, GdkDragContext* context, gint x, gint y,
                                      GtkSelectionData* data, guint info, guint time, gpointer window);
    static void on_drag_leave(GtkWidget*, GdkDragContext* context, guint time, gpointer window);
    static gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                 gpointer window);
    static void on_theme_setting(GObject*, GParamSpec*, gpointer platform);

    std::string product_name_;
    std::string version_text_;
    std::shared_ptr<Liveness> liveness_;
    GObjectPtr<WebKitWebContext> web_context_;
    GObjectPtr<WebKitSettings> web_settings_;
    std::unique_ptr<SessionBus> session_bus_;       // outlives what uses the bus
    std::unique_ptr<Notifications> notifications_;  // outlives what shows notifications
    std::unique_ptr<Downloads> downloads_;
    std::unique_ptr<PagePermissions> permissions_;
    std::unique_ptr<LauncherEntry> launcher_entry_;  // the application's progress in docks
    GObjectPtr<GdkPixbuf> window_icon_;
    // The application menu while its handle lives, which every window's
    // menu bar shows (unless the window has a menu of its own), and who
    // hears its items of the core's own.
    std::optional<Menu> application_menu_;
    MenuItemChosen application_menu_items_;
    unsigned menu_generation_ = 0;         // of the latest handle; an older one changes nothing
    unsigned window_menu_generation_ = 0;  // of the latest window menu handle
    ErrorPages error_pages_;  // outlives the windows' watches
    std::map<std::string, std::unique_ptr<NativeWindow>> windows_;
    std::map<unsigned, std::unique_ptr<PendingPopup>> pending_popups_;  // by id
    unsigned popup_count_ = 0;
    // The user's Quit while it asks the windows' pages in turn.
    struct Quitting {
        std::vector<std::string> labels;  // still to ask, in order
        std::string asking;               // the window asked now
        unsigned serial = 0;
    };
    std::optional<Quitting> quitting_;
    unsigned quit_serial_ = 0;
    TrayIconPixmaps tray_icons_;  // outlives the entries that share them
    std::map<unsigned, std::unique_ptr<TrayEntry>> trays_;  // by sequence number
    unsigned tray_count_ = 0;
    WorkerPool workers_{worker_threads};
    PlatformHost* host_ = nullptr;
    enum class Loop { not_started, running, ended } loop_ = Loop::not_started;
    DocumentId last_document_ = 0;
    std::optional<int> exit_status_;
    std::string theme_;
    std::unique_ptr<SingleInstance> single_instance_;
    WindowSpec main_window_;              // the configured window, for later launches
    bool started_ = false;                // on_ready has run
    bool display_lost_ = false;           // the display is gone: nothing may wait on it
    LinkInbox links_;                     // opened once on_ready has run
};
}  // namespace kavro::platform::gtk
