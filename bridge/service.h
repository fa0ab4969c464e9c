// A native service that pages reach under "plugin:<name>|<command>".
#pragma once

#include <string>
#include <string_view>

#include "bridge/call.h"
#include "platform/platform.h"
#include "support/result.h"

namespace kavro::bridge {

class ServiceHost;  // what a service may use of the running application

class Service {
public:
    virtual ~Service() = default;

    // The service name: the prefix of its command keys.
    virtual std::string_view name() const = 0;

    // Called once, in registration order, before the event loop runs.
    virtual Result<> init(ServiceHost&) { return {}; }

    // Handles one call that passed the authorization, on the event-loop
    // thread: each service runs its command table with dispatch_command
    // (bridge/command_table.h). Returns false, without answering, when the
    // service does not know `call.command`; the bridge then answers
    // "Command <name> not found".
    virtual bool handle(bridge::Call& call) = 0;

    // Window lifecycle, on the event-loop thread, for every service in
    // registration order. `on_window_created` runs before the window is first
    // shown; close requests arrive as events of kind `close_requested`.
    virtual void on_window_created(const std::string& label) {}
    virtual void on_window_event(const std::string& label, const platform::WindowEvent& event) {}
    // Asked after a `close_requested` event went round: true holds the
    // window's close back (a page will decide). Every service is asked.
    virtual bool hold_close(const std::string& label) { return false; }

    // Web view lifecycle, on the event-loop thread. A new document in a web
    // view's main frame: what belonged to the earlier document (its
    // subscriptions, its pending data) goes. A destroyed web view, after its
    // window's `destroyed` event went round: nothing more reaches it.
    virtual void on_document_committed(const std::string& webview_label, platform::DocumentId document) {}
    virtual void on_webview_destroyed(const std::string& webview_label) {}

    // Called once when the application exits.
    virtual void on_exit() {}
};

}  // namespace kavro::bridge
