/*
 * Puts one tray entry on the session bus over a connection of its own and keeps it there. create
 * fills in the entry and hands the connection to attach, which exports the item and its menu,
 * takes the bus name and watches for the tray's watcher; once both the name and a watcher are
 * there, the entry registers itself. When the connection closes, detach clears all that belonged
 * to it, and connect_again repeats the attach on a new one. The setters change the stored spec
 * first and then signal the change, so a host that reads back, or a later connection, finds the
 * current state. Clicks are answered at once and reach their handlers as posted tasks.
 */
#include "platform/gtk/trays/tray_entry.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "platform/gtk/gtk_helpers.h"
#include "platform/gtk/session_bus.h"

namespace kavro::platform::gtk {

namespace {

constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";
// Reported as the menu's path while there is no menu: a D-Bus object path cannot be an empty
// string.
constexpr const char* no_menu_path = "/NO_DBUSMENU";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";

// The order of the two interfaces matters, as the registrations pick them by index: 0 is the item
// and 1 the menu. GDBus checks the argument types of incoming calls against this text, which is
// why the handlers unpack them without checking again. All properties are read-only, so no setter
// is registered.
constexpr const char* introspection_xml = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg name="revision" type="u"/>
      <arg name="parent" type="i"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg name="id" type="i"/>
      <arg name="timestamp" type="u"/>
    </signal>
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
  </interface>
</node>)xml";

GDBusNodeInfo* introspection() {
    // Parsed on first use and kept for the life of the process; the registrations share it.
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(introspection_xml, nullptr);
    return info;
}

// A connection made from an address gets neither of these by itself. The second flag makes GDBus
// say hello to the bus and receive a unique name, without which it could not own a name or watch
// one.
constexpr auto connection_flags = static_cast<GDBusConnectionFlags>(
    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

// Whether an IconPixmap value shows `image`, whose pixels are `argb` (none
// when empty).
bool shows(GVariant* pixmaps, const std::optional<RgbaImage>& image, const std::vector<unsigned char>& argb) {
    const bool none = g_variant_n_children(pixmaps) == 0;
    // Two empty values match each other, and an empty one never matches an image. Past this line
    // `argb` has pixels, so `image` has a value.
    if (none || argb.empty()) return none && argb.empty();
    int32_t width = 0, height = 0;
    GVariant* pixels = nullptr;
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &pixels);
    // "@ay" hands out a reference of our own; the owner keeps the bytes alive through the
    // comparison.
    GVariantPtr owned_pixels(pixels);
    size_t size = 0;
    const void* data = g_variant_get_fixed_array(pixels, &size, 1);
    // The sides are compared as well as the bytes, since a 2x8 and a 4x4 image both have 64 bytes.
    return static_cast<uint32_t>(width) == image->width && static_cast<uint32_t>(height) == image->height &&
           size == argb.size() && std::memcmp(data, argb.data(), size) == 0;
}

}  // namespace

std::vector<unsigned char> argb32_from_rgba(const RgbaImage& image) {
    // Widened before the multiplication, so that large sides do not overflow 32 bits.
    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    std::vector<unsigned char> argb(pixels * 4);
    if (!image.rgba) return {};
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char* in = image.rgba + i * 4;
        unsigned char* out = argb.data() + i * 4;
        // Alpha moves to the front and the colours keep their order: the bytes 10 20 30 FF become
        // FF 10 20 30. Writing single bytes gives network order on any machine.
        out[0] = in[3];
        out[1] = in[0];
        out[2] = in[1];
        out[3] = in[2];
    }
    return argb;
}

GVariantPtr TrayIconPixmaps::of(const std::optional<RgbaImage>& image) {
    std::vector<unsigned char> argb;
    // An image without pixels counts as no image.
    if (image && image->rgba) argb = argb32_from_rgba(*image);
    // Values are matched by their content and not by the address of the pixels, so equal images
    // from different buffers share one value, and a buffer that was freed and used again cannot
    // match by mistake.
    for (const GVariantPtr& built : built_)
        if (shows(built.get(), image, argb)) return GVariantPtr(g_variant_ref(built.get()));
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    // With no pixels the array stays empty, and that empty value is kept and shared like the
    // others.
    if (!argb.empty()) {
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        g_variant_builder_add(&builder, "(ii@ay)", static_cast<int32_t>(image->width),
                              static_cast<int32_t>(image->height), bytes);
    }
    // The oldest value makes room. Entries that show it hold references of their own, so they lose
    // nothing; the same image is just built anew when next asked for.
    if (built_.size() >= kKept) built_.erase(built_.begin());
    built_.emplace_back(g_variant_ref_sink(g_variant_builder_end(&builder)));
    // One reference stays in the list and the caller gets a second one.
    return GVariantPtr(g_variant_ref(built_.back().get()));
}

// Connects synchronously, so a bus that cannot be reached is reported to the caller here; later
// reconnects run in the background. The callbacks get the entry's plain address, so the object
// must stay where it was allocated.
Result<std::unique_ptr<TrayEntry>> TrayEntry::create(
    const TraySpec& spec, unsigned sequence, TrayIconPixmaps& icons,
    std::function<void(StandardAction)> on_standard_action) {
    auto address = session_bus_address();
    if (!address) return fail("cannot create a tray entry: " + address.error());

    std::unique_ptr<TrayEntry> entry(new TrayEntry);
    entry->spec_ = spec;
    // The entry keeps its own copy of the menu: `menu_items_` points into it.
    if (entry->spec_.menu) entry->menu_items_ = number_menu(*entry->spec_.menu);
    entry->on_standard_action_ = std::move(on_standard_action);
    // Kept for later icon changes, so the TrayIconPixmaps object must outlive the entry.
    entry->icons_ = &icons;
    // Process 4242 with sequence 2 gets "org.kde.StatusNotifierItem-4242-2", and "tray-2" as its
    // id when the spec names none.
    entry->bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" +
                       std::to_string(sequence);
    entry->item_id_ = spec.id.empty() ? "tray-" + std::to_string(sequence) : spec.id;
    entry->icon_pixmaps_ = icons.of(spec.icon);
    // The pixels are in the shared value now; the caller's image may go.
    if (entry->spec_.icon) entry->spec_.icon->rgba = nullptr;
    entry->cancellable_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    // Must be set before the first return that destroys the entry, because the destructor writes
    // through it. Callbacks still pending hold a share of this pointer and see null once the entry
    // is gone.
    entry->alive_ = std::make_shared<TrayEntry*>(entry.get());
    // Kept so that a reconnect can use the same address.
    entry->address_ = *address;

    // Each entry has a connection of its own: every item is exported at the
    // same object path, told apart by its bus name.
    GErrorPtr error;
    auto connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        address->c_str(), connection_flags, nullptr, nullptr, error.out()));
    if (!connection)
        return fail(std::string("cannot create a tray entry: cannot connect to the D-Bus session bus: ") +
                    error->message);
    // When attach fails halfway, destroying `entry` undoes the registrations already made.
    if (auto attached = entry->attach(std::move(connection)); !attached)
        return fail("cannot create a tray entry: " + attached.error());
    return entry;
}

// The shared pointer is cleared before anything else, so a connect still in flight finds no entry
// when its callback runs, even if it had already succeeded when it was cancelled.
TrayEntry::~TrayEntry() {
    *alive_ = nullptr;
    g_cancellable_cancel(cancellable_.get());
    // A pending retry holds the entry's plain address and would call into freed memory.
    if (reconnect_source_) g_source_remove(reconnect_source_);
    detach();
}

// Serves the first connection and each later one, and reads the spec as it is now. On failure it
// leaves its partial state behind for detach to clear, which its callers see to.
Result<> TrayEntry::attach(GObjectPtr<GDBusConnection> connection) {
    connection_ = std::move(connection);
    GDBusConnection* bus = connection_.get();
    // Losing the bus must not end the process; the handler connected next deals with it.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    closed_handler_ = g_signal_connect(bus, "closed", G_CALLBACK(on_connection_closed), this);

    static const GDBusInterfaceVTable item_vtable = {on_item_call, on_item_property, nullptr, {}};
    GErrorPtr error;
    // The objects are exported before the name is requested, so a host that sees the name can
    // already read the item.
    item_registration_ = g_dbus_connection_register_object(bus, item_path, introspection()->interfaces[0],
                                                           &item_vtable, this, nullptr, error.out());
    if (item_registration_ == 0) return fail(std::string(error->message));
    if (auto exported = export_menu(); !exported) return exported;
    // A hidden entry is exported too, but it takes no name. Since registering waits for the name,
    // no watcher is told of it.
    if (spec_.visible) own_bus_name();
    // The name and the watcher may turn up in either order. Both callbacks end in
    // register_with_watcher, which waits for the second.
    watcher_watch_ = g_bus_watch_name_on_connection(bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                    on_watcher_appeared, on_watcher_vanished, this, nullptr);
    return {};
}

// Brings the export in line with `menu_items_`: it withdraws a menu that is gone, leaves an
// exported one alone, and registers one that is new. It needs a connection.
Result<> TrayEntry::export_menu() {
    static const GDBusInterfaceVTable menu_vtable = {on_menu_call, on_menu_property, nullptr, {}};
    GDBusConnection* bus = connection_.get();
    if (menu_items_.empty() && menu_registration_)
        g_dbus_connection_unregister_object(bus, std::exchange(menu_registration_, 0));
    // An exported menu needs no new registration when its rows change, since the handlers read
    // `menu_items_` on each call.
    if (menu_items_.empty() || menu_registration_) return {};
    GErrorPtr error;
    menu_registration_ = g_dbus_connection_register_object(bus, menu_path, introspection()->interfaces[1],
                                                           &menu_vtable, this, nullptr, error.out());
    if (menu_registration_ == 0) return fail(std::string(error->message));
    return {};
}

void TrayEntry::detach() {
    // Makes a second call harmless. Further down each id is set to zero as it is released, so a
    // half-finished attach can be undone as well.
    if (!connection_) return;
    GDBusConnection* bus = connection_.get();
    if (watcher_watch_) g_bus_unwatch_name(std::exchange(watcher_watch_, 0));
    if (name_owner_) g_bus_unown_name(std::exchange(name_owner_, 0));
    if (menu_registration_) g_dbus_connection_unregister_object(bus, std::exchange(menu_registration_, 0));
    if (item_registration_) g_dbus_connection_unregister_object(bus, std::exchange(item_registration_, 0));
    // Disconnected before the close below; otherwise our own closing would look like a lost bus
    // and start a reconnect.
    if (closed_handler_) g_signal_handler_disconnect(bus, std::exchange(closed_handler_, 0));
    // Both flags speak of the old connection. Left set, they would let the entry register over a
    // new one before its name is owned there.
    name_acquired_ = false;
    watcher_present_ = false;
    // The close finishes in the background, and nobody waits for its result.
    g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
    connection_.reset();
}

// The bus dropped the connection (it does so to a peer that sent or was to
// receive more than it allows), or the bus itself went: the entry would be
// gone from the tray for good. It connects again at once, then, while the bus
// cannot be reached, after a growing pause.
void TrayEntry::on_connection_closed(GDBusConnection*, gboolean, GError*, gpointer self) {
    auto* entry = static_cast<TrayEntry*>(self);
    // The registrations and watches belong to the dead connection and have to go before a new one
    // is attached.
    entry->detach();
    // Starts the pauses afresh, so a failure of the attempt that follows waits one second.
    entry->reconnect_delay_s_ = 0;
    entry->connect_again();
}

gboolean TrayEntry::on_reconnect_due(gpointer self) {
    auto* entry = static_cast<TrayEntry*>(self);
    // Cleared first, because returning G_SOURCE_REMOVE ends this source. The destructor would
    // otherwise try to remove an id that is no longer valid.
    entry->reconnect_source_ = 0;
    entry->connect_again();
    return G_SOURCE_REMOVE;
}

// Does not block. The callback gets a heap copy of `alive_` rather than the entry itself, since
// the entry may be destroyed before the connect completes.
void TrayEntry::connect_again() {
    g_dbus_connection_new_for_address(
        address_.c_str(), connection_flags, nullptr, cancellable_.get(),
        [](GObject*, GAsyncResult* result, gpointer data) {
            // Takes over the copy made for this call, so that it is freed on each way out.
            std::unique_ptr<std::shared_ptr<TrayEntry*>> alive(static_cast<std::shared_ptr<TrayEntry*>*>(data));
            GErrorPtr error;
            // The finish call is made before the entry is looked at, so that a connection that did
            // come up is owned and released.
            auto connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_finish(result, error.out()));
            TrayEntry* entry = **alive;
            if (!entry) return;  // gone meanwhile; the new connection goes with this scope
            if (connection && entry->attach(std::move(connection))) {
                entry->reconnect_delay_s_ = 0;
                return;
            }
            // Clears what a failed attach left behind; when the connect itself failed there is no
            // connection, and this does nothing.
            entry->detach();
            // The pauses run 1, 2, 4, 8, 16, 32 and then 60 seconds, where they stay: doubling 32
            // gives 64, which is cut to 60.
            entry->reconnect_delay_s_ = std::min(entry->reconnect_delay_s_ ? entry->reconnect_delay_s_ * 2 : 1, 60u);
            entry->reconnect_source_ = g_timeout_add_seconds(entry->reconnect_delay_s_, on_reconnect_due, entry);
        },
        new std::shared_ptr<TrayEntry*>(alive_));
}

void TrayEntry::own_bus_name() {
    // DO_NOT_QUEUE means that a name held by another connection is not waited for. The entry
    // counts the name as its own only when on_name_acquired runs.
    name_owner_ = g_bus_own_name_on_connection(connection_.get(), bus_name_.c_str(),
                                               G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired, nullptr, this,
                                               nullptr);
}

void TrayEntry::on_name_acquired(GDBusConnection*, const char*, gpointer self) {
    auto* entry = static_cast<TrayEntry*>(self);
    entry->name_acquired_ = true;
    entry->register_with_watcher();
}

void TrayEntry::on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer self) {
    auto* entry = static_cast<TrayEntry*>(self);
    // Runs for each watcher that turns up, so an entry registers again after the desktop's tray
    // has restarted.
    entry->watcher_present_ = true;
    entry->register_with_watcher();
}

void TrayEntry::on_watcher_vanished(GDBusConnection*, const char*, gpointer self) {
    // Without this, a name acquired later would be announced to a watcher that is no longer there.
    static_cast<TrayEntry*>(self)->watcher_present_ = false;
}

void TrayEntry::register_with_watcher() {
    // Called from both sides, so whichever of the name and the watcher comes second makes the
    // call.
    if (!name_acquired_ || !watcher_present_) return;
    // A refusal or a watcher that goes away again changes nothing here: the
    // next watcher to appear gets the entry.
    g_dbus_connection_call(connection_.get(), watcher_name, watcher_path, watcher_name,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                           [](GObject* source, GAsyncResult* result, gpointer) {
                               // Touches nothing of the entry, so it may run after the entry is
                               // gone; it just collects the result and releases the reply or the
                               // error.
                               GErrorPtr error;
                               GVariantPtr reply(g_dbus_connection_call_finish(
                                   G_DBUS_CONNECTION(source), result, error.out()));
                           },
                           nullptr);
}

// ----------------------------------------------------- StatusNotifierItem --

GVariant* TrayEntry::item_property(const std::string& name) const {
    // Values are read from the spec on each call, so a change shows at the next read without
    // further work.
    const bool has_menu = !menu_items_.empty();
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(item_id_.c_str());
    if (name == "Title") return g_variant_new_string(spec_.title.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    // No themed icon is named; the image travels as pixels in IconPixmap.
    if (name == "IconThemePath" || name == "IconName" || name == "OverlayIconName" ||
        name == "AttentionIconName" || name == "AttentionMovieName")
        return g_variant_new_string("");
    // The caller takes over the reference it is given. The other values are new, but this one is
    // shared, so an extra reference is added for it.
    if (name == "IconPixmap") return g_variant_ref(icon_pixmaps_.get());
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
        return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    if (name == "ToolTip") {
        GVariant* no_icons = g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
        // The fields are an icon name, icon pixels, a title and a longer text. The tooltip goes
        // into the title, and the rest stays empty.
        return g_variant_new("(s@a(iiay)ss)", "", no_icons, spec_.tooltip.c_str(), "");
    }
    // Without a menu this is false even if the spec asks for the menu on a left click, so such a
    // click still reaches the item.
    if (name == "ItemIsMenu") return g_variant_new_boolean(spec_.menu_on_left_click && has_menu);
    if (name == "Menu") return g_variant_new_object_path(has_menu ? menu_path : no_menu_path);
    return nullptr;
}

GVariant* TrayEntry::on_item_property(GDBusConnection*, const char*, const char*, const char*,
                                      const char* property, GError** error, gpointer self) {
    GVariant* value = static_cast<TrayEntry*>(self)->item_property(property);
    // GDBus expects an error whenever a property getter returns null.
    if (!value)
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return value;
}

// Clicks the host leaves to the item (it opens the menu itself where
// ItemIsMenu says so, or on ContextMenu where there is a menu): the core
// hears them on a turn of its own, after the reply.
void TrayEntry::on_item_call(GDBusConnection*, const char*, const char*, const char*,
                             const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self) {
    auto* entry = static_cast<TrayEntry*>(self);
    struct ClickMethod {
        std::string_view name;
        TrayClick::Button button;
    };
    static constexpr ClickMethod kClicks[] = {
        {"Activate", TrayClick::Button::left},
        {"SecondaryActivate", TrayClick::Button::middle},
        {"ContextMenu", TrayClick::Button::right},
    };
    std::optional<TrayClick> click;
    // Scroll is part of the interface but has no row here: it gets its empty reply and sets off
    // nothing.
    for (const auto& row : kClicks)
        if (row.name == method) {
            click = TrayClick{.button = row.button};
            // Unpacked only after a match, because Scroll has the arguments "is" where the three
            // click methods have "ii".
            g_variant_get(parameters, "(ii)", &click->x, &click->y);
        }
    // Each call must be answered exactly once, including those that lead to no click.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (!click || !entry->spec_.on_click) return;
    // The task holds copies of the handler and the click, so it does not need the entry to be
    // alive when it runs.
    post_task([handler = entry->spec_.on_click, click = *click] { handler(click); });
}

// ------------------------------------------------------------- dbusmenu --

void TrayEntry::menu_event(int32_t id, const char* event_id) {
    if (std::strcmp(event_id, "clicked") != 0) return;
    // The id needs no range check here: answer_menu_call puts only ids of existing rows into its
    // list of clicks.
    const MenuEntry* entry = menu_items_[static_cast<size_t>(id)].entry;
    // The root, separators, disabled items and submenus ignore clicks. The state is tested here
    // because a host may send a click for any row, whatever it displays.
    if (!entry || entry->separator || !entry->enabled || is_submenu(*entry)) return;
    // The handler runs on its own turn of the loop, after the reply has gone.
    std::function<void()> task;
    // An entry with a standard action goes to the action handler, any other to the menu handler
    // with its id. Both tasks copy what they need, as set_menu may have replaced the entry by the
    // time they run.
    if (entry->action) {
        task = [handler = on_standard_action_, action = *entry->action] {
            if (handler) handler(action);
        };
    } else {
        task = [handler = spec_.on_menu_item, item_id = entry->id] {
            if (handler) handler(item_id);
        };
    }
    post_task(std::move(task));
}

// The dbusmenu methods are answered from the menu alone
// (trays/menu_calls.*); the clicks a call names run here.
void TrayEntry::on_menu_call(GDBusConnection*, const char*, const char*, const char*,
                             const char* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self) {
    auto* entry = static_cast<TrayEntry*>(self);
    // The answer owns its list of clicks, so the loop below does not depend on the rows staying
    // the same.
    MenuCallAnswer answer = answer_menu_call(entry->menu_items_, entry->revision_, method, parameters);
    if (!answer.reply) {
        // Returning here also skips the clicks; a refused call sets off nothing.
        g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, answer.error, answer.message.c_str());
        return;
    }
    // The clicks run after the reply has gone.
    g_dbus_method_invocation_return_value(invocation, answer.reply.get());
    for (int32_t item : answer.clicked) entry->menu_event(item, "clicked");
}

// ----------------------------------------------------------------- changes --

void TrayEntry::emit_item_signal(const char* signal, GVariant* parameters) {
    // Takes over a floating value even when nothing is sent, so the early return below does not
    // leak it. Null stands for a signal without arguments.
    GVariantPtr owned(parameters ? g_variant_ref_sink(parameters) : nullptr);
    if (!connection_ || !item_registration_) return;  // a new connection exports the entry as it is then
    // The null destination sends the signal to every listener instead of one peer.
    g_dbus_connection_emit_signal(connection_.get(), nullptr, item_path, "org.kde.StatusNotifierItem", signal,
                                  owned.get(), nullptr);
}

void TrayEntry::emit_menu_signal(const char* signal, GVariant* parameters) {
    // Unlike the item signals, these always carry arguments, so null is not accepted.
    GVariantPtr owned(g_variant_ref_sink(parameters));
    // Without an exported menu there is no object to signal from.
    if (!connection_ || !menu_registration_) return;
    g_dbus_connection_emit_signal(connection_.get(), nullptr, menu_path, "com.canonical.dbusmenu", signal,
                                  owned.get(), nullptr);
}

void TrayEntry::set_title(const std::string& title) {
    // Stored before the signal, which carries no value: the host answers it by reading the
    // property again.
    spec_.title = title;
    emit_item_signal("NewTitle", nullptr);
}

void TrayEntry::set_tooltip(const std::string& tooltip) {
    spec_.tooltip = tooltip;
    emit_item_signal("NewToolTip", nullptr);
}

void TrayEntry::set_icon(const std::optional<RgbaImage>& icon, bool is_template) {
    // Converted first, while the caller's pixels are still there; the spec keeps no pointer to
    // them.
    icon_pixmaps_ = icons_->of(icon);
    spec_.icon = icon;
    if (spec_.icon) spec_.icon->rgba = nullptr;  // as at creation: the pixels live in the value
    spec_.icon_is_template = is_template;
    emit_item_signal("NewIcon", nullptr);
}

void TrayEntry::set_menu(const std::optional<Menu>& menu) {
    // The copy comes before the numbering, because the rows must point into the entry's own menu
    // and not into the argument.
    spec_.menu = menu;
    menu_items_ = spec_.menu ? number_menu(*spec_.menu) : std::vector<TrayMenuItem>{};
    // Raised before the signal, so a host that asks for the layout in response gets the same
    // revision the signal named.
    ++revision_;
    // Needed when a menu comes or goes, not just when it changes. Without a connection the export
    // waits for the next attach.
    if (connection_) (void)export_menu();
    // Parent 0 tells the host to fetch the whole layout again. If the menu was removed, the export
    // is gone by now and no signal is sent.
    emit_menu_signal("LayoutUpdated", g_variant_new("(ui)", revision_, 0));
}

Result<> TrayEntry::change_item(const std::string& id, const MenuItemChange& change) {
    if (!spec_.menu) return fail("menu item `" + id + "` not found");
    // A failed change returns before the revision is raised and before any signal.
    if (auto changed = change_menu_entry(spec_.menu->entries, id, change); !changed) return changed;
    ++revision_;
    // The entries changed in place, so the numbering stands; an item shown
    // in several places changed in each.
    GVariantBuilder updated;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    // Goes through all rows rather than stopping at the first match, and sends each matching row
    // under its own number.
    for (const TrayMenuItem& item : menu_items_)
        if (item.entry && item.entry->id == id)
            g_variant_builder_add(&updated, "(i@a{sv})", item.id, menu_item_properties(item, WantedProperties::all()));
    // The second array, for removed properties, is empty; each changed row is sent with its full
    // set.
    emit_menu_signal("ItemsPropertiesUpdated",
                     g_variant_new("(@a(ia{sv})@a(ias))", g_variant_builder_end(&updated),
                                   g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0)));
    return {};
}

void TrayEntry::set_visible(bool visible) {
    // Asking for the current state again must do nothing: owning the name a second time would
    // overwrite the id needed to give up the first.
    if (spec_.visible == visible) return;
    spec_.visible = visible;
    if (!connection_) return;  // a new connection takes the name as the entry is then
    if (visible) {
        own_bus_name();
    } else if (name_owner_) {
        // Giving up the name is what takes the entry out of the tray; the exported objects and the
        // watcher watch stay in place for the next showing.
        g_bus_unown_name(std::exchange(name_owner_, 0));
        // Keeps a watcher that appears meanwhile from being given a hidden entry. When it is shown
        // again, on_name_acquired sets the flag and registers anew.
        name_acquired_ = false;
    }
}

void TrayEntry::set_menu_on_left_click(bool on_left_click) {
    // No signal goes out for this; a host learns of it when it next reads ItemIsMenu.
    spec_.menu_on_left_click = on_left_click;
}

GVariant* TrayEntry::on_menu_property(GDBusConnection*, const char*, const char*, const char*,
                                      const char* property, GError** error, gpointer) {
    // The answers are the same for all entries, so the entry itself is not looked at.
    const std::string_view name = property;
    if (name == "Version") return g_variant_new_uint32(3);
    if (name == "TextDirection") return g_variant_new_string("ltr");
    if (name == "Status") return g_variant_new_string("normal");
    // An empty list of strings, not an empty string: in this interface the property has type "as".
    if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

}  // namespace kavro::platform::gtk
