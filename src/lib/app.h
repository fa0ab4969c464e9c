// The assembled application: the services in registration order, the bridge,
// the page scripts and the start-up sequence, on top of one platform.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/authorization.h"
#include "bridge/bridge.h"
#include "bridge/page_scripts.h"
#include "bridge/service.h"
#include "bridge/service_host.h"
#include "config/app_config.h"
#include "platform/platform.h"
#include "src/lib/app_handle.h"
#include "src/lib/new_windows.h"

namespace kavro {

namespace services { class EventService; }

class Application final : public platform::PlatformHost, public bridge::ServiceHost {
public:
    // Ends the process with a message on standard error and a non-zero status.
    using FatalStop = std::function<void(const std::string& message)>;

    // `documents` are the shell's own, served at bridge://localhost/;
    // `extra_services` are registered after the application's four.
    Application(platform::Platform& platform, std::shared_ptr<const config::AppContext> context,
                std::string invoke_key, FatalStop fatal_stop,
                std::span<const config::EmbeddedDocument> documents = {},
                std::vector<std::unique_ptr<bridge::Service>> extra_services = {});
    ~Application() override;

    // Registers and initialises the services, installs the menu and the
    // configured tray entry, runs the event loop; returns the exit status.
    int run();

    // The services in registration order: built-in ones first, then the
    // application's four.
    std::vector<std::string_view> service_names() const;
    bridge::Service* find_service(std::string_view name) const;

    AppHandle handle() { return {platform_, *context_}; }

    // ServiceHost
    platform::Platform& platform() override { return platform_; }
    const config::AppContext& context() const override { return *context_; }

    // PlatformHost
    std::vector<std::string> init_scripts(const std::string& window_label,
                                          const std::string& webview_label) override;
    void on_ipc_request(const std::string& webview_label, platform::SchemeRequest request,
                        platform::SchemeResponder respond) override;
    void on_ipc_message(const std::string& webview_label, platform::DocumentId document, std::string text,
                        std::string origin) override;
    void on_document_committed(const std::string& webview_label, platform::DocumentId document) override;
    platform::SchemeResponse on_document_request(const platform::SchemeRequest& request) override;
    void on_window_created(const std::string& label) override;
    void on_window_event(const std::string& label, const platform::WindowEvent& event) override;
    bool on_close_requested(const std::string& label) override;
    void on_open_links(const std::vector<std::string>& links, const std::string& startup_id) override;
    std::optional<std::string> on_new_window_requested(const platform::NewWindowRequest& request) override;
    platform::PopupPlacement place_popup(const std::string& label, const platform::PopupFrame& requested) override;
    void on_page_changed(const std::string& label, const std::string& title, const std::string& url) override;
    void confirm_leaving_page(const std::string& label, std::function<void(bool leave)> answer) override;

private:
    void on_ready();

    platform::Platform& platform_;
    std::shared_ptr<const config::AppContext> context_;
    std::span<const config::EmbeddedDocument> documents_;
    FatalStop fatal_stop_;
    std::vector<std::unique_ptr<bridge::Service>> services_;
    // The event service, one of `services_`: a link into the application
    // goes to a page that subscribed to it instead of navigating.
    services::EventService* events_ = nullptr;
    // Popups, and links that leave the page (the shell-open service hands
    // them to the system browser).
    NewWindows new_windows_;
    bridge::Authorizer authorizer_;
    bridge::Bridge bridge_;
    bridge::PageScripts page_scripts_;
    std::string document_policy_;
    // What the application put on the desktop besides the menu every window
    // carries (services::menu::ApplicationMenu holds that): the configured
    // tray entry and the menu entry of the start-up hook. Each goes from the
    // desktop with its handle.
    std::unique_ptr<platform::TrayHandle> configured_tray_;
    std::unique_ptr<platform::TrayHandle> menu_tray_;
};

// The main window the configuration declares.
platform::WindowSpec main_window_spec(const config::AppContext& context);

}  // namespace kavro
