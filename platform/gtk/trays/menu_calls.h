// The com.canonical.dbusmenu methods of a tray entry's menu, apart from
// what they set off: what a call answers, and which items it clicks. Any
// program on the session bus may call them with any arguments the method's
// types allow, so every reply is bounded by the menu, not by the call.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

namespace kavro::platform::gtk {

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

// The item properties of one row, as a floating "a{sv}".
GVariant* menu_item_properties(const TrayMenuItem& item, const WantedProperties& wanted);

// What one call answers: its out arguments, or the error it fails with; and
// the items it clicks, each known and named once, in the order first named.
struct MenuCallAnswer {
    GVariantPtr reply;  // null when the call fails
    GDBusError error = G_DBUS_ERROR_FAILED;
    std::string message;
    std::vector<int32_t> clicked;
};

// Answers `method` with `parameters` (of the method's in type, as GDBus
// checked them against the interface) from the menu as numbered, at
// `revision`.
MenuCallAnswer answer_menu_call(const std::vector<TrayMenuItem>& items, uint32_t revision, std::string_view method,
                                GVariant* parameters);

}  // namespace kavro::platform::gtk
