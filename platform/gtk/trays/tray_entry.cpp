#include "platform/gtk/trays/tray_entry.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <string_view>
#include <utility>

#include "platform/gtk/gtk_helpers.h"
#include "platform/gtk/menus/menu_widgets.h"
#include "platform/gtk/session_bus.h"

namespace kavro::platform::gtk {

namespace {

constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";
constexpr const char* no_menu_path = "/NO_DBUSMENU";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";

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
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(introspection_xml, nullptr);
    return info;
}

constexpr auto connection_flags = static_cast<GDBusConnectionFlags>(
    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

// How large a menu item's icon is sent: hosts show them at 16 to 24 pixels.
constexpr uint32_t kMenuIconSide = 32;

// A menu item's icon as the PNG bytes of "icon-data", no larger than a
// host shows it.
GVariantPtr icon_data(const MenuIcon& icon) {
    const RgbaImage& image = icon.image;
    if (!image.rgba || image.width == 0 || image.height == 0) return {};
    GOwned<GBytes, g_bytes_unref> bytes(g_bytes_new(image.rgba, gsize{image.width} * image.height * 4));
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width), static_cast<int>(image.height),
        static_cast<int>(image.width) * 4));
    if (pixbuf && (image.width > kMenuIconSide || image.height > kMenuIconSide)) {
        const double scale = double(kMenuIconSide) / std::max(image.width, image.height);
        pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(
            pixbuf.get(), std::max(1, int(image.width * scale)), std::max(1, int(image.height * scale)),
            GDK_INTERP_BILINEAR));
    }
    gchar* png = nullptr;
    gsize size = 0;
    if (!pixbuf || !gdk_pixbuf_save_to_buffer(pixbuf.get(), &png, &size, "png", nullptr, nullptr)) return {};
    GVariant* value = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, png, size, 1);
    g_free(png);
    return GVariantPtr(g_variant_ref_sink(value));
}

// The PNG of each image once, however many items show it.
using IconDataCache = std::map<const unsigned char*, GVariantPtr>;

void number_entries(const std::vector<MenuEntry>& entries, int32_t parent, std::vector<TrayMenuItem>& items,
                    IconDataCache& icons) {
    for (const MenuEntry& entry : entries) {
        if (entry.action && !action_name(*entry.action)) continue;  // not on this desktop
        TrayMenuItem item;
        item.id = static_cast<int32_t>(items.size());
        item.parent = parent;
        item.entry = &entry;
        if (entry.icon) {
            GVariantPtr& png = icons[entry.icon->image.rgba];
            if (!png) png = icon_data(*entry.icon);
            if (png) item.icon_data = GVariantPtr(g_variant_ref(png.get()));
        }
        items[static_cast<size_t>(parent)].children.push_back(item.id);
        items.push_back(std::move(item));
        if (is_submenu(entry)) number_entries(entry.submenu, items.back().id, items, icons);
    }
}

// A "shortcut" value: one chord, its modifiers and then its key, by the
// names GTK gives them.
GVariant* shortcut(const Accelerator& accelerator) {
    const KeyChord chord = key_chord(accelerator);
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
    if (accelerator.ctrl) g_variant_builder_add(&keys, "s", "Control");
    if (accelerator.alt) g_variant_builder_add(&keys, "s", "Alt");
    if (accelerator.shift) g_variant_builder_add(&keys, "s", "Shift");
    if (accelerator.super) g_variant_builder_add(&keys, "s", "Super");
    const char* name = chord.keyval ? gdk_keyval_name(chord.keyval) : nullptr;
    g_variant_builder_add(&keys, "s", name ? name : accelerator.key.c_str());
    GVariantBuilder chords;
    g_variant_builder_init(&chords, G_VARIANT_TYPE("aas"));
    g_variant_builder_add_value(&chords, g_variant_builder_end(&keys));
    return g_variant_builder_end(&chords);
}

// dbusmenu labels mark the access key with "_"; a literal one is doubled.
std::string menu_label(const std::string& text) {
    std::string label;
    for (char c : text) {
        label += c;
        if (c == '_') label += '_';
    }
    return label;
}

// An "ai" value.
GVariant* int32_array(const std::vector<int32_t>& values) {
    if (values.empty()) return g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0);
    return g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, values.data(), values.size(), sizeof(int32_t));
}

// The item properties the menu has, as WantedProperties knows them.
constexpr std::string_view item_property_names[] = {"type",        "label",        "enabled",   "visible",
                                                    "children-display", "toggle-type", "toggle-state",
                                                    "shortcut",    "icon-data"};

// Whether an IconPixmap value shows `image`, whose pixels are `argb` (none
// when empty).
bool shows(GVariant* pixmaps, const std::optional<RgbaImage>& image, const std::vector<unsigned char>& argb) {
    const bool none = g_variant_n_children(pixmaps) == 0;
    if (none || argb.empty()) return none && argb.empty();
    int32_t width = 0, height = 0;
    GVariant* pixels = nullptr;
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &pixels);
    GVariantPtr owned_pixels(pixels);
    size_t size = 0;
    const void* data = g_variant_get_fixed_array(pixels, &size, 1);
    return static_cast<uint32_t>(width) == image->width && static_cast<uint32_t>(height) == image->height &&
           size == argb.size() && std::memcmp(data, argb.data(), size) == 0;
}

}  // namespace

std::vector<unsigned char> argb32_from_rgba(const RgbaImage& image) {
    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    std::vector<unsigned char> argb(pixels * 4);
    if (!image.rgba) return {};
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char* in = image.rgba + i * 4;
        unsigned char* out = argb.data() + i * 4;
        out[0] = in[3];
        out[1] = in[0];
        out[2] = in[1];
        out[3] = in[2];
    }
    return argb;
}

GVariantPtr TrayIconPixmaps::of(const std::optional<RgbaImage>& image) {
    std::vector<unsigned char> argb;
    if (image && image->rgba) argb = argb32_from_rgba(*image);
    for (const GVariantPtr& built : built_)
        if (shows(built.get(), image, argb)) return GVariantPtr(g_variant_ref(built.get()));
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    if (!argb.empty()) {
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        g_variant_builder_add(&builder, "(ii@ay)", static_cast<int32_t>(image->width),
                              static_cast<int32_t>(image->height), bytes);
    }
    if (built_.size() >= kKept) built_.erase(built_.begin());
    built_.emplace_back(g_variant_ref_sink(g_variant_builder_end(&builder)));
    return GVariantPtr(g_variant_ref(built_.back().get()));
}

std::vector<TrayMenuItem> number_menu(const Menu& menu) {
    std::vector<TrayMenuItem> items(1);
    IconDataCache icons;
    number_entries(menu.entries, 0, items, icons);
    return items;
}

bool MenuIdSorter::take(int32_t id) {
    if (!known(id)) {
        note_unknown(id);
        return false;
    }
    if (taken_[static_cast<size_t>(id)]) return false;
    taken_[static_cast<size_t>(id)] = true;
    return true;
}

void MenuIdSorter::check(int32_t id) {
    if (!known(id)) note_unknown(id);
}

void MenuIdSorter::note_unknown(int32_t id) {
    if (unknown_.size() < kMaxReportedMenuIds && std::find(unknown_.begin(), unknown_.end(), id) == unknown_.end())
        unknown_.push_back(id);
}

WantedProperties::WantedProperties(GVariant* names) {
    if (!names || g_variant_n_children(names) == 0) return;  // all
    mask_ = 0;
    GVariantIter iter;
    g_variant_iter_init(&iter, names);
    const char* name;
    while (g_variant_iter_next(&iter, "&s", &name))
        for (size_t i = 0; i < std::size(item_property_names); ++i)
            if (item_property_names[i] == name) mask_ |= 1u << i;
}

bool WantedProperties::operator()(std::string_view name) const {
    for (size_t i = 0; i < std::size(item_property_names); ++i)
        if (item_property_names[i] == name) return mask_ & (1u << i);
    return false;
}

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
    entry->icons_ = &icons;
    entry->bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" +
                       std::to_string(sequence);
    entry->item_id_ = spec.id.empty() ? "tray-" + std::to_string(sequence) : spec.id;
    entry->icon_pixmaps_ = icons.of(spec.icon);
    // The pixels are in the shared value now; the caller's image may go.
    if (entry->spec_.icon) entry->spec_.icon->rgba = nullptr;
    entry->cancellable_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    entry->alive_ = std::make_shared<TrayEntry*>(entry.get());
    entry->address_ = *address;

    // Each entry has a connection of its own: every item is exported at the
    // same object path, told apart by its bus name.
    GErrorPtr error;
    auto connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        address->c_str(), connection_flags, nullptr, nullptr, error.out()));
    if (!connection)
        return fail(std::string("cannot create a tray entry: cannot connect to the D-Bus session bus: ") +
                    error->message);
    if (auto attached = entry->attach(std::move(connection)); !attached)
        return fail("cannot create a tray entry: " + attached.error());
    return entry;
}

TrayEntry::~TrayEntry() {
    *alive_ = nullptr;
    g_cancellable_cancel(cancellable_.get());
    if (reconnect_source_) g_source_remove(reconnect_source_);
    detach();
}

Result<> TrayEntry::attach(GObjectPtr<GDBusConnection> connection) {
    connection_ = std::move(connection);
    GDBusConnection* bus = connection_.get();
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    closed_handler_ = g_signal_connect(bus, "closed", G_CALLBACK(on_connection_closed), this);

    static const GDBusInterfaceVTable item_vtable = {on_item_call, on_item_property, nullptr, {}};
    GErrorPtr error;
    item_registration_ = g_dbus_connection_register_object(bus, item_path, introspection()->interfaces[0],
                                                           &item_vtable, this, nullptr, error.out());
    if (item_registration_ == 0) return fail(std::string(error->message));
    if (auto exported = export_menu(); !exported) return exported;
    if (spec_.visible) own_bus_name();
    watcher_watch_ = g_bus_watch_name_on_connection(bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                    on_watcher_appeared, on_watcher_vanished, this, nullptr);
    return {};
}

Result<> TrayEntry::export_menu() {
    static const GDBusInterfaceVTable menu_vtable = {on_menu_call, on_menu_property, nullptr, {}};
    GDBusConnection* bus = connection_.get();
    if (menu_items_.empty() && menu_registration_)
        g_dbus_connection_unregister_object(bus, std::exchange(menu_registration_, 0));
    if (menu_items_.empty() || menu_registration_) return {};
    GErrorPtr error;
    menu_registration_ = g_dbus_connection_register_object(bus, menu_path, introspection()->interfaces[1],
                                                           &menu_vtable, this, nullptr, error.out());
    if (menu_registration_ == 0) return fail(std::string(error->message));
    return {};
}

void TrayEntry::detach() {
    if (!connection_) return;
    GDBusConnection* bus = connection_.get();
    if (watcher_watch_) g_bus_unwatch_name(std::exchange(watcher_watch_, 0));
    if (name_owner_) g_bus_unown_name(std::exchange(name_owner_, 0));
    if (menu_registration_) g_dbus_connection_unregister_object(bus, std::exchange(menu_registration_, 0));
    if (item_registration_) g_dbus_connection_unregister_object(bus, std::exchange(item_registration_, 0));
    if (closed_handler_) g_signal_handler_disconnect(bus, std::exchange(closed_handler_, 0));
    name_acquired_ = false;
    watcher_present_ = false;
    g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
    connection_.reset();
}

// The bus dropped the connection (it does so to a peer that sent or was to
// receive more than it allows), or the bus itself went: the entry would be
// gone from the tray for good. It connects again at once, then, while the bus
// cannot be reached, after a growing pause.
void TrayEntry::on_connection_closed(GDBusConnection*, gboolean, GError*, gpointer self) {
    auto* entry = static_cast<TrayEntry*>(self);
    entry->detach();
    entry->reconnect_delay_s_ = 0;
    entry->connect_again();
}

gboolean TrayEntry::on_reconnect_due(gpointer self) {
    auto* entry = static_cast<TrayEntry*>(self);
    entry->reconnect_source_ = 0;
    entry->connect_again();
    return G_SOURCE_REMOVE;
}

void TrayEntry::connect_again() {
    g_dbus_connection_new_for_address(
        address_.c_str(), connection_flags, nullptr, cancellable_.get(),
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<TrayEntry*>> alive(static_cast<std::shared_ptr<TrayEntry*>*>(data));
            GErrorPtr error;
            auto connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_finish(result, error.out()));
            TrayEntry* entry = **alive;
            if (!entry) return;  // gone meanwhile; the new connection goes with this scope
            if (connection && entry->attach(std::move(connection))) {
                entry->reconnect_delay_s_ = 0;
                return;
            }
            entry->detach();
            entry->reconnect_delay_s_ = std::min(entry->reconnect_delay_s_ ? entry->reconnect_delay_s_ * 2 : 1, 60u);
            entry->reconnect_source_ = g_timeout_add_seconds(entry->reconnect_delay_s_, on_reconnect_due, entry);
        },
        new std::shared_ptr<TrayEntry*>(alive_));
}

void TrayEntry::own_bus_name() {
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
    entry->watcher_present_ = true;
    entry->register_with_watcher();
}

void TrayEntry::on_watcher_vanished(GDBusConnection*, const char*, gpointer self) {
    static_cast<TrayEntry*>(self)->watcher_present_ = false;
}

void TrayEntry::register_with_watcher() {
    if (!name_acquired_ || !watcher_present_) return;
    // A refusal or a watcher that goes away again changes nothing here: the
    // next watcher to appear gets the entry.
    g_dbus_connection_call(connection_.get(), watcher_name, watcher_path, watcher_name,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                           [](GObject* source, GAsyncResult* result, gpointer) {
                               GErrorPtr error;
                               GVariantPtr reply(g_dbus_connection_call_finish(
                                   G_DBUS_CONNECTION(source), result, error.out()));
                           },
                           nullptr);
}

// ----------------------------------------------------- StatusNotifierItem --

GVariant* TrayEntry::item_property(const std::string& name) const {
    const bool has_menu = !menu_items_.empty();
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(item_id_.c_str());
    if (name == "Title") return g_variant_new_string(spec_.title.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconThemePath" || name == "IconName" || name == "OverlayIconName" ||
        name == "AttentionIconName" || name == "AttentionMovieName")
        return g_variant_new_string("");
    if (name == "IconPixmap") return g_variant_ref(icon_pixmaps_.get());
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
        return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    if (name == "ToolTip") {
        GVariant* no_icons = g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
        return g_variant_new("(s@a(iiay)ss)", "", no_icons, spec_.tooltip.c_str(), "");
    }
    if (name == "ItemIsMenu") return g_variant_new_boolean(spec_.menu_on_left_click && has_menu);
    if (name == "Menu") return g_variant_new_object_path(has_menu ? menu_path : no_menu_path);
    return nullptr;
}

GVariant* TrayEntry::on_item_property(GDBusConnection*, const char*, const char*, const char*,
                                      const char* property, GError** error, gpointer self) {
    GVariant* value = static_cast<TrayEntry*>(self)->item_property(property);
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
    for (const auto& row : kClicks)
        if (row.name == method) {
            click = TrayClick{.button = row.button};
            g_variant_get(parameters, "(ii)", &click->x, &click->y);
        }
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (!click || !entry->spec_.on_click) return;
    post_task([handler = entry->spec_.on_click, click = *click] { handler(click); });
}

// ------------------------------------------------------------- dbusmenu --

GVariant* TrayEntry::menu_item_properties(const TrayMenuItem& item, const WantedProperties& wanted) const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    if (!item.entry) {
        if (wanted("children-display"))
            g_variant_builder_add(&builder, "{sv}", "children-display", g_variant_new_string("submenu"));
        return g_variant_builder_end(&builder);
    }
    const MenuEntry& entry = *item.entry;
    if (entry.separator) {
        if (wanted("type"))
            g_variant_builder_add(&builder, "{sv}", "type", g_variant_new_string("separator"));
    } else {
        if (wanted("label"))
            g_variant_builder_add(&builder, "{sv}", "label",
                                  g_variant_new_string(menu_label(entry.text).c_str()));
        if (is_submenu(entry) && wanted("children-display"))
            g_variant_builder_add(&builder, "{sv}", "children-display", g_variant_new_string("submenu"));
        if (entry.accelerator && wanted("shortcut"))
            g_variant_builder_add(&builder, "{sv}", "shortcut", shortcut(*entry.accelerator));
        if (item.icon_data && wanted("icon-data"))
            g_variant_builder_add(&builder, "{sv}", "icon-data", item.icon_data.get());
        if (entry.checked && wanted("toggle-type"))
            g_variant_builder_add(&builder, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
        if (entry.checked && wanted("toggle-state"))
            g_variant_builder_add(&builder, "{sv}", "toggle-state", g_variant_new_int32(*entry.checked ? 1 : 0));
    }
    if (wanted("enabled"))
        g_variant_builder_add(&builder, "{sv}", "enabled", g_variant_new_boolean(entry.enabled));
    if (wanted("visible"))
        g_variant_builder_add(&builder, "{sv}", "visible", g_variant_new_boolean(TRUE));
    return g_variant_builder_end(&builder);
}

GVariant* TrayEntry::menu_layout(int32_t id, int32_t depth, const WantedProperties& wanted) const {
    const TrayMenuItem& item = menu_items_[static_cast<size_t>(id)];
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (depth != 0)
        for (int32_t child : item.children)
            g_variant_builder_add(&children, "v", menu_layout(child, depth < 0 ? -1 : depth - 1, wanted));
    return g_variant_new("(i@a{sv}@av)", id, menu_item_properties(item, wanted),
                         g_variant_builder_end(&children));
}

void TrayEntry::menu_event(int32_t id, const char* event_id) {
    if (std::strcmp(event_id, "clicked") != 0) return;
    const MenuEntry* entry = menu_items_[static_cast<size_t>(id)].entry;
    if (!entry || entry->separator || !entry->enabled || is_submenu(*entry)) return;
    // The handler runs on its own turn of the loop, after the reply has gone.
    std::function<void()> task;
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

// Answers every method of com.canonical.dbusmenu: a row per method.
const TrayEntry::MenuMethodRow TrayEntry::kMenuMethods[] = {
    {"GetLayout", &TrayEntry::get_layout},
    {"GetGroupProperties", &TrayEntry::get_group_properties},
    {"GetProperty", &TrayEntry::get_property},
    {"Event", &TrayEntry::event},
    {"EventGroup", &TrayEntry::event_group},
    {"AboutToShow", &TrayEntry::about_to_show},
    {"AboutToShowGroup", &TrayEntry::about_to_show_group},
};

void TrayEntry::on_menu_call(GDBusConnection*, const char*, const char*, const char*,
                             const char* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self) {
    auto* entry = static_cast<TrayEntry*>(self);
    const std::string_view name = method;
    for (const MenuMethodRow& row : kMenuMethods)
        if (row.name == name) return (entry->*row.handler)(parameters, invocation);
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
}

void TrayEntry::get_layout(GVariant* parameters, GDBusMethodInvocation* invocation) {
    int32_t parent, depth;
    GVariant* names;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    GVariantPtr names_owner(names);
    if (!known_item(parent)) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "unknown menu item %d", parent);
        return;
    }
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", revision_, menu_layout(parent, depth, WantedProperties(names))));
}

void TrayEntry::get_group_properties(GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariant *ids, *names;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    GVariantPtr ids_owner(ids), names_owner(names);
    const WantedProperties wanted(names);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ia{sv})"));
    auto add = [&](int32_t id) {
        g_variant_builder_add(&builder, "(i@a{sv})", id,
                              menu_item_properties(menu_items_[static_cast<size_t>(id)], wanted));
    };
    size_t count = 0;
    const auto* named = static_cast<const int32_t*>(g_variant_get_fixed_array(ids, &count, sizeof(int32_t)));
    if (count == 0) {
        for (const TrayMenuItem& item : menu_items_) add(item.id);
    } else {
        MenuIdSorter sorter(menu_items_.size());
        for (size_t i = 0; i < count; ++i)
            if (sorter.take(named[i])) add(named[i]);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&builder)));
}

void TrayEntry::get_property(GVariant* parameters, GDBusMethodInvocation* invocation) {
    int32_t id;
    const char* property;
    g_variant_get(parameters, "(i&s)", &id, &property);
    GVariant* value = nullptr;
    if (known_item(id)) {
        GVariantPtr properties(g_variant_ref_sink(
            menu_item_properties(menu_items_[static_cast<size_t>(id)], WantedProperties::all())));
        value = g_variant_lookup_value(properties.get(), property, nullptr);
    }
    if (!value) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "no property %s on menu item %d", property, id);
        return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
}

void TrayEntry::event(GVariant* parameters, GDBusMethodInvocation* invocation) {
    int32_t id;
    const char* event_id;
    g_variant_get(parameters, "(i&svu)", &id, &event_id, nullptr, nullptr);
    if (!known_item(id)) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "unknown menu item %d", id);
        return;
    }
    const std::string kind(event_id);  // the parameters go with the reply
    g_dbus_method_invocation_return_value(invocation, nullptr);
    menu_event(id, kind.c_str());
}

// Only clicks do anything; each item is clicked at most once a call.
void TrayEntry::event_group(GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariantIter* events;
    g_variant_get(parameters, "(a(isvu))", &events);
    MenuIdSorter sorter(menu_items_.size());
    std::vector<int32_t> clicked;
    int32_t id;
    const char* event_id;
    GVariant* data;
    uint32_t timestamp;
    while (g_variant_iter_loop(events, "(i&svu)", &id, &event_id, &data, &timestamp)) {
        if (std::strcmp(event_id, "clicked") != 0)
            sorter.check(id);
        else if (sorter.take(id))
            clicked.push_back(id);
    }
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", int32_array(sorter.unknown())));
    for (int32_t item : clicked) menu_event(item, "clicked");
}

void TrayEntry::about_to_show(GVariant*, GDBusMethodInvocation* invocation) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
}

void TrayEntry::about_to_show_group(GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariant* ids;
    g_variant_get(parameters, "(@ai)", &ids);
    GVariantPtr ids_owner(ids);
    size_t count = 0;
    const auto* named = static_cast<const int32_t*>(g_variant_get_fixed_array(ids, &count, sizeof(int32_t)));
    MenuIdSorter sorter(menu_items_.size());
    for (size_t i = 0; i < count; ++i) sorter.check(named[i]);
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@ai@ai)", int32_array({}), int32_array(sorter.unknown())));
}

// ----------------------------------------------------------------- changes --

void TrayEntry::emit_item_signal(const char* signal, GVariant* parameters) {
    GVariantPtr owned(parameters ? g_variant_ref_sink(parameters) : nullptr);
    if (!connection_ || !item_registration_) return;  // a new connection exports the entry as it is then
    g_dbus_connection_emit_signal(connection_.get(), nullptr, item_path, "org.kde.StatusNotifierItem", signal,
                                  owned.get(), nullptr);
}

void TrayEntry::emit_menu_signal(const char* signal, GVariant* parameters) {
    GVariantPtr owned(g_variant_ref_sink(parameters));
    if (!connection_ || !menu_registration_) return;
    g_dbus_connection_emit_signal(connection_.get(), nullptr, menu_path, "com.canonical.dbusmenu", signal,
                                  owned.get(), nullptr);
}

void TrayEntry::set_title(const std::string& title) {
    spec_.title = title;
    emit_item_signal("NewTitle", nullptr);
}

void TrayEntry::set_tooltip(const std::string& tooltip) {
    spec_.tooltip = tooltip;
    emit_item_signal("NewToolTip", nullptr);
}

void TrayEntry::set_icon(const std::optional<RgbaImage>& icon, bool is_template) {
    icon_pixmaps_ = icons_->of(icon);
    spec_.icon = icon;
    if (spec_.icon) spec_.icon->rgba = nullptr;  // as at creation: the pixels live in the value
    spec_.icon_is_template = is_template;
    emit_item_signal("NewIcon", nullptr);
}

void TrayEntry::set_menu(const std::optional<Menu>& menu) {
    spec_.menu = menu;
    menu_items_ = spec_.menu ? number_menu(*spec_.menu) : std::vector<TrayMenuItem>{};
    ++revision_;
    if (connection_) (void)export_menu();
    emit_menu_signal("LayoutUpdated", g_variant_new("(ui)", revision_, 0));
}

Result<> TrayEntry::change_item(const std::string& id, const MenuItemChange& change) {
    if (!spec_.menu) return fail("menu item `" + id + "` not found");
    if (auto changed = change_menu_entry(spec_.menu->entries, id, change); !changed) return changed;
    ++revision_;
    // The entries changed in place, so the numbering stands; an item shown
    // in several places changed in each.
    GVariantBuilder updated;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    for (const TrayMenuItem& item : menu_items_)
        if (item.entry && item.entry->id == id)
            g_variant_builder_add(&updated, "(i@a{sv})", item.id, menu_item_properties(item, WantedProperties::all()));
    emit_menu_signal("ItemsPropertiesUpdated",
                     g_variant_new("(@a(ia{sv})@a(ias))", g_variant_builder_end(&updated),
                                   g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0)));
    return {};
}

void TrayEntry::set_visible(bool visible) {
    if (spec_.visible == visible) return;
    spec_.visible = visible;
    if (!connection_) return;  // a new connection takes the name as the entry is then
    if (visible) {
        own_bus_name();
    } else if (name_owner_) {
        g_bus_unown_name(std::exchange(name_owner_, 0));
        name_acquired_ = false;
    }
}

void TrayEntry::set_menu_on_left_click(bool on_left_click) {
    spec_.menu_on_left_click = on_left_click;
}

GVariant* TrayEntry::on_menu_property(GDBusConnection*, const char*, const char*, const char*,
                                      const char* property, GError** error, gpointer) {
    const std::string_view name = property;
    if (name == "Version") return g_variant_new_uint32(3);
    if (name == "TextDirection") return g_variant_new_string("ltr");
    if (name == "Status") return g_variant_new_string("normal");
    if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

}  // namespace kavro::platform::gtk
