/*
 * Sends notifications to the desktop's service over the session bus and routes its signals back to
 * the handlers by notification id. Calls are asynchronous: show() hands the handlers to the
 * pending call, and they enter the map once the reply brings an id. They leave it on the service's
 * closed signal, on close() or when the bus is lost. Signal subscriptions follow the connection,
 * dropped when it goes and made again when SessionBus reports a new one.
 */
#include "platform/gtk/notifications.h"

#include <gio/gio.h>

#include <map>
#include <utility>

#include "platform/gtk/gobject_ptr.h"

namespace kavro::platform::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// How long a call to the service may take before the shell stops waiting.
constexpr int kCallTimeoutMs = 5000;

// The icon as the "image-data" hint: (width, height, rowstride, has alpha,
// bits per sample, channels, bytes).
GVariant* image_data(const RgbaPixels& icon) {
    // Widened before multiplying, so the product is computed in size_t. A 32 by 32 icon needs 4096
    // bytes; with fewer, or with a zero side, there is no hint.
    const size_t size = static_cast<size_t>(icon.width) * icon.height * 4;
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < size) return nullptr;
    // Copies the pixels, so the icon need not outlive this call.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.rgba.data(), size, 1);
    // Rows are packed without padding: 32 pixels make a rowstride of 128.
    return g_variant_new("(iiibii@ay)", static_cast<gint32>(icon.width), static_cast<gint32>(icon.height),
                         static_cast<gint32>(icon.width * 4), TRUE, 8, 4, bytes);
}

}  // namespace

struct Notifications::State {
    std::string application_name;
    std::string identifier;
    GVariantPtr icon;  // the "image-data" hint, kept for every notification
    SessionBus* bus = nullptr;
    SessionBus::WatchId watch = 0;
    // Not owned. It has to be unsubscribed before the connection is released, which SessionBus
    // allows for by holding a closed connection until its watchers have run.
    GDBusConnection* subscribed_on = nullptr;  // the bus's connection while it lasts
    guint action_subscription = 0;
    guint closed_subscription = 0;
    std::map<uint32_t, NotificationHandlers> handlers;

    GDBusConnection* connection() const { return bus ? bus->connection() : nullptr; }

    // The signals get a plain pointer to this State, so unsubscribe() must run before the State
    // goes. The pairs point at the two id fields, which the loop fills in.
    void subscribe(GDBusConnection* connection) {
        subscribed_on = connection;
        for (auto [member, subscription] : {std::pair{"ActionInvoked", &action_subscription},
                                            std::pair{"NotificationClosed", &closed_subscription}})
            *subscription = g_dbus_connection_signal_subscribe(connection, kService, kInterface, member, kPath,
                                                               nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this,
                                                               nullptr);
    }

    // Clears what it undoes, so a second call does nothing, as when the bus was lost before
    // destruction.
    void unsubscribe() {
        if (!subscribed_on) return;
        g_dbus_connection_signal_unsubscribe(subscribed_on, std::exchange(action_subscription, 0));
        g_dbus_connection_signal_unsubscribe(subscribed_on, std::exchange(closed_subscription, 0));
        subscribed_on = nullptr;
    }

    // The notifications went with the bus: nothing will act on them or
    // close them any more.
    void bus_lost() {
        unsubscribe();
        // Taken out of the map first: a callback may call show() or close(), which would otherwise
        // change the map during the walk.
        auto gone = std::move(handlers);
        handlers.clear();
        for (auto& [id, handler] : gone)
            if (handler.on_closed) handler.on_closed();
    }

    static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* name,
                          GVariant* parameters, gpointer data) {
        auto& state = *static_cast<State*>(data);
        // The type is checked before unpacking, because g_variant_get requires a format that
        // matches the value.
        if (g_str_equal(name, "ActionInvoked") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
            guint32 id = 0;
            const char* action = nullptr;
            // "&s" borrows the text from the parameters, so it is valid only during this signal.
            g_variant_get(parameters, "(u&s)", &id, &action);
            auto it = state.handlers.find(id);
            if (it == state.handlers.end() || !it->second.on_action) return;
            // Copied and not moved, since the entry stays and may receive another action. Calling
            // it in place would let close() destroy the function while it runs.
            auto on_action = it->second.on_action;  // the handler may close the notification
            on_action(action);
        } else if (g_str_equal(name, "NotificationClosed") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
            guint32 id = 0, reason = 0;
            g_variant_get(parameters, "(uu)", &id, &reason);
            auto it = state.handlers.find(id);
            if (it == state.handlers.end()) return;
            auto on_closed = std::move(it->second.on_closed);
            // Erased before the callback, which therefore finds the notification already
            // forgotten.
            state.handlers.erase(it);
            if (on_closed) on_closed();
        }
    }
};

Notifications::Notifications(std::string application_name, std::string identifier, RgbaPixels icon,
                             SessionBus* bus)
    : state_(std::make_shared<State>()) {
    state_->application_name = std::move(application_name);
    state_->identifier = std::move(identifier);
    // Sinking the floating reference makes the hint ours, so each show() can add it to a message
    // without using it up.
    if (GVariant* hint = image_data(icon)) state_->icon = GVariantPtr(g_variant_ref_sink(hint));
    state_->bus = bus;
    if (!bus) return;  // no session bus: notifications are not shown
    if (GDBusConnection* connection = bus->connection()) state_->subscribe(connection);
    // The watch callbacks hold a plain pointer; the destructor's unwatch() is what ends their use
    // of it.
    State* state = state_.get();
    state_->watch = bus->watch([state] { state->bus_lost(); },
                               [state](GDBusConnection* connection) { state->subscribe(connection); });
}

// Both registrations refer to the State by plain pointer and must end before it does. Replies to
// calls still under way hold it weakly and need no such step.
Notifications::~Notifications() {
    state_->unsubscribe();
    if (state_->bus) state_->bus->unwatch(state_->watch);
}

void Notifications::show(const NotificationSpec& spec, NotificationHandlers handlers,
                         std::function<void(uint32_t id)> shown) {
    GDBusConnection* connection = state_->connection();
    if (!connection) {
        // Without a connection the answer comes before show() returns; otherwise it comes later,
        // from the reply.
        if (shown) shown(0);
        return;
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // The service takes one flat list of key, label, key, label, so each action adds two strings.
    for (const auto& [key, label] : spec.actions) {
        g_variant_builder_add(&actions, "s", key.c_str());
        g_variant_builder_add(&actions, "s", label.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(state_->identifier.c_str()));
    if (state_->icon) g_variant_builder_add(&hints, "{sv}", "image-data", state_->icon.get());
    if (!spec.category.empty())
        g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string(spec.category.c_str()));
    // 0 is a real value and is sent; a negative one leaves the hint out.
    if (spec.progress >= 0) g_variant_builder_add(&hints, "{sv}", "value", g_variant_new_int32(spec.progress));
    if (spec.transient) g_variant_builder_add(&hints, "{sv}", "transient", g_variant_new_boolean(TRUE));

    // What has to last until the reply: the handlers wait here because their id is not known yet.
    struct Call {
        std::weak_ptr<State> state;
        NotificationHandlers handlers;
        std::function<void(uint32_t)> shown;
    };
    g_dbus_connection_call(
        connection, kService, kPath, kInterface, "Notify",
        g_variant_new("(susssasa{sv}i)", state_->application_name.c_str(), spec.replaces,
                      state_->identifier.c_str(), spec.summary.c_str(), spec.body.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
        [](GObject* bus, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call> call(static_cast<Call*>(data));
            GErrorPtr error;
            GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
            auto state = call->state.lock();
            // The Notifications object is gone, so neither the handlers are kept nor `shown`
            // called.
            if (!state) return;
            guint32 id = 0;
            if (reply) g_variant_get(reply.get(), "(u)", &id);
            else g_message("the notification service did not show a notification: %s", error->message);
            // If the id is already in the map, as after an update in place, the new handlers
            // replace the old without running their on_closed.
            if (id != 0) state->handlers[id] = std::move(call->handlers);
            // Called after the handlers are entered, so it may close the notification at once and
            // have them removed.
            if (call->shown) call->shown(id);
        },
        new Call{state_, std::move(handlers), std::move(shown)});
}

void Notifications::close(uint32_t id) {
    // Erased before the service is asked, so the closed signal that follows finds no entry and
    // on_closed does not run for a notification closed from here.
    state_->handlers.erase(id);
    GDBusConnection* connection = state_->connection();
    if (!connection || id == 0) return;
    g_dbus_connection_call(connection, kService, kPath, kInterface, "CloseNotification",
                           g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                           nullptr, nullptr);
}

}  // namespace kavro::platform::gtk
