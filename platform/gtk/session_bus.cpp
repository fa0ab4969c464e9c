/*
 * Holds the connection to the D-Bus session bus and replaces it when it closes. connect() makes
 * the first one; on_closed tells the watchers of the loss and starts connect_again, which tries
 * with growing delays until a connection is attached, then hands it to the watchers. Pending
 * attempts reach the object through the shared pointer cell alive_, which the destructor sets to
 * null.
 */
#include "platform/gtk/session_bus.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kavro::platform::gtk {
namespace {

// A connection made from an address is a plain peer connection by default; these flags make GIO
// authenticate as a client and register with the bus.
constexpr auto connection_flags = static_cast<GDBusConnectionFlags>(
    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
constexpr unsigned longest_retry_delay_s = 60;

}  // namespace

// A non-empty variable wins; otherwise the socket counts only if it exists. With XDG_RUNTIME_DIR
// at /tmp/r the result is unix:path=/tmp/r/bus, escaped because D-Bus addresses reserve some
// characters.
Result<std::string> session_bus_address() {
    if (const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return std::string(address);
    if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        GText socket(g_build_filename(runtime, "bus", nullptr));
        if (g_file_test(socket.get(), G_FILE_TEST_EXISTS)) {
            GText escaped(g_dbus_address_escape_value(socket.get()));
            return std::string("unix:path=") + escaped.get();
        }
    }
    return fail("no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
}

std::unique_ptr<SessionBus> SessionBus::connect() {
    // GLib finds the bus by itself for the first connection; the address is kept for connecting
    // again.
    auto address = session_bus_address();
    if (!address) return nullptr;
    // The first connection is GLib's shared one, so that whatever else in
    // the process takes it (GTK, GIO) finds it unable to end the process
    // when the bus goes.
    auto connection = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!connection) return nullptr;
    return std::unique_ptr<SessionBus>(new SessionBus(std::move(*address), std::move(connection)));
}

SessionBus::SessionBus(std::string address, GObjectPtr<GDBusConnection> connection)
    : address_(std::move(address)),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())),
      alive_(std::make_shared<SessionBus*>(this)) {
    attach(std::move(connection));
}

SessionBus::~SessionBus() {
    *alive_ = nullptr;
    // A cancelled attempt still runs its callback, which is why alive_ is cleared as well. The
    // timer and the "closed" handler hold plain pointers and have to be removed here.
    g_cancellable_cancel(cancellable_.get());
    if (retry_source_) g_source_remove(retry_source_);
    if (connection_ && closed_handler_) g_signal_handler_disconnect(connection_.get(), closed_handler_);
}

void SessionBus::attach(GObjectPtr<GDBusConnection> connection) {
    connection_ = std::move(connection);
    // GLib's shared bus connection ends the process on closing unless told otherwise.
    g_dbus_connection_set_exit_on_close(connection_.get(), FALSE);
    closed_handler_ = g_signal_connect(connection_.get(), "closed", G_CALLBACK(on_closed), this);
}

// Neither callback runs for the connection that exists now; a caller sets itself up on that one
// first, as Notifications does.
SessionBus::WatchId SessionBus::watch(std::function<void()> on_lost, std::function<void(GDBusConnection*)> on_back) {
    watches_[++last_watch_] = {std::move(on_lost), std::move(on_back)};
    return last_watch_;
}

void SessionBus::unwatch(WatchId id) { watches_.erase(id); }

// The bus went (it was restarted, or it dropped this peer): what was
// registered on the connection went with it.
void SessionBus::on_closed(GDBusConnection* connection, gboolean, GError*, gpointer data) {
    auto& self = *static_cast<SessionBus*>(data);
    // Zeroed too, so the destructor does not disconnect a handler that is gone.
    g_signal_handler_disconnect(connection, std::exchange(self.closed_handler_, 0));
    // Kept until the watchers have let go of it.
    GObjectPtr<GDBusConnection> closed = std::move(self.connection_);
    // The ids are copied and looked up one by one, since a callback may add or remove watches
    // while the loop runs.
    std::vector<WatchId> ids;
    for (const auto& [id, watch] : self.watches_) ids.push_back(id);
    for (WatchId id : ids)  // a watcher may unwatch another
        if (auto it = self.watches_.find(id); it != self.watches_.end() && it->second.on_lost) it->second.on_lost();
    // The first attempt starts at once, and a first failure then waits one second.
    self.retry_delay_s_ = 0;
    self.connect_again();
}

void SessionBus::connect_again() {
    // Each attempt gets its own heap copy of alive_, which the callback takes over and frees on
    // every path.
    g_dbus_connection_new_for_address(
        address_.c_str(), connection_flags, nullptr, cancellable_.get(),
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<SessionBus*>> alive(static_cast<std::shared_ptr<SessionBus*>*>(data));
            auto connection =
                GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_finish(result, nullptr));
            SessionBus* self = **alive;
            if (!self) return;  // gone meanwhile; the new connection goes with this scope
            if (!connection) {
                // Failures in a row wait 1, 2, 4, 8, 16 and 32 seconds, then 60, since 64 is over
                // the limit.
                self->retry_delay_s_ =
                    std::min(self->retry_delay_s_ ? self->retry_delay_s_ * 2 : 1, longest_retry_delay_s);
                self->retry_source_ = g_timeout_add_seconds(
                    self->retry_delay_s_,
                    [](gpointer data) {
                        auto& self = *static_cast<SessionBus*>(data);
                        // This source ends by returning G_SOURCE_REMOVE; a leftover id would have
                        // the destructor remove a source that no longer exists.
                        self.retry_source_ = 0;
                        self.connect_again();
                        return G_SOURCE_REMOVE;
                    },
                    self);
                return;
            }
            // Attached before the watchers hear of it, so the new connection is already in place
            // when they run.
            self->attach(std::move(connection));
            std::vector<WatchId> ids;
            for (const auto& [id, watch] : self->watches_) ids.push_back(id);
            for (WatchId id : ids)
                if (auto it = self->watches_.find(id); it != self->watches_.end() && it->second.on_back)
                    it->second.on_back(self->connection_.get());
        },
        new std::shared_ptr<SessionBus*>(alive_));
}

}  // namespace kavro::platform::gtk
