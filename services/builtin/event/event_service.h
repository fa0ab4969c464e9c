// The event service: pages subscribe to named events, emit them to every
// subscriber or to one target, and receive the shell's own window events.
// Deliveries are scripts evaluated in the subscribed pages.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "bridge/call.h"
#include "bridge/service.h"
#include "platform/platform.h"
#include "support/json.h"
#include "support/result.h"

namespace kavro::services {

// Which emissions a subscription wants, or whom an emission is aimed at.
struct EventTarget {
    enum class Kind { any, any_label, app, window, webview, webview_window };
    Kind kind = Kind::any;
    std::string label;  // any_label, window, webview, webview_window

    Json to_json() const;
    // The error is the reader's detail text (unknown kind, missing label).
    static Result<EventTarget> from_json(const Json& value);
    bool operator==(const EventTarget&) const = default;
};

// The shell's events that no window event raises: a link into the
// application that a page of the main window subscribed to handle itself
// (payload { "url": the link's text }), sent instead of the navigation.
inline constexpr std::string_view kOpenUrlEvent = "bridge://open-url";

inline constexpr std::string_view kEventNameRule =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Unicode letters and digits, "-", "/", ":" and "_"; the empty name too.
bool is_valid_event_name(std::string_view name);

// Whether an emission aimed at `emission` reaches a subscription with target
// `subscription`.
bool emission_selects(const EventTarget& emission, const EventTarget& subscription);

// The script that hands one emission to the page's delivery function.
std::string delivery_script(const std::string& event, const std::string& payload_json,
                            const std::vector<uint32_t>& ids);

class EventService : public bridge::Service {
public:
    explicit EventService(platform::Platform& platform);
    ~EventService() override;

    std::string_view name() const override { return "event"; }
    // "listen", "unlisten", "emit" and "emit_to", each run on a worker thread.
    bool handle(bridge::Call& call) override;

    // A new document in the webview's main frame: the subscriptions of the
    // earlier one are dropped, and nothing more is delivered to it.
    void on_document_committed(const std::string& label, platform::DocumentId document) override;
    // A destroyed webview's page can receive nothing more.
    void on_webview_destroyed(const std::string& label) override;

    // The shell's own emissions, called from the platform's window events.
    void on_window_created(const std::string& label) override;
    void on_window_event(const std::string& label, const platform::WindowEvent& event) override;
    // True, after emitting "bridge://close-requested", when a page of some
    // webview subscribed to it for this window ("Window" or "WebviewWindow"
    // target with its label): the close is then held back.
    bool hold_close(const std::string& label) override;

    // Emissions by the shell (any thread).
    void emit(const std::string& event, const Json& payload);
    void emit_to(const EventTarget& target, const std::string& event, const Json& payload);
    // To every subscription of `event` that the webview's current document
    // made, whatever its target; false, and nothing sent, when it made none.
    bool emit_to_webview(const std::string& webview, const std::string& event, const Json& payload);

private:
    struct State;
    std::shared_ptr<State> state_;  // shared with the worker tasks in flight
};

}  // namespace kavro::services
