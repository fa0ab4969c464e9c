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
#include "platform/gtk/trays/menu_calls.h"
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

    // Exports the menu object while the entry has a menu, and only then.
    Result<> export_menu();
    void emit_item_signal(const char* signal, GVariant* parameters);
    void emit_menu_signal(const char* signal, GVariant* parameters);

    GVariant* item_property(const std::string& name) const;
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
