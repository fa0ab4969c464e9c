// Tray entries: one StatusNotifierItem per entry, with its menu exported as
// com.canonical.dbusmenu, both spoken directly over GDBus.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

namespace kavro::platform::gtk {

// The icon of an item as StatusNotifierItem wants it: ARGB32 pixels in
// network byte order, rows top to bottom.
std::vector<unsigned char> argb32_from_rgba(const RgbaImage& image);

// The IconPixmap values of the images the entries show, each built once:
// entries that show the same image share one value (a 512x512 image is
// 1 MiB of pixels), and a property read does not build it again.
class TrayIconPixmaps {
public:
    // How many values are kept for sharing. Entries whose icons change keep
    // bringing new images; the oldest value then leaves the cache (the
    // entries showing it keep their own reference).
    static constexpr size_t kKept = 16;

    // The a(iiay) value for `image` (an empty array for none): a reference
    // of the caller's own.
    GVariantPtr of(const std::optional<RgbaImage>& image);

private:
    std::vector<GVariantPtr> built_;
};

// One row of an exported menu: dbusmenu numbers the root 0 and the entries
// 1, 2, ... depth first.
struct TrayMenuItem {
    int32_t id = 0;
    int32_t parent = 0;
    std::vector<int32_t> children;
    const MenuEntry* entry = nullptr;  // null for the root
    GVariantPtr icon_data;             // "icon-data": the entry's icon as PNG bytes, if it has one
};
// Entries of standard actions this desktop lacks are left out.
std::vector<TrayMenuItem> number_menu(const Menu& menu);

// How many unknown ids one dbusmenu call reports back: enough for a host to
// see what it got wrong, never a reply that grows with the call.
inline constexpr size_t kMaxReportedMenuIds = 64;

// Sorts the ids that one dbusmenu call names against a menu of `item_count`
// rows (ids 0 to item_count - 1). A host names each item once; a peer that
// names them a million times in one call must get one answer per item, and
// one action per click, rather than a reply of gigabytes or a million runs
// of an action.
class MenuIdSorter {
public:
    explicit MenuIdSorter(size_t item_count) : taken_(item_count, false) {}

    // True for a known id this call names for the first time; an unknown id
    // is noted (see `unknown`).
    bool take(int32_t id);
    // Notes `id` if it is unknown; a known id is left free to take.
    void check(int32_t id);
    // The unknown ids named, each once, in the order first named, at most
    // kMaxReportedMenuIds of them.
    const std::vector<int32_t>& unknown() const { return unknown_; }

private:
    bool known(int32_t id) const { return id >= 0 && static_cast<size_t>(id) < taken_.size(); }
    void note_unknown(int32_t id);

    std::vector<bool> taken_;
    std::vector<int32_t> unknown_;
};

// The item properties a dbusmenu call asks for, read once per call however
// many names it lists; none listed: all of them.
class WantedProperties {
public:
    static WantedProperties all() { return WantedProperties(); }
    explicit WantedProperties(GVariant* names);  // "as"
    bool operator()(std::string_view name) const;

private:
    WantedProperties() = default;
    unsigned mask_ = ~0u;
};

class TrayEntry {
public:
    // `sequence` numbers the entries of this process from 1; it makes the bus
    // name and, without a configured id, the item id. Fails when the session
    // bus cannot be reached. An entry whose connection is lost later (the bus
    // drops a peer it will not serve) connects again, takes its bus name
    // again and registers with the watcher again. `icons` gives the
    // IconPixmap values of the entry's images and outlives the entry.
    // `on_standard_action` performs a standard action that a tray menu item
    // names.
    static Result<std::unique_ptr<TrayEntry>> create(
        const TraySpec& spec, unsigned sequence, TrayIconPixmaps& icons,
        std::function<void(StandardAction)> on_standard_action);
    ~TrayEntry();
    TrayEntry(const TrayEntry&) = delete;
    TrayEntry& operator=(const TrayEntry&) = delete;

    const std::string& bus_name() const { return bus_name_; }
    // The connection the entry is on now; none while it connects again.
    GDBusConnection* connection() const { return connection_.get(); }

    // Changes, told to the desktop's StatusNotifierHost by the item's New*
    // signals. A host reads the menu again when its revision grows: a new
    // layout says so with LayoutUpdated, a changed item's properties with
    // ItemsPropertiesUpdated.
    void set_title(const std::string& title);
    void set_tooltip(const std::string& tooltip);
    void set_icon(const std::optional<RgbaImage>& icon, bool is_template);
    void set_menu(const std::optional<Menu>& menu);
    Result<> change_item(const std::string& id, const MenuItemChange& change);
    // A hidden entry gives up its bus name, which takes it out of the
    // desktop's tray; shown, it takes the name and registers again.
    void set_visible(bool visible);
    void set_menu_on_left_click(bool on_left_click);
    // Grows with every change of the menu; GetLayout answers it.
    uint32_t menu_revision() const { return revision_; }

private:
    TrayEntry() = default;

    // Exports the entry on `connection`, takes its bus name and watches for
    // the watcher; `detach` undoes all of it.
    Result<> attach(GObjectPtr<GDBusConnection> connection);
    void detach();
    void connect_again();
    static void on_connection_closed(GDBusConnection*, gboolean remote_peer_vanished, GError*, gpointer self);
    static gboolean on_reconnect_due(gpointer self);

    static void on_item_call(GDBusConnection*, const char* sender, const char* path,
                             const char* interface, const char* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_item_property(GDBusConnection*, const char* sender, const char* path,
                                      const char* interface, const char* property, GError** error,
                                      gpointer self);
    static void on_menu_call(GDBusConnection*, const char* sender, const char* path,
                             const char* interface, const char* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_menu_property(GDBusConnection*, const char* sender, const char* path,
                                      const char* interface, const char* property, GError** error,
                                      gpointer self);
    static void on_name_acquired(GDBusConnection*, const char* name, gpointer self);
    static void on_watcher_appeared(GDBusConnection*, const char* name, const char* owner,
                                    gpointer self);
    static void on_watcher_vanished(GDBusConnection*, const char* name, gpointer self);

    // The dbusmenu methods, one handler each (kMenuMethods in the source).
    using MenuMethod = void (TrayEntry::*)(GVariant* parameters, GDBusMethodInvocation* invocation);
    struct MenuMethodRow {
        std::string_view name;
        MenuMethod handler;
    };
    static const MenuMethodRow kMenuMethods[];
    void get_layout(GVariant* parameters, GDBusMethodInvocation* invocation);
    void get_group_properties(GVariant* parameters, GDBusMethodInvocation* invocation);
    void get_property(GVariant* parameters, GDBusMethodInvocation* invocation);
    void event(GVariant* parameters, GDBusMethodInvocation* invocation);
    void event_group(GVariant* parameters, GDBusMethodInvocation* invocation);
    void about_to_show(GVariant* parameters, GDBusMethodInvocation* invocation);
    void about_to_show_group(GVariant* parameters, GDBusMethodInvocation* invocation);
    bool known_item(int32_t id) const { return id >= 0 && static_cast<size_t>(id) < menu_items_.size(); }

    // Exports the menu object while the entry has a menu, and only then.
    Result<> export_menu();
    void emit_item_signal(const char* signal, GVariant* parameters);
    void emit_menu_signal(const char* signal, GVariant* parameters);

    GVariant* item_property(const std::string& name) const;
    GVariant* menu_item_properties(const TrayMenuItem& item, const WantedProperties& wanted) const;
    GVariant* menu_layout(int32_t id, int32_t depth, const WantedProperties& wanted) const;
    void own_bus_name();
    void register_with_watcher();
    void menu_event(int32_t id, const char* event_id);

    TraySpec spec_;
    std::vector<TrayMenuItem> menu_items_;
    uint32_t revision_ = 1;
    TrayIconPixmaps* icons_ = nullptr;
    std::function<void(StandardAction)> on_standard_action_;
    std::string bus_name_;
    std::string item_id_;
    GVariantPtr icon_pixmaps_;
    std::string address_;  // of the session bus
    GObjectPtr<GDBusConnection> connection_;
    unsigned long closed_handler_ = 0;
    unsigned reconnect_source_ = 0;
    unsigned reconnect_delay_s_ = 0;  // before the next try, after a failed one
    unsigned item_registration_ = 0;
    unsigned menu_registration_ = 0;
    unsigned name_owner_ = 0;
    unsigned watcher_watch_ = 0;
    bool name_acquired_ = false;
    bool watcher_present_ = false;
    // Cancelled when the entry goes, so replies in flight find no entry.
    GObjectPtr<GCancellable> cancellable_;
    // Points at the entry while it lives, for work that may finish after it.
    std::shared_ptr<TrayEntry*> alive_;
};

}  // namespace kavro::platform::gtk
