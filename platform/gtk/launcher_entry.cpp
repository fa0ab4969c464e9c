/*
 * Keeps the progress that docks show for the application and publishes it over D-Bus. set() folds
 * each new progress into three stored fields, then broadcasts them as a signal if a connection is
 * held; a Query reads the same fields through properties(). The bus watch drives attach() and
 * detach(), and the stored fields outlast a lost connection, so attach() can send them again.
 */
#include "platform/gtk/launcher_entry.h"

#include <algorithm>

#include "platform/gtk/gtk_single_instance.h"

namespace kavro::platform::gtk {
namespace {

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

GDBusInterfaceInfo* interface_info() {
    // Parsed once and never released, so the interface pointer taken from it stays valid for later
    // registrations.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='com.canonical.Unity.LauncherEntry'>"
        "<signal name='Update'><arg type='s' name='app_uri'/><arg type='a{sv}' name='properties'/></signal>"
        "<method name='Query'><arg type='s' name='app_uri' direction='out'/>"
        "<arg type='a{sv}' name='properties' direction='out'/></method>"
        "</interface></node>",
        nullptr);
    return node->interfaces[0];
}

}  // namespace

LauncherEntry::LauncherEntry(const std::string& identifier, SessionBus* bus)
    : app_uri_("application://" + identifier + ".desktop"), path_(object_path_for(identifier) + "/LauncherEntry"),
      bus_(bus) {
    if (!bus_) return;
    if (GDBusConnection* connection = bus_->connection()) attach(connection);
    watch_ = bus_->watch([this] { detach(); }, [this](GDBusConnection* connection) { attach(connection); });
}

LauncherEntry::~LauncherEntry() {
    // The watch callbacks and the registered object hold a bare `this`, so both have to be
    // withdrawn before the members go.
    if (bus_) bus_->unwatch(watch_);
    if (registration_ && connection_) g_dbus_connection_unregister_object(connection_.get(), registration_);
}

void LauncherEntry::attach(GDBusConnection* connection) {
    static const GDBusInterfaceVTable vtable = {LauncherEntry::on_method_call, nullptr, nullptr, {}};
    // Stored before the set() below, which sends nothing without a connection.
    connection_ = GObjectPtr<GDBusConnection>::add_ref(connection);
    registration_ = g_dbus_connection_register_object(connection, path_.c_str(), interface_info(), &vtable, this,
                                                      nullptr, nullptr);
    // A dock that was there all along hears what shows now.
    if (visible_) set({urgent_ ? LauncherProgress::State::error : LauncherProgress::State::normal, fraction_});
}

void LauncherEntry::detach() {
    // The object went with the connection.
    registration_ = 0;
    connection_.reset();
}

GVariant* LauncherEntry::properties() const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "progress", g_variant_new_double(fraction_));
    g_variant_builder_add(&builder, "{sv}", "progress-visible", g_variant_new_boolean(visible_));
    g_variant_builder_add(&builder, "{sv}", "urgent", g_variant_new_boolean(urgent_));
    return g_variant_builder_end(&builder);
}

// The protocol knows a fraction, whether it shows and whether the entry
// asks for attention: a state without its own look (indeterminate,
// paused) shows the progress as it stands.
void LauncherEntry::set(const LauncherProgress& progress) {
    using State = LauncherProgress::State;
    // An absent fraction keeps the last one: after 0.4, a state given without a fraction still
    // sends 0.4. Values out of range are clamped, 1.7 to 1.0.
    if (progress.fraction) fraction_ = std::clamp(*progress.fraction, 0.0, 1.0);
    visible_ = progress.state != State::none;
    urgent_ = progress.state == State::error;
    if (!connection_) return;
    // No destination name makes this a broadcast. properties() returns a floating variant, which
    // the "@" in the format hands over to the tuple, so nothing is released here.
    g_dbus_connection_emit_signal(connection_.get(), nullptr, path_.c_str(), kInterface, "Update",
                                  g_variant_new("(s@a{sv})", app_uri_.c_str(), properties()), nullptr);
}

void LauncherEntry::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                   GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    const auto& self = *static_cast<const LauncherEntry*>(data);
    if (g_strcmp0(method, "Query") != 0)
        return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                                     "no method %s", method);
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(s@a{sv})", self.app_uri_.c_str(), self.properties()));
}

}  // namespace kavro::platform::gtk
