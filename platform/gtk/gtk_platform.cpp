#include "platform/gtk/gtk_platform_internal.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/gtk/console_tee.h"
#include "platform/gtk/display_loss.h"
#include "platform/gtk/exit_signals.h"

namespace kavro::platform::gtk {

namespace {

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

    notifications_ = std::make_unique<Notifications>(options.product_name, options.identifier, options.window_icon,
                                                     session_bus_.get());
    launcher_entry_ = std::make_unique<LauncherEntry>(options.identifier, session_bus_.get());
    downloads_ = std::make_unique<Downloads>(web, options.downloads_folder, *notifications_, session_bus_.get());
    permissions_ = std::make_unique<PagePermissions>(web, options.base_url, *notifications_, [this](const std::string& label) {
        if (NativeWindow* window = find(label)) present(*window, "");
    });
    enable_spell_checking(web);

    web_settings_ = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    // A page kept in the back-forward cache would come back with the state
    // of a document the shell has let go of (its subscriptions, pending
    // answers): going back loads the page afresh instead.
    webkit_settings_set_enable_page_cache(web_settings_.get(), FALSE);
    if (options.console_to_stdout)
        webkit_settings_set_enable_write_console_messages_to_stdout(web_settings_.get(), TRUE);

    watch_for_display_loss(gdk_display_get_default(), [weak = std::weak_ptr<Liveness>(liveness_)] {
        if (auto alive = weak.lock(); alive && alive->platform) alive->platform->display_lost();
    });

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
    // Popups still waiting for the engine: their signals carry the records.
    auto pending = std::move(pending_popups_);
    for (auto& [id, popup] : pending) {
        g_signal_handlers_disconnect_by_data(popup->window->view.get(), popup.get());
        for (auto& decision : popup->held) webkit_policy_decision_ignore(decision.get());
        popup->window->recovery.reset();
        gtk_widget_destroy(GTK_WIDGET(popup->window->window.get()));
    }
    auto windows = std::move(windows_);
    for (auto& [label, window] : windows) {
        forget_window(*window);
        gtk_widget_destroy(GTK_WIDGET(window->window.get()));
    }
    trays_.clear();
}

// ------------------------------------------------------------------- loop --

int GtkPlatform::run(PlatformHost& host, std::function<void()> on_ready) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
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
    downloads_.reset();  // downloads still running stop, and leave no partial file
    host_ = nullptr;
    workers_.wait_idle(exit_work_bound);
    drain_console_tee();
    return exit_status_.value_or(0);
}

void GtkPlatform::request_exit(int status) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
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

void GtkPlatform::display_lost() {
    display_lost_ = true;
    // Where a desktop session keeps its programs' messages.
    std::fprintf(stderr, "lost the connection to the display %s: %s ends\n",
                 gdk_display_get_name(gdk_display_get_default()), product_name_.c_str());
    std::fflush(stderr);
    switch (loop_) {
    case Loop::not_started:
        // No window was opened, so none has a state to keep.
        drain_console_tee();
        _exit(1);
    case Loop::running:
        // The exit work (the window state above all) runs once the loop is
        // left, as after Quit; the status says that the desktop went away.
        if (!exit_status_) exit_status_ = 1;
        gtk_main_quit();
        return;
    case Loop::ended:
        return;  // the exit work goes on, on what the windows last reported
    }
}

void GtkPlatform::keep_session_bus(std::unique_ptr<SessionBus> bus) { session_bus_ = std::move(bus); }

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
    // The thread that sets GTK up runs its loop.
    claim_event_loop_thread();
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

    // One connection to the session bus for the roles that keep one, which
    // comes back when the bus does.
    std::unique_ptr<SessionBus> bus = SessionBus::connect();
    auto role = claim_single_instance(bus.get(), options.identifier, startup_notification_id());
    if (!role) return fail(role.error());
    if (std::holds_alternative<ForwardedToRunningInstance>(*role)) return PlatformStart{HandedOver{}};

    auto platform = std::make_unique<GtkPlatform>(options);
    platform->keep_session_bus(std::move(bus));
    if (auto* instance = std::get_if<std::unique_ptr<SingleInstance>>(&*role))
        platform->keep_single_instance(std::move(*instance));
    if (auto ready = platform->init(options); !ready) return fail(ready.error());
    return PlatformStart{std::unique_ptr<Platform>(std::move(platform))};
}

}  // namespace kavro::platform::gtk
