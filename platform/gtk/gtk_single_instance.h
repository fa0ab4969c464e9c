// One instance of the application per session bus, the way desktop
// applications do it: the first launch owns the application identifier as a
// well-known name on the session bus and answers the
// org.freedesktop.Application interface at the path derived from it; a later
// launch finds the name taken, asks its owner to activate, and ends. Links
// of the application's scheme come the same way (Open), from whoever opens
// one: the desktop calls the running instance, or has the bus start one.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/session_bus.h"
#include "support/result.h"

namespace kavro::platform::gtk {

class SingleInstance;

// This launch asked the running instance to come forward and has nothing
// more to do.
struct ForwardedToRunningInstance {};

// No session bus (or none that lends the name): this launch runs on its own.
struct RunAlone {};

using InstanceRole = std::variant<std::unique_ptr<SingleInstance>, ForwardedToRunningInstance, RunAlone>;

// Becomes the application's instance on the session bus `bus` (none: run
// alone), or hands over to the one already there, passing `startup_id` so
// that it may take the focus. Fails when a running instance holds the name
// but does not answer.
Result<InstanceRole> claim_single_instance(SessionBus* bus, const std::string& app_identifier,
                                           const std::string& startup_id);

// The first launch: owns the name until the process ends, and answers
// activations from later launches on the event-loop thread. When the bus
// goes and comes back, it takes the name again, so that later launches still
// come to it rather than running beside it. `bus` outlives it.
class SingleInstance {
public:
    // Called with the startup-notification id of the launch that asked (may
    // be empty). Activations that come while no handler is set are answered
    // and otherwise dropped.
    using OnActivate = std::function<void(const std::string& startup_id)>;
    void set_on_activate(OnActivate on_activate) { on_activate_ = std::move(on_activate); }
    // Called with the links (URIs) of an Open, in the caller's order, and
    // the startup-notification id of the launch that asked. Opens that come
    // while no handler is set are answered and otherwise dropped.
    using OnOpen = std::function<void(std::vector<std::string> links, const std::string& startup_id)>;
    void set_on_open(OnOpen on_open) { on_open_ = std::move(on_open); }

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    friend Result<InstanceRole> claim_single_instance(SessionBus*, const std::string&, const std::string&);
    SingleInstance(SessionBus& bus, std::string name, std::string path);
    static void on_method_call(GDBusConnection*, const char* sender, const char* path, const char* interface,
                               const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                               gpointer self);
    bool register_object(GDBusConnection* connection);
    // Whenever the bus comes back: the object and the name again.
    void keep_claiming();
    void claim_again(GDBusConnection* connection);

    SessionBus& bus_;
    std::string name_;
    std::string path_;
    GObjectPtr<GDBusConnection> registered_on_;
    unsigned registration_ = 0;
    SessionBus::WatchId watch_ = 0;
    GObjectPtr<GCancellable> cancellable_;
    OnActivate on_activate_;
    OnOpen on_open_;
};

// What a call of org.freedesktop.Application asks, read from its method and
// its arguments (of the types GDBus checked against the interface), apart
// from what the instance then does. Any program on the session bus may call.
struct ApplicationCall {
    enum class Kind { activate, open, not_supported };
    Kind kind = Kind::not_supported;
    std::vector<std::string> links;  // Open: the URIs, in the caller's order
    std::string startup_id;          // the asking launch's startup-notification id, or empty
};
ApplicationCall read_application_call(std::string_view method, GVariant* parameters);

// The object path derived from an identifier, as GLib's applications derive
// it: "app.kavro.desktop" → "/app/kavro/desktop" ("-" becomes "_").
std::string object_path_for(const std::string& app_identifier);

}  // namespace kavro::platform::gtk
