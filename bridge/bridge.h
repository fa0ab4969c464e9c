// The shell half of the page bridge: both transports, the call dispatch and
// the channel data queue.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "bridge/authorization.h"
#include "bridge/call.h"
#include "platform/platform.h"

namespace kavro::bridge {

class Service;

// 16 bytes of the system's entropy source, Z85-encoded (20 characters).
// Throws std::system_error when the entropy source cannot be read: the shell
// must not start with a guessable key.
std::string generate_invoke_key();

// The channel-data fetch command, never subject to the authorization.
inline constexpr std::string_view kChannelFetchKey = "plugin:__BRIDGE_CHANNEL__|fetch";

class Bridge {
public:
    struct Routes {
        // The service registered under a name, or nullptr.
        std::function<Service*(std::string_view name)> find_service;
        // The application's command dispatcher; false when it does not know
        // the name.
        std::function<bool(Call&)> app_commands;
    };

    Bridge(platform::Platform& platform, std::string invoke_key, const Authorizer& authorizer,
           Routes routes);
    ~Bridge();

    const std::string& invoke_key() const { return invoke_key_; }

    // Transports (event-loop thread).
    void handle_ipc_request(const std::string& webview_label, platform::SchemeRequest request,
                            platform::SchemeResponder respond);
    void handle_ipc_message(const std::string& webview_label, platform::DocumentId document,
                            std::string text, std::string origin);

    // A webview is gone, or its main frame committed a new document: what
    // was kept for the earlier documents goes (event-loop thread).
    void on_webview_destroyed(const std::string& webview_label);
    void on_document_committed(const std::string& webview_label, platform::DocumentId document);

    // The call dispatch: the one way into authorization, services and the
    // command dispatcher.
    void dispatch(const std::string& webview_label, InvokeRequest request, AnswerSink sink);

private:
    platform::Platform& platform_;
    std::string invoke_key_;
    const Authorizer& authorizer_;
    Routes routes_;
};

}  // namespace kavro::bridge
