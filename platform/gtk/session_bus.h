// The session bus as the shell's lasting roles hold it (the one-instance
// name, notifications): one connection that comes back when the bus does.
// GLib's shared connection (g_bus_get) stays closed for good once the bus has
// gone, and by default ends the process as it closes.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "support/result.h"

namespace kavro::platform::gtk {

// The session bus's address, without GLib's X11 auto-launch fallback:
// starting a bus daemon of our own would leave a process behind that nobody
// owns. Fails when the session names no bus.
Result<std::string> session_bus_address();

// Every member runs on the event-loop thread.
class SessionBus {
public:
    // Connected to the session's bus, or none when there is none to reach.
    static std::unique_ptr<SessionBus> connect();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // The connection while the bus is there; null while it is away.
    GDBusConnection* connection() const { return connection_.get(); }

    // `on_lost` runs when the connection closes (whatever was registered on
    // it went with it); `on_back` with each new connection once the bus is
    // back. The bus is tried again at once, then after 1, 2, 4 ... up to 60
    // seconds while it cannot be reached.
    using WatchId = unsigned;
    WatchId watch(std::function<void()> on_lost, std::function<void(GDBusConnection*)> on_back);
    void unwatch(WatchId id);

private:
    struct Watch {
        std::function<void()> on_lost;
        std::function<void(GDBusConnection*)> on_back;
    };
    SessionBus(std::string address, GObjectPtr<GDBusConnection> connection);
    void attach(GObjectPtr<GDBusConnection> connection);
    static void on_closed(GDBusConnection*, gboolean, GError*, gpointer self);
    void connect_again();

    std::string address_;
    GObjectPtr<GDBusConnection> connection_;
    gulong closed_handler_ = 0;
    GObjectPtr<GCancellable> cancellable_;
    guint retry_source_ = 0;
    unsigned retry_delay_s_ = 0;
    std::map<WatchId, Watch> watches_;
    WatchId last_watch_ = 0;
    // Cleared as the bus object goes, for the connection still being made.
    std::shared_ptr<SessionBus*> alive_;
};

}  // namespace kavro::platform::gtk
