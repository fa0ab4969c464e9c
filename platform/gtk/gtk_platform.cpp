#include "platform/gtk/gtk_platform.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

#include "platform/gtk/console_tee.h"
#include "platform/gtk/exit_signals.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_dialogs.h"
#include "platform/gtk/gtk_error_page.h"
#include "platform/gtk/gtk_helpers.h"
#include "platform/gtk/gtk_launch.h"
#include "platform/gtk/gtk_links.h"
#include "platform/gtk/gtk_single_instance.h"
#include "platform/gtk/ipc_messages.h"
#include "platform/gtk/gtk_windows.h"
#include "platform/gtk/tray.h"
#include "platform/gtk/worker_pool.h"

namespace kavro::platform::gtk {

namespace {

constexpr std::size_t worker_threads = 4;
// How long the exit waits for work in flight on the workers (a write, say).
constexpr std::chrono::milliseconds exit_work_bound{3000};

// ------------------------------------------------------------ main thread --

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// Raises and activates a window. On X11 with a real server timestamp, so
// that the window manager's focus-stealing prevention lets the request
// through.
void bring_to_front(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk_window && GDK_IS_X11_WINDOW(gdk_window))
        gtk_window_present_with_time(window, gdk_x11_get_server_time(gdk_window));
    else
        gtk_window_present(window);
}

// ---------------------------------------------------------- scheme requests --

SchemeRequest read_scheme_request(WebKitURISchemeRequest* request) {
    SchemeRequest out;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    out.method = method ? method : "GET";
    out.uri = webkit_uri_scheme_request_get_uri(request);
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, headers);
        const char *name, *value;
        while (soup_message_headers_iter_next(&iter, &name, &value)) out.headers.emplace_back(name, value);
    }
    if (auto body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request))) {
        char buffer[65536];
        for (;;) {
            gssize n = g_input_stream_read(body.get(), buffer, sizeof buffer, nullptr, nullptr);
            if (n <= 0) break;
            out.body.append(buffer, static_cast<size_t>(n));
        }
    }
    return out;
}

// Completes `request` with `response`; the body is handed over, not copied.
void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse response) {
    auto* body = new std::string(std::move(response.body));
    GBytesPtr bytes(g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); },
                                               body));
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto reply = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (!response.content_type.empty()) {
        webkit_uri_scheme_response_set_content_type(reply.get(), response.content_type.c_str());
        soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
    }
    for (const auto& [name, value] : response.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

// One "ipc" request waiting for its answer. The responder may run on any
// thread, once; whoever drops the last copy of an unanswered responder only
// releases the request, on the event-loop thread (the page keeps waiting).
class PendingSchemeRequest {
public:
    explicit PendingSchemeRequest(WebKitURISchemeRequest* request)
        : request_(GObjectPtr<WebKitURISchemeRequest>::add_ref(request)) {}
    ~PendingSchemeRequest() {
        if (on_main_thread()) return;  // `request_` goes with us
        post_task([request = std::move(request_)] {});
    }
    PendingSchemeRequest(const PendingSchemeRequest&) = delete;
    PendingSchemeRequest& operator=(const PendingSchemeRequest&) = delete;

    void answer(SchemeResponse response) {
        if (answered_.exchange(true)) return;
        auto request = std::move(request_);
        if (on_main_thread()) {
            finish_scheme_request(request.get(), std::move(response));
            return;
        }
        post_task([request = std::move(request), response = std::move(response)]() mutable {
            finish_scheme_request(request.get(), std::move(response));
        });
    }

private:
    std::atomic<bool> answered_{false};
    GObjectPtr<WebKitURISchemeRequest> request_;
};

// ------------------------------------------------------------------ menus --

struct EditingCommand {
    StandardAction action;
    const char* command;
};
constexpr EditingCommand editing_commands[] = {
    {StandardAction::undo, WEBKIT_EDITING_COMMAND_UNDO},
    {StandardAction::redo, WEBKIT_EDITING_COMMAND_REDO},
    {StandardAction::cut, WEBKIT_EDITING_COMMAND_CUT},
    {StandardAction::copy, WEBKIT_EDITING_COMMAND_COPY},
    {StandardAction::paste, WEBKIT_EDITING_COMMAND_PASTE},
    {StandardAction::select_all, WEBKIT_EDITING_COMMAND_SELECT_ALL},
};

GdkPixbuf* pixbuf_from_rgba(const RgbaPixels& image) {
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4)
        return nullptr;
    GBytesPtr bytes(g_bytes_new_static(image.rgba.data(), image.rgba.size()));
    return gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                     static_cast<int>(image.width), static_cast<int>(image.height),
                                     static_cast<int>(image.width * 4));
}

}  // namespace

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

struct NativeWindow {
    GtkPlatform* owner = nullptr;
    std::string label;
    Size inner_size;
    int menu_bar_height = 0;  // logical pixels above the web view
    GObjectPtr<GtkWindow> window;  // adds a reference: the pointer stays valid until we let go
    GObjectPtr<WebKitWebView> view;
    GObjectPtr<WebKitUserContentManager> content;
    GObjectPtr<GSimpleActionGroup> actions;
    // What the host last heard, to report real changes only.
    std::optional<std::pair<uint32_t, uint32_t>> size;
    std::optional<std::pair<int32_t, int32_t>> position;
    bool active = false;
    GdkWindowState state = GdkWindowState(0);
    FileDrag drag;
    std::unique_ptr<PageRecovery> recovery;  // goes before the view
    DocumentId document = 0;  // the main frame's committed document
};

class GtkPlatform final : public Platform {
public:
    explicit GtkPlatform(const Options& options);
    ~GtkPlatform() override;

    Result<> init(const Options& options);

    int run(PlatformHost& host, std::function<void()> on_ready) override;
    void request_exit(int status) override;
    void post_to_main(std::function<void()> task) override { post_task(std::move(task)); }
    void post_to_worker(std::function<void()> task) override { workers_.post(std::move(task)); }

    Result<> set_application_menu(const Menu& menu) override;
    Result<> create_tray(const TraySpec& spec) override;

    Result<> create_window(const WindowSpec& spec) override;
    bool has_window(const std::string& label) const override { return windows_.contains(label); }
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
    std::vector<Monitor> monitors() const override { return connected_monitors(); }
    void evaluate_script(const std::string& webview_label, std::string script) override;
    void evaluate_in_document(const std::string& webview_label, DocumentId document, std::string script) override;
    std::string os_name() const override { return "linux"; }
    void show_message_box(const MessageBoxSpec& spec, MessageBoxDone done) override {
        gtk::show_message_box(parent_window(spec.parent), spec, std::move(done));
    }
    void show_file_picker(const FilePickerSpec& spec, FilePickerDone done) override {
        gtk::show_file_picker(parent_window(spec.parent), spec, std::move(done));
    }
    Result<> start_detached(const std::vector<std::string>& argv) override { return start_detached_program(argv); }
    Result<> load_url(const std::string& label, const std::string& url) override;
    Result<> raise_window(const std::string& label, const std::string& startup_id) override;

    // Answers later launches of the application from now on: each brings
    // the main window forward, or opens it again where the user closed it
    // while other windows stayed open, as the configured window it is.
    void keep_single_instance(std::unique_ptr<SingleInstance> instance);

private:
    GtkWindow* parent_window(const std::string& label) const {
        NativeWindow* window = find(label);
        return window ? window->window.get() : nullptr;
    }

    // Posted work checks this before touching the platform, which may be gone.
    struct Liveness {
        GtkPlatform* platform;
    };

    NativeWindow* find(const std::string& label) const;
    // Shows the window, un-minimized, in front and active; `startup_id` is
    // the id of the launch that asked, if any.
    void present(NativeWindow& window, const std::string& startup_id);
    // Runs `change` on the window's parts (gtk_windows.h), or fails with
    // "window not found".
    Result<> change_window(const std::string& label, const std::function<void(NativeWindow&, const WindowParts&)>& change);
    NativeWindow* active_window() const;
    // The view of an open window whose page is on the origin of `url`, or none.
    WebKitWebView* view_on_origin_of(const std::string& url) const;
    WindowGeometry geometry_of(const NativeWindow& window) const;
    void send(NativeWindow& window, WindowEventKind kind);
    void send(NativeWindow& window, WindowEvent event);
    void perform(StandardAction action, NativeWindow* window);
    void connect_window_signals(NativeWindow& window);
    void forget_window(NativeWindow& window);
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
    GObjectPtr<GdkPixbuf> window_icon_;
    GObjectPtr<GMenu> menu_model_;
    ErrorPages error_pages_;  // outlives the windows' watches
    std::map<std::string, std::unique_ptr<NativeWindow>> windows_;
    TrayIconPixmaps tray_icons_;  // outlives the entries that share them
    std::vector<std::unique_ptr<TrayEntry>> trays_;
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
    LinkInbox links_;                     // opened once on_ready has run
};

GtkPlatform::GtkPlatform(const Options& options)
    : product_name_(options.product_name),
      version_text_(options.version_text),
      liveness_(std::make_shared<Liveness>(Liveness{this})),
      error_pages_(options.product_name, options.page_load_timeout),
      main_window_(options.main_window) {}

Result<> GtkPlatform::init(const Options& options) {
    g_set_application_name(options.product_name.c_str());
    window_icon_ = GObjectPtr<GdkPixbuf>::adopt(pixbuf_from_rgba(options.window_icon));

    // One web context for every web view, set up as the default one, except
    // that a page navigating to another site moves to a web process of its
    // own: windows of the web application share a process (related views),
    // which no other site may join.
    web_context_ = GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "process-swap-on-cross-site-navigation-enabled", TRUE, nullptr)));
    WebKitWebContext* web = web_context_.get();
    auto* route = new std::weak_ptr<Liveness>(liveness_);
    auto free_route = [](gpointer data) { delete static_cast<std::weak_ptr<Liveness>*>(data); };
    webkit_web_context_register_uri_scheme(web, "ipc", on_scheme_ipc, route, free_route);
    webkit_web_context_register_uri_scheme(web, "bridge", on_scheme_bridge,
                                           new std::weak_ptr<Liveness>(liveness_), free_route);
    // Secure, so that https pages may fetch them; answers carry their own
    // Access-Control-Allow-Origin.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    for (const char* scheme : {"ipc", "bridge"}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }

    // Tests only: trust one certificate for the base URL's host. Nothing else
    // about TLS is relaxed.
    if (!options.test_trusted_certificate.empty()) {
        GErrorPtr error;
        auto certificate = GObjectPtr<GTlsCertificate>::adopt(
            g_tls_certificate_new_from_file(options.test_trusted_certificate.c_str(), error.out()));
        if (!certificate)
            return fail("cannot read the trusted test certificate " + options.test_trusted_certificate +
                        ": " + error->message);
        GOwned<GUri, g_uri_unref> base(g_uri_parse(options.base_url.c_str(), G_URI_FLAGS_NONE, nullptr));
        if (!base || !g_uri_get_host(base.get()))
            return fail("the base URL " + options.base_url + " names no host to trust the test certificate for");
        webkit_web_context_allow_tls_certificate_for_host(web, certificate.get(), g_uri_get_host(base.get()));
    }

    web_settings_ = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    // A page kept in the back-forward cache would come back with the state
    // of a document the shell has let go of (its subscriptions, pending
    // answers): going back loads the page afresh instead.
    webkit_settings_set_enable_page_cache(web_settings_.get(), FALSE);
    if (options.console_to_stdout)
        webkit_settings_set_enable_write_console_messages_to_stdout(web_settings_.get(), TRUE);

    GtkSettings* settings = gtk_settings_get_default();
    theme_ = theme_name(settings);
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme_setting), this);
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_theme_setting), this);
    return {};
}

GtkPlatform::~GtkPlatform() {
    liveness_->platform = nullptr;
    host_ = nullptr;
    if (GtkSettings* settings = gtk_settings_get_default())
        g_signal_handlers_disconnect_by_data(settings, this);
    auto windows = std::move(windows_);
    for (auto& [label, window] : windows) {
        forget_window(*window);
        gtk_widget_destroy(GTK_WIDGET(window->window.get()));
    }
    trays_.clear();
}

// ------------------------------------------------------------------- loop --

int GtkPlatform::run(PlatformHost& host, std::function<void()> on_ready) {
    if (exit_status_) return *exit_status_;  // exit was asked for before the loop
    host_ = &host;
    loop_ = Loop::running;
    ExitSignals session_end([this] { request_exit(0); });
    post_task([weak = std::weak_ptr<Liveness>(liveness_), on_ready = std::move(on_ready)] {
        auto alive = weak.lock();
        if (alive && alive->platform && !alive->platform->exit_status_ && on_ready) on_ready();
        if (alive && alive->platform) alive->platform->started_ = true;
        if (alive && alive->platform) alive->platform->links_.open([platform = alive->platform](auto& links, auto& id) {
            if (platform->host_) platform->host_->on_open_links(links, id);
        });
    });
    gtk_main();
    loop_ = Loop::ended;
    host_ = nullptr;
    workers_.wait_idle(exit_work_bound);
    drain_console_tee();
    return exit_status_.value_or(0);
}

void GtkPlatform::request_exit(int status) {
    switch (loop_) {
    case Loop::not_started:
        if (!exit_status_) exit_status_ = status;
        return;
    case Loop::running:
        if (!exit_status_) exit_status_ = status;
        gtk_main_quit();
        return;
    case Loop::ended:
        // Nothing is left to return the status through: end here.
        drain_console_tee();
        std::exit(status);
    }
}

// ------------------------------------------------------------------ menus --

Result<> GtkPlatform::set_application_menu(const Menu& menu) {
    menu_model_ = GObjectPtr<GMenu>::adopt(build_menu_model(menu.entries));
    return {};
}

Result<> GtkPlatform::create_tray(const TraySpec& spec) {
    auto entry = TrayEntry::create(spec, ++tray_count_, tray_icons_,
                                   [weak = std::weak_ptr<Liveness>(liveness_)](StandardAction action) {
                                       auto alive = weak.lock();
                                       if (alive && alive->platform)
                                           alive->platform->perform(action, alive->platform->active_window());
                                   });
    if (!entry) return fail(entry.error());
    trays_.push_back(std::move(*entry));
    return {};
}

void GtkPlatform::perform(StandardAction action, NativeWindow* window) {
    switch (action) {
    case StandardAction::about:
        gtk_show_about_dialog(window ? window->window.get() : nullptr, "program-name", product_name_.c_str(),
                              "version", version_text_.c_str(), "logo", window_icon_.get(), nullptr);
        return;
    case StandardAction::quit:
        request_exit(0);
        return;
    case StandardAction::services:
    case StandardAction::hide:
    case StandardAction::hide_others:
        return;
    default:
        break;
    }
    if (!window) return;
    GtkWindow* gtk_window = window->window.get();
    switch (action) {
    case StandardAction::close_window:
        gtk_window_close(gtk_window);
        return;
    case StandardAction::toggle_fullscreen:
        if (window->state & GDK_WINDOW_STATE_FULLSCREEN)
            gtk_window_unfullscreen(gtk_window);
        else
            gtk_window_fullscreen(gtk_window);
        return;
    case StandardAction::minimize:
        gtk_window_iconify(gtk_window);
        return;
    case StandardAction::maximize:
        if (gtk_window_is_maximized(gtk_window))
            gtk_window_unmaximize(gtk_window);
        else
            gtk_window_maximize(gtk_window);
        return;
    default:
        for (const auto& row : editing_commands)
            if (row.action == action) webkit_web_view_execute_editing_command(window->view.get(), row.command);
        return;
    }
}

// ---------------------------------------------------------------- windows --

NativeWindow* GtkPlatform::find(const std::string& label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

NativeWindow* GtkPlatform::active_window() const {
    for (const auto& [label, window] : windows_)
        if (gtk_window_is_active(window->window.get())) return window.get();
    return nullptr;
}

std::vector<std::string> GtkPlatform::window_labels() const {
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows_) labels.push_back(label);
    return labels;
}

WebKitWebView* GtkPlatform::view_on_origin_of(const std::string& url) const {
    for (const auto& [label, window] : windows_)
        if (same_origin(webkit_web_view_get_uri(window->view.get()), url.c_str())) return window->view.get();
    return nullptr;
}

Result<> GtkPlatform::create_window(const WindowSpec& spec) {
    if (windows_.contains(spec.label)) return fail("a window with label `" + spec.label + "` already exists");
    if (!host_) return fail("windows can only be created while the event loop runs");

    auto owned = std::make_unique<NativeWindow>();
    NativeWindow& window = *owned;
    window.owner = this;
    window.label = spec.label;
    window.inner_size = spec.inner_size;

    window.content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    for (const std::string& source : host_->init_scripts(spec.label, spec.label)) {
        WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                          nullptr, nullptr);
        webkit_user_content_manager_add_script(window.content.get(), script);
        webkit_user_script_unref(script);
    }

    // A window on the origin of one already open shares its web process (a
    // related view): an extra window of the web application then costs a
    // page, not a whole engine. Scripts, message handler and label stay the
    // view's own; a crash of the shared process reaches every view in it.
    // (A related view takes its web context from the other view; naming
    // both is an error.)
    WebKitWebView* related = view_on_origin_of(spec.url);
    window.view = GObjectPtr<WebKitWebView>::add_ref(WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, related ? "related-view" : "web-context",
        related ? static_cast<gpointer>(related) : static_cast<gpointer>(web_context_.get()),
        "user-content-manager", window.content.get(), "settings", web_settings_.get(), nullptr)));
    // The label travels with the view, for scheme requests that arrive late.
    g_object_set_data_full(G_OBJECT(window.view.get()), "kavro-label", g_strdup(spec.label.c_str()), g_free);
    window.recovery = error_pages_.watch(window.view.get());

    window.window = GObjectPtr<GtkWindow>::add_ref(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    GtkWindow* gtk_window = window.window.get();
    gtk_window_set_title(gtk_window, spec.title.c_str());
    gtk_window_set_role(gtk_window, spec.label.c_str());
    // A group of its own, so that a dialog is modal for this window only.
    gtk_window_group_add_window(GObjectPtr<GtkWindowGroup>::adopt(gtk_window_group_new()).get(), gtk_window);
    if (window_icon_) gtk_window_set_icon(gtk_window, window_icon_.get());
    if (spec.centered) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    int& menu_bar_height = window.menu_bar_height;
    if (menu_model_) {
        window.actions = GObjectPtr<GSimpleActionGroup>::adopt(g_simple_action_group_new());
        for (const auto& row : standard_actions()) {
            GSimpleAction* action = g_simple_action_new(row.name, nullptr);
            g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction* action, GVariant*, gpointer data) {
                                 auto* window = static_cast<NativeWindow*>(data);
                                 const char* name = g_action_get_name(G_ACTION(action));
                                 for (const auto& entry : standard_actions())
                                     if (std::string_view(entry.name) == name)
                                         window->owner->perform(entry.action, window);
                             }),
                             &window);
            g_action_map_add_action(G_ACTION_MAP(window.actions.get()), G_ACTION(action));
            g_object_unref(action);
        }
        gtk_widget_insert_action_group(GTK_WIDGET(gtk_window), "app", G_ACTION_GROUP(window.actions.get()));
        GtkWidget* menu_bar = gtk_menu_bar_new_from_model(G_MENU_MODEL(menu_model_.get()));
        gtk_box_pack_start(GTK_BOX(box), menu_bar, FALSE, FALSE, 0);
        gtk_widget_show_all(menu_bar);  // a hidden widget measures 0
        gtk_widget_get_preferred_height(menu_bar, nullptr, &menu_bar_height);
    }
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(window.view.get()), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(gtk_window), box);

    // The inner size is the web view's; the menu bar comes on top of it.
    gtk_window_set_default_size(gtk_window, static_cast<int>(spec.inner_size.width),
                                static_cast<int>(spec.inner_size.height) + menu_bar_height);
    if (spec.min_inner_size) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(spec.min_inner_size->width);
        hints.min_height = static_cast<int>(spec.min_inner_size->height) + menu_bar_height;
        gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }

    windows_.emplace(spec.label, std::move(owned));
    connect_window_signals(window);
    gtk_widget_show_all(box);
    // The host may place the window (and show it) before it first appears.
    host_->on_window_created(spec.label);
    if (find(spec.label) != &window) return {};  // closed by the host meanwhile
    gtk_widget_show(GTK_WIDGET(gtk_window));
    gtk_widget_grab_focus(GTK_WIDGET(window.view.get()));
    webkit_web_view_load_uri(window.view.get(), spec.url.c_str());
    return {};
}

void GtkPlatform::connect_window_signals(NativeWindow& window) {
    GtkWidget* gtk_window = GTK_WIDGET(window.window.get());
    GtkWidget* view = GTK_WIDGET(window.view.get());
    g_signal_connect(window.content.get(), "script-message-received::ipc", G_CALLBACK(on_script_message), &window);
    install_ipc_message_handler(window.content.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &window);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
    g_signal_connect(view, "size-allocate", G_CALLBACK(on_view_size_allocate), &window);
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), &window);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), &window);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), &window);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &window);
    g_signal_connect(gtk_window, "configure-event", G_CALLBACK(on_configure), &window);
    g_signal_connect(gtk_window, "window-state-event", G_CALLBACK(on_window_state), &window);
    g_signal_connect(gtk_window, "notify::is-active", G_CALLBACK(on_active_changed), &window);
    g_signal_connect(gtk_window, "notify::scale-factor", G_CALLBACK(on_scale_changed), &window);
    g_signal_connect(gtk_window, "delete-event", G_CALLBACK(on_delete), &window);
    g_signal_connect(gtk_window, "destroy", G_CALLBACK(on_destroy), &window);
}

// Cuts every tie between the widgets and the record, before the record goes.
void GtkPlatform::forget_window(NativeWindow& window) {
    window.recovery.reset();
    g_signal_handlers_disconnect_by_data(window.window.get(), &window);
    g_signal_handlers_disconnect_by_data(window.view.get(), &window);
    g_signal_handlers_disconnect_by_data(window.content.get(), &window);
    if (window.actions) {
        gchar** names = g_action_group_list_actions(G_ACTION_GROUP(window.actions.get()));
        for (gchar** name = names; *name; ++name)
            g_signal_handlers_disconnect_by_data(
                g_action_map_lookup_action(G_ACTION_MAP(window.actions.get()), *name), &window);
        g_strfreev(names);
    }
    uninstall_ipc_message_handler(window.content.get());
}

Result<> GtkPlatform::focus_window(const std::string& label) {
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    GtkWindow* gtk_window = window->window.get();
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(gtk_window));
    if (!gtk_widget_get_visible(GTK_WIDGET(gtk_window)) || !gdk_window ||
        (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED))
        return {};
    bring_to_front(gtk_window);
    return {};
}

void GtkPlatform::present(NativeWindow& window, const std::string& startup_id) {
    GtkWindow* gtk_window = window.window.get();
    gtk_widget_show(GTK_WIDGET(gtk_window));
    gtk_window_deiconify(gtk_window);
    // The id of the launch that asked carries the time of the user's action,
    // and ends that launch's startup notification.
    if (!startup_id.empty()) gtk_window_set_startup_id(gtk_window, startup_id.c_str());
    bring_to_front(gtk_window);
}

void GtkPlatform::keep_single_instance(std::unique_ptr<SingleInstance> instance) {
    single_instance_ = std::move(instance);
    single_instance_->set_on_activate([this](const std::string& startup_id) {
        // Until the main window is up the launch in progress shows it anyway.
        if (!started_ || !host_) return;
        if (NativeWindow* main = find(main_window_.label))
            present(*main, startup_id);
        else
            (void)create_window(main_window_);
    });
    single_instance_->set_on_open([this](std::vector<std::string> links, const std::string& startup_id) {
        links_.receive(std::move(links), startup_id);
    });
}

Result<> GtkPlatform::load_url(const std::string& label, const std::string& url) {
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    webkit_web_view_load_uri(window->view.get(), url.c_str());
    return {};
}

Result<> GtkPlatform::raise_window(const std::string& label, const std::string& startup_id) {
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    present(*window, startup_id);
    return {};
}

WindowGeometry GtkPlatform::geometry_of(const NativeWindow& window) const {
    GtkWindow* gtk_window = window.window.get();
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(gtk_window));
    WindowGeometry geometry;
    int x = 0, y = 0;
    gtk_window_get_position(gtk_window, &x, &y);
    geometry.x = x * scale;
    geometry.y = y * scale;
    GtkWidget* view = GTK_WIDGET(window.view.get());
    if (gtk_widget_get_realized(view)) {
        geometry.width = static_cast<uint32_t>(gtk_widget_get_allocated_width(view) * scale);
        geometry.height = static_cast<uint32_t>(gtk_widget_get_allocated_height(view) * scale);
    } else {
        geometry.width = static_cast<uint32_t>(window.inner_size.width * scale);
        geometry.height = static_cast<uint32_t>(window.inner_size.height * scale);
    }
    geometry.scale_factor = scale;
    geometry.maximized = window.state & GDK_WINDOW_STATE_MAXIMIZED;
    geometry.minimized = window.state & GDK_WINDOW_STATE_ICONIFIED;
    geometry.fullscreen = window.state & GDK_WINDOW_STATE_FULLSCREEN;
    geometry.visible = gtk_widget_get_visible(GTK_WIDGET(gtk_window));
    geometry.decorated = gtk_window_get_decorated(gtk_window);
    geometry.focused = gtk_window_is_active(gtk_window);
    geometry.resizable = gtk_window_get_resizable(gtk_window);
    return geometry;
}

Result<WindowGeometry> GtkPlatform::window_geometry(const std::string& label) const {
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    return geometry_of(*window);
}

Result<> GtkPlatform::close_window(const std::string& label) {
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    gtk_window_close(window->window.get());  // goes through delete-event, as a user's close
    return {};
}

Result<> GtkPlatform::change_window(const std::string& label,
                                    const std::function<void(NativeWindow&, const WindowParts&)>& change) {
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    change(*window, {window->window.get(), GTK_WIDGET(window->view.get()), window->menu_bar_height});
    return {};
}

Result<> GtkPlatform::set_window_decorated(const std::string& label, bool decorated) {
    return change_window(label, [&](NativeWindow&, const WindowParts& parts) { set_decorated(parts, decorated); });
}

Result<> GtkPlatform::set_window_position(const std::string& label, int32_t x, int32_t y) {
    return change_window(label, [&](NativeWindow&, const WindowParts& parts) { set_outer_position(parts, x, y); });
}

Result<> GtkPlatform::set_window_inner_size(const std::string& label, uint32_t width, uint32_t height) {
    return change_window(label, [&](NativeWindow& window, const WindowParts& parts) {
        window.inner_size = set_inner_size(parts, width, height);
    });
}

Result<> GtkPlatform::maximize_window(const std::string& label) {
    return change_window(label, [](NativeWindow&, const WindowParts& parts) { maximize(parts); });
}

Result<> GtkPlatform::set_window_fullscreen(const std::string& label, bool fullscreen) {
    return change_window(label, [&](NativeWindow&, const WindowParts& parts) { set_fullscreen(parts, fullscreen); });
}

Result<> GtkPlatform::show_window(const std::string& label) {
    return change_window(label, [](NativeWindow&, const WindowParts& parts) { show(parts); });
}

void GtkPlatform::evaluate_script(const std::string& webview_label, std::string script) {
    evaluate(webview_label, std::nullopt, std::move(script));
}

void GtkPlatform::evaluate_in_document(const std::string& webview_label, DocumentId document, std::string script) {
    evaluate(webview_label, document, std::move(script));
}

void GtkPlatform::evaluate(const std::string& webview_label, std::optional<DocumentId> document, std::string script) {
    auto evaluate = [](GtkPlatform& platform, const std::string& label, std::optional<DocumentId> document,
                       const std::string& script) {
        NativeWindow* window = platform.find(label);
        // Checked where documents change, on the event-loop thread.
        if (!window || (document && window->document != *document)) return;
        webkit_web_view_evaluate_javascript(
            window->view.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
            [](GObject* view, GAsyncResult* result, gpointer) {
                // Fire and forget: the value and any error are dropped.
                GErrorPtr error;
                auto value = GObjectPtr<JSCValue>::adopt(
                    webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
            },
            nullptr);
    };
    // On the event-loop thread the script goes at once (evaluation itself is
    // asynchronous); answers to posted messages save a turn of the loop.
    if (on_main_thread()) return evaluate(*this, webview_label, document, script);
    post_task([weak = std::weak_ptr<Liveness>(liveness_), label = webview_label, document, script = std::move(script),
               evaluate] {
        auto alive = weak.lock();
        if (alive && alive->platform) evaluate(*alive->platform, label, document, script);
    });
}

// ---------------------------------------------------------------- events --

void GtkPlatform::send(NativeWindow& window, WindowEventKind kind) {
    WindowEvent event;
    event.kind = kind;
    send(window, std::move(event));
}

void GtkPlatform::send(NativeWindow& window, WindowEvent event) {
    if (!host_) return;
    event.geometry = geometry_of(window);
    host_->on_window_event(window.label, event);
}

void GtkPlatform::on_view_size_allocate(GtkWidget* view, GdkRectangle* allocation, gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    const int scale = gtk_widget_get_scale_factor(view);
    std::pair<uint32_t, uint32_t> size{static_cast<uint32_t>(allocation->width * scale),
                                       static_cast<uint32_t>(allocation->height * scale)};
    if (window.size == size) return;
    const bool first = !window.size;
    window.size = size;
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
    return FALSE;
}

gboolean GtkPlatform::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    static_cast<NativeWindow*>(data)->state = event->new_window_state;
    return FALSE;
}

void GtkPlatform::on_active_changed(GObject* object, GParamSpec*, gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    const bool active = gtk_window_is_active(GTK_WINDOW(object));
    if (active == window.active) return;
    window.active = active;
    window.owner->send(window, active ? WindowEventKind::focused : WindowEventKind::blurred);
}

void GtkPlatform::on_scale_changed(GObject*, GParamSpec*, gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    window.owner->send(window, WindowEventKind::scale_changed);
}

gboolean GtkPlatform::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    PlatformHost* host = window.owner->host_;
    return host && host->on_close_requested(window.label) ? TRUE : FALSE;
}

void GtkPlatform::on_destroy(GtkWidget*, gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    GtkPlatform& platform = *window.owner;
    WindowEvent event;
    event.kind = WindowEventKind::destroyed;
    event.geometry = platform.geometry_of(window);
    const std::string label = window.label;
    platform.forget_window(window);
    auto owned = std::move(platform.windows_.at(label));
    platform.windows_.erase(label);
    if (platform.host_) platform.host_->on_window_event(label, event);
    if (platform.windows_.empty() && platform.loop_ == Loop::running) gtk_main_quit();
}

void GtkPlatform::on_theme_setting(GObject*, GParamSpec*, gpointer data) {
    static_cast<GtkPlatform*>(data)->theme_may_have_changed();
}

void GtkPlatform::theme_may_have_changed() {
    std::string theme = theme_name(gtk_settings_get_default());
    if (theme == theme_) return;
    theme_ = theme;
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

gboolean GtkPlatform::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A file dropped where the page does not take it would replace the page
    // with the file; the shell's windows never show local files.
    if (uri && g_str_has_prefix(uri, "file:")) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// ------------------------------------------------------------- transports --

void GtkPlatform::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    PlatformHost* host = window.owner->host_;
    if (!host) return;
    auto message = read_posted_message(result);
    if (!message) return;
    host->on_ipc_message(window.label, window.document, std::move(message->text), std::move(message->origin));
}

// The view's URI changes as soon as a navigation starts, while the old
// document still runs; only the commit replaces the document.
void GtkPlatform::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto& window = *static_cast<NativeWindow*>(data);
    window.document = ++window.owner->last_document_;
    if (PlatformHost* host = window.owner->host_) host->on_document_committed(window.label, window.document);
}

// The platform whose host answers a scheme request, or none (the request is
// then failed) once the shell is shutting down.
GtkPlatform* GtkPlatform::platform_for_scheme_request(WebKitURISchemeRequest* request, gpointer route) {
    auto alive = static_cast<std::weak_ptr<Liveness>*>(route)->lock();
    GtkPlatform* platform = alive ? alive->platform : nullptr;
    if (platform && platform->host_) return platform;
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "the shell is shutting down"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return nullptr;
}

void GtkPlatform::on_scheme_ipc(WebKitURISchemeRequest* request, gpointer route) {
    GtkPlatform* platform = platform_for_scheme_request(request, route);
    if (!platform) return;
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const char* label = view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), "kavro-label")) : nullptr;
    SchemeRequest read = read_scheme_request(request);
    if (const NativeWindow* window = label ? platform->find(label) : nullptr) read.document = window->document;
    auto pending = std::make_shared<PendingSchemeRequest>(request);
    platform->host_->on_ipc_request(label ? label : "", std::move(read),
                         [pending](SchemeResponse response) { pending->answer(std::move(response)); });
}

void GtkPlatform::on_scheme_bridge(WebKitURISchemeRequest* request, gpointer route) {
    GtkPlatform* platform = platform_for_scheme_request(request, route);
    if (!platform) return;
    finish_scheme_request(request, platform->host_->on_document_request(read_scheme_request(request)));
}

// ------------------------------------------------------------------ start --

namespace {

// The startup-notification id the launcher gave this launch, as GDK read it.
std::string startup_notification_id() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return {};
    const char* id = gdk_x11_display_get_startup_notification_id(display);
    return id ? id : "";
}

}  // namespace

Result<PlatformStart> create_platform(const Options& options) {
    // Before anything can start a web process: they inherit our stderr.
    if (options.console_to_stdout) install_console_tee();
    // Windows are named after the application, so that docks match them with
    // its desktop entry (WM_CLASS on X11, the application id on Wayland).
    g_set_prgname(options.identifier.c_str());
    // X11 first (XWayland on a Wayland desktop): GTK 3 can place windows only
    // there, which restoring their positions needs; then whatever the session
    // offers. A back end the user names in GDK_BACKEND still comes first:
    // GTK weighs it against this list itself.
    gdk_set_allowed_backends("x11,*");
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = gdk_get_display_arg_name();
        if (!display) display = g_getenv("DISPLAY");
        return fail(std::string("cannot open display: ") + (display ? display : ""));
    }
    gdk_set_program_class(options.identifier.c_str());

    auto role = claim_single_instance(options.identifier, startup_notification_id());
    if (!role) return fail(role.error());
    if (std::holds_alternative<ForwardedToRunningInstance>(*role)) return PlatformStart{HandedOver{}};

    auto platform = std::make_unique<GtkPlatform>(options);
    if (auto* instance = std::get_if<std::unique_ptr<SingleInstance>>(&*role))
        platform->keep_single_instance(std::move(*instance));
    if (auto ready = platform->init(options); !ready) return fail(ready.error());
    return PlatformStart{std::unique_ptr<Platform>(std::move(platform))};
}

}  // namespace kavro::platform::gtk
