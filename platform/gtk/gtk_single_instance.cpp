#include "platform/gtk/gtk_single_instance.h"

#include <string_view>

namespace kavro::platform::gtk {

namespace {

constexpr const char* application_interface = "org.freedesktop.Application";
constexpr const char* introspection_xml = R"(<node>
  <interface name='org.freedesktop.Application'>
    <method name='Activate'>
      <arg type='a{sv}' name='platform_data' direction='in'/>
    </method>
    <method name='Open'>
      <arg type='as' name='uris' direction='in'/>
      <arg type='a{sv}' name='platform_data' direction='in'/>
    </method>
    <method name='ActivateAction'>
      <arg type='s' name='action_name' direction='in'/>
      <arg type='av' name='parameter' direction='in'/>
      <arg type='a{sv}' name='platform_data' direction='in'/>
    </method>
  </interface>
</node>)";

// The key of the platform data under which launchers pass the id that lets
// the new launch's window take the focus.
constexpr const char* startup_id_key = "desktop-startup-id";

// How long a later launch waits for the running instance to answer.
constexpr int activate_timeout_ms = 10000;
// The running instance may end between finding its name taken and calling
// it; the name is then asked for again, a few times.
constexpr int claim_attempts = 3;

// Replies to org.freedesktop.DBus.RequestName.
constexpr guint32 name_flag_do_not_queue = 4;
constexpr guint32 name_flag_queue = 0;
constexpr guint32 reply_primary_owner = 1;
constexpr guint32 reply_in_queue = 2;
constexpr guint32 reply_exists = 3;
constexpr guint32 reply_already_owner = 4;

GDBusInterfaceInfo* application_interface_info() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_xml, nullptr);  // kept for the process
    return node->interfaces[0];
}

Result<guint32> request_name(GDBusConnection* bus, const std::string& name) {
    GErrorPtr error;
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name.c_str(), name_flag_do_not_queue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
    if (!reply) return fail(error->message);
    guint32 code = 0;
    g_variant_get(reply.get(), "(u)", &code);
    return code;
}

// Errors that mean the owner of the name went away before it could answer.
bool owner_went_away(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY);
}

}  // namespace

ApplicationCall read_application_call(std::string_view method, GVariant* parameters) {
    ApplicationCall call;
    if (method != "Activate" && method != "Open") return call;  // the shell offers no actions to other programs
    // GDBus checked the arguments against the interface: (a{sv}) or (asa{sv}).
    const bool open = method == "Open";
    call.kind = open ? ApplicationCall::Kind::open : ApplicationCall::Kind::activate;
    GVariantPtr platform_data(g_variant_get_child_value(parameters, open ? 1 : 0));
    const char* id = nullptr;
    if (g_variant_lookup(platform_data.get(), startup_id_key, "&s", &id) && id) call.startup_id = id;
    if (open) {
        GVariantPtr uris(g_variant_get_child_value(parameters, 0));
        const gsize count = g_variant_n_children(uris.get());
        call.links.reserve(count);
        for (gsize i = 0; i < count; ++i) {
            gsize length = 0;
            GVariantPtr uri(g_variant_get_child_value(uris.get(), i));
            const char* text = g_variant_get_string(uri.get(), &length);
            call.links.emplace_back(text, length);
        }
    }
    return call;
}

void SingleInstance::on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    const auto& instance = *static_cast<const SingleInstance*>(data);
    ApplicationCall call = read_application_call(method, parameters);
    if (call.kind == ApplicationCall::Kind::not_supported) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                   "not supported by this application");
        return;
    }
    // Answer first: the launch that asked ends as soon as it hears back.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (call.kind == ApplicationCall::Kind::open) {
        if (instance.on_open_) instance.on_open_(std::move(call.links), call.startup_id);
    } else if (instance.on_activate_) {
        instance.on_activate_(call.startup_id);
    }
}

namespace {

Result<> activate_running_instance(GDBusConnection* bus, const std::string& name, const std::string& path,
                                   const std::string& startup_id, bool& went_away) {
    GVariantBuilder platform_data;
    g_variant_builder_init(&platform_data, G_VARIANT_TYPE_VARDICT);
    if (!startup_id.empty())
        g_variant_builder_add(&platform_data, "{sv}", startup_id_key, g_variant_new_string(startup_id.c_str()));
    GErrorPtr error;
    GVariantPtr reply(g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), application_interface,
                                                  "Activate", g_variant_new("(a{sv})", &platform_data), nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, activate_timeout_ms, nullptr,
                                                  error.out()));
    went_away = !reply && owner_went_away(error.get());
    if (!reply) return fail(error->message);
    return {};
}

}  // namespace

SingleInstance::SingleInstance(SessionBus& bus, std::string name, std::string path)
    : bus_(bus), name_(std::move(name)), path_(std::move(path)),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

SingleInstance::~SingleInstance() {
    g_cancellable_cancel(cancellable_.get());
    if (watch_) bus_.unwatch(watch_);
    // The name goes with the process's connection; the object goes now, so
    // that no call reaches an instance that is gone.
    if (registration_) g_dbus_connection_unregister_object(registered_on_.get(), registration_);
}

bool SingleInstance::register_object(GDBusConnection* connection) {
    static const GDBusInterfaceVTable vtable = {SingleInstance::on_method_call, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection, path_.c_str(), application_interface_info(),
                                                      &vtable, this, nullptr, nullptr);
    if (registration_) registered_on_ = GObjectPtr<GDBusConnection>::add_ref(connection);
    return registration_ != 0;
}

void SingleInstance::keep_claiming() {
    watch_ = bus_.watch(
        [this] {
            // The object went with the connection.
            registration_ = 0;
            registered_on_.reset();
        },
        [this](GDBusConnection* connection) { claim_again(connection); });
}

void SingleInstance::claim_again(GDBusConnection* connection) {
    // The object is there before the name, as at start-up. The name is
    // asked for in the queue: where the bus has not yet seen the end of the
    // connection that held it (ours, closed a moment ago), the name comes to
    // this one as soon as it does, instead of being lost to a race.
    if (!register_object(connection)) return;
    g_dbus_connection_call(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name_.c_str(), name_flag_queue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        -1, cancellable_.get(),
        [](GObject* connection, GAsyncResult* result, gpointer data) {
            GErrorPtr error;
            GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, error.out()));
            if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // `data` is gone
            // No answer: the bus went again, and the next connection asks anew.
            if (!reply) return;
            const auto& self = *static_cast<const SingleInstance*>(data);
            guint32 code = 0;
            g_variant_get(reply.get(), "(u)", &code);
            // A launch while the bus was away (or before this answer) may
            // have taken the name: later launches go to that one now.
            if (code == reply_in_queue)
                g_message("the session bus came back with the name %s held by another connection: this instance "
                          "takes it once that one ends",
                          self.name_.c_str());
            else if (code != reply_primary_owner && code != reply_already_owner)
                g_message("the session bus came back, but the name %s is taken: later launches will not come "
                          "to this instance",
                          self.name_.c_str());
        },
        this);
}

std::string object_path_for(const std::string& app_identifier) {
    std::string path = "/";
    for (char c : app_identifier) path += c == '.' ? '/' : c == '-' ? '_' : c;
    return path;
}

Result<InstanceRole> claim_single_instance(SessionBus* session_bus, const std::string& app_identifier,
                                           const std::string& startup_id) {
    if (!g_dbus_is_name(app_identifier.c_str()) || g_dbus_is_unique_name(app_identifier.c_str()))
        return InstanceRole{RunAlone{}};
    const std::string path = object_path_for(app_identifier);
    if (!g_variant_is_object_path(path.c_str())) return InstanceRole{RunAlone{}};
    if (!session_bus || !session_bus->connection()) return InstanceRole{RunAlone{}};
    GDBusConnection* bus = session_bus->connection();

    std::unique_ptr<SingleInstance> instance(new SingleInstance(*session_bus, app_identifier, path));
    // The object is there before the name, so that a later launch that sees
    // the name can always call it.
    if (!instance->register_object(bus)) return InstanceRole{RunAlone{}};

    std::string last_error;
    for (int attempt = 0; attempt < claim_attempts; ++attempt) {
        auto reply = request_name(bus, app_identifier);
        if (!reply) return InstanceRole{RunAlone{}};  // the bus refuses names: run alone
        if (*reply == reply_primary_owner || *reply == reply_already_owner) {
            instance->keep_claiming();
            return InstanceRole{std::move(instance)};
        }
        if (*reply != reply_exists) return InstanceRole{RunAlone{}};
        bool went_away = false;
        auto activated = activate_running_instance(bus, app_identifier, path, startup_id, went_away);
        if (activated) return InstanceRole{ForwardedToRunningInstance{}};
        last_error = activated.error();
        if (!went_away) break;
        g_usleep(G_USEC_PER_SEC / 20 * (attempt + 1));  // let the bus see the owner go
    }
    return fail("another instance holds the name " + app_identifier + " on the session bus but did not answer: " +
                last_error);
}

}  // namespace kavro::platform::gtk
