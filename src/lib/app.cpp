/*
 * Owns the service list and fans platform events out to it, in registration order. The constructor
 * fills the list and wires the bridge, whose lookups come back here through two callbacks. run()
 * installs the menu and the tray entry, initialises the services and enters the event loop;
 * on_ready() then creates the main window. From there the platform calls the on_ methods, which
 * pass work to the services, the bridge or the popup handling. Once the loop returns, the services
 * get on_exit(), also in registration order.
 */
#include "src/lib/app.h"

#include "bridge/documents.h"
#include "config/csp.h"
#include "services/builtin/app/app_service.h"
#include "services/builtin/event/event_service.h"
#include "services/builtin/image/image_service.h"
#include "services/builtin/menu/application_menu.h"
#include "services/builtin/menu/menu_service.h"
#include "services/builtin/path/path_service.h"
#include "services/builtin/resources/resources_service.h"
#include "services/builtin/tray/tray_service.h"
#include "services/builtin/webview/webview_service.h"
#include "services/builtin/window/window_service.h"
#include "services/registry.h"
#include "services/shell_open/shell_open_service.h"
#include "src/lib/app_menu.h"
#include "src/lib/commands.h"
#include "src/lib/links.h"
#include "src/lib/tray.h"
#include "src/lib/unsaved_work.h"
#include "src/lib/windows.h"

namespace kavro {

platform::WindowSpec main_window_spec(const config::AppContext& context) {
    const config::MainWindow& main = context.main_window;
    // Members of WindowSpec that are not named here keep their defaults.
    return {.label = main.label, .url = main.url, .title = main.title, .inner_size = main.size,
            .min_inner_size = main.min_size, .centered = main.centered};
}

// Members initialise in the order the header declares them, so context_ must stay ahead of
// new_windows_, authorizer_ and page_scripts_, which read through it. The bridge's callbacks
// capture this and look services up at call time, which is why the bridge can be built while
// services_ is still empty. The bridge and the page scripts must receive the same invoke_key.
Application::Application(platform::Platform& platform, std::shared_ptr<const config::AppContext> context,
                         std::string invoke_key, FatalStop fatal_stop,
                         std::span<const config::EmbeddedDocument> documents,
                         std::vector<std::unique_ptr<bridge::Service>> extra_services)
    : platform_(platform),
      context_(std::move(context)),
      documents_(documents),
      fatal_stop_(std::move(fatal_stop)),
      new_windows_({platform_, *context_}),
      authorizer_(context_->acl),
      bridge_(platform_, invoke_key, authorizer_,
              {.find_service = [this](std::string_view name) { return find_service(name); },
               .app_commands = [this](bridge::Call& call) { return dispatch_app_command(handle(), call); }}),
      page_scripts_({.invoke_key = invoke_key, .os_name = platform_.os_name(),
                     .global_page_api = context_->global_page_api}),
      document_policy_(config::with_bridge_endpoint(context_->content_security_policy)) {
    // The platform's built-in services come ahead of the application's four.
    services_.push_back(std::make_unique<services::PathService>());
    auto events = std::make_unique<services::EventService>(platform_);
    // Taken before the move, which would leave events null. The service stays at the same address
    // when services_ grows, since only the owning pointers are relocated.
    events_ = events.get();
    services_.push_back(std::move(events));
    services_.push_back(std::make_unique<services::WindowService>(platform_));
    services_.push_back(std::make_unique<services::WebviewService>(platform_));
    services_.push_back(std::make_unique<services::AppService>());
    services_.push_back(std::make_unique<services::ResourcesService>());
    services_.push_back(std::make_unique<services::ImageService>());
    services_.push_back(std::make_unique<services::menu::MenuService>());
    services_.push_back(std::make_unique<services::tray::TrayService>());
    for (auto& service : services::application_services()) services_.push_back(std::move(service));
    for (auto& service : extra_services) services_.push_back(std::move(service));
    // Has to follow all registrations, or "shell" would not be found yet. The cast gives null when
    // no service has that name or the one found is of another type.
    new_windows_.use_shell_open(dynamic_cast<services::ShellOpenService*>(find_service("shell")));
}

// Members go in reverse order of declaration: the tray handles first, then the bridge and
// new_windows_, and services_ after them, so the plain pointers into the services do not outlive
// their targets.
Application::~Application() = default;

std::vector<std::string_view> Application::service_names() const {
    std::vector<std::string_view> names;
    for (const auto& service : services_) names.push_back(service->name());
    return names;
}

// The first match in registration order wins: an extra service that reuses a built-in name still
// receives events but is not reachable by that name.
bridge::Service* Application::find_service(std::string_view name) const {
    for (const auto& service : services_)
        if (service->name() == name) return service.get();
    return nullptr;
}

int Application::run() {
    const std::string building_failed = "error while running Kavro Desktop: ";
    // Needed twice, once to be shown and once to be handed to adopt() below, so the first call
    // must not move from it.
    platform::Menu standard = standard_application_menu(context_->product_name, platform_.os_name());
    auto menu = platform_.set_application_menu(standard);
    if (!menu) {
        fatal_stop_(building_failed + menu.error());
        // FatalStop is an ordinary callback and may return; this keeps start-up from going on
        // after a failure.
        return 1;
    }
    // The menu service shows a page's application menu through it, and the
    // standard one again when that page goes.
    shared<services::menu::ApplicationMenu>().adopt(std::move(*menu), std::move(standard));
    auto tray = platform_.create_tray(configured_tray_entry(*context_));
    if (!tray) {
        fatal_stop_(building_failed + tray.error());
        return 1;
    }
    configured_tray_ = std::move(*tray);
    // Runs before the event loop, so each service is initialised before on_ready() creates the
    // main window; the window-state service, for one, has its saved map loaded by then. The first
    // failure ends start-up without any on_exit() call.
    for (const auto& service : services_) {
        if (auto started = service->init(*this); !started) {
            fatal_stop_(building_failed + started.error());
            return 1;
        }
    }
    const int status = platform_.run(*this, [this] { on_ready(); });
    // on_exit() returns nothing, so it cannot change the status already taken from the loop.
    for (const auto& service : services_) service->on_exit();
    return status;
}

// The main window exists before the start-up hook runs, and a failed window creation skips the
// hook.
void Application::on_ready() {
    if (auto created = create_window(handle(), main_window_spec(*context_)); !created)
        return fatal_stop_("Failed to setup app: " + created.error());
    auto hooked = startup_hook(handle());
    if (!hooked) return fatal_stop_("Failed to setup app: " + hooked.error());
    menu_tray_ = std::move(*hooked);
}

std::vector<std::string> Application::init_scripts(const std::string& window_label,
                                                   const std::string& webview_label) {
    // The shell-open script sends external "_blank" links to "open" itself
    // only where the shell's own pages may call it; every other link goes
    // through the engine's request for a new window.
    const bool opens_links = authorizer_
                                 .authorize("plugin:shell|open", window_label, webview_label, "bridge://localhost",
                                            bridge::OriginKind::local)
                                 .has_value();
    return page_scripts_.for_webview(window_label, webview_label, opens_links);
}

void Application::on_ipc_request(const std::string& webview_label, platform::SchemeRequest request,
                                  platform::SchemeResponder respond) {
    bridge_.handle_ipc_request(webview_label, std::move(request), std::move(respond));
}

void Application::on_ipc_message(const std::string& webview_label, platform::DocumentId document,
                                 std::string text, std::string origin) {
    bridge_.handle_ipc_message(webview_label, document, std::move(text), std::move(origin));
}

void Application::on_document_committed(const std::string& webview_label, platform::DocumentId document) {
    for (const auto& service : services_) service->on_document_committed(webview_label, document);
    bridge_.on_document_committed(webview_label, document);
}

platform::SchemeResponse Application::on_document_request(const platform::SchemeRequest& request) {
    return bridge::serve_document(request, documents_, document_policy_);
}

void Application::on_window_created(const std::string& label) {
    for (const auto& service : services_) service->on_window_created(label);
}

// For a destroyed window the order is fixed: all services see the window event, then all see the
// web view's end under the same label, and the bridge comes last. Other kinds stop after the first
// loop.
void Application::on_window_event(const std::string& label, const platform::WindowEvent& event) {
    for (const auto& service : services_) service->on_window_event(label, event);
    if (event.kind != platform::WindowEventKind::destroyed) return;
    // One web view per window: the window's end is its web view's.
    for (const auto& service : services_) service->on_webview_destroyed(label);
    bridge_.on_webview_destroyed(label);
}

// Services see the close request, with geometry if the platform can supply it, before any is asked
// to hold the window. They therefore react to it even when the window then stays open. Returns
// true when at least one service holds it.
bool Application::on_close_requested(const std::string& label) {
    platform::WindowEvent close{.kind = platform::WindowEventKind::close_requested};
    if (auto geometry = platform_.window_geometry(label)) close.geometry = *geometry;
    on_window_event(label, close);
    bool held = false;
    // hold_close() stands on the left so that each service is asked; with held first, the || would
    // skip the rest after one true. Answers of true, then false, still leave held true.
    for (const auto& service : services_) held = service->hold_close(label) || held;
    return held;
}

void Application::on_open_links(const std::vector<std::string>& links, const std::string& startup_id) {
    // events_ is set in the constructor and not reset in this class, so it can be dereferenced
    // here.
    open_links(handle(), *events_, links, startup_id);
}

std::optional<std::string> Application::on_new_window_requested(const platform::NewWindowRequest& request) {
    return new_windows_.on_request(request);
}

platform::PopupPlacement Application::place_popup(const std::string&, const platform::PopupFrame& requested) {
    return new_windows_.place(requested);
}

void Application::on_page_changed(const std::string& label, const std::string& title, const std::string& url) {
    new_windows_.on_page_changed(label, title, url);
}

void Application::confirm_leaving_page(const std::string& label, std::function<void(bool leave)> answer) {
    // The qualification is required: inside the class the plain name finds this two-argument
    // member and hides the free function.
    kavro::confirm_leaving_page(platform_, label, std::move(answer));
}

}  // namespace kavro
