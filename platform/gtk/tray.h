// Tray entries: one StatusNotifierItem per entry, with its menu exported as
// com.canonical.dbusmenu, both spoken directly over GDBus.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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
};
std::vector<TrayMenuItem> number_menu(const Menu& menu);

class TrayEntry {
public:
    // `sequence` numbers the entries of this process from 1; it makes the bus
    // name and, without a configured id, the item id. Fails when the session
    // bus cannot be reached. `icons` gives the IconPixmap value of the
    // spec's image. `on_standard_action` performs a standard action that a
    // tray menu item names.
    static Result<std::unique_ptr<TrayEntry>> create(
        const TraySpec& spec, unsigned sequence, TrayIconPixmaps& icons,
        std::function<void(StandardAction)> on_standard_action);
    ~TrayEntry();
    TrayEntry(const TrayEntry&) = delete;
    TrayEntry& operator=(const TrayEntry&) = delete;

    const std::string& bus_name() const { return bus_name_; }

private:
    TrayEntry() = default;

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

    GVariant* item_property(const std::string& name) const;
    GVariant* menu_item_properties(const TrayMenuItem& item, GVariant* names) const;
    GVariant* menu_layout(int32_t id, int32_t depth, GVariant* names) const;
    void register_with_watcher();
    void menu_event(int32_t id, const char* event_id);

    TraySpec spec_;
    std::vector<TrayMenuItem> menu_items_;
    std::function<void(StandardAction)> on_standard_action_;
    std::string bus_name_;
    std::string item_id_;
    GVariantPtr icon_pixmaps_;
    GObjectPtr<GDBusConnection> connection_;
    unsigned item_registration_ = 0;
    unsigned menu_registration_ = 0;
    unsigned name_owner_ = 0;
    unsigned watcher_watch_ = 0;
    bool name_acquired_ = false;
    bool watcher_present_ = false;
    // Cancelled when the entry goes, so replies in flight find no entry.
    GObjectPtr<GCancellable> cancellable_;
};

}  // namespace kavro::platform::gtk
