// Menus: the application menu that every window carries, and the menus of
// tray entries (trays.h). The core owns what it creates: a handle through
// which it changes the menu, and whose end takes the menu away.
//
// Threads: every member runs on the event-loop thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace kavro::platform {

// A standard action the desktop performs itself; the application adds none
// of its own to the application menu.
enum class StandardAction {
    about, services, hide, hide_others, quit,
    close_window, undo, redo, cut, copy, paste, select_all,
    toggle_fullscreen, minimize, maximize,
};

struct MenuEntry {
    // Exactly one of these kinds: a separator, a standard action, an item
    // with an id (tray menus), or a submenu.
    bool separator = false;
    std::optional<StandardAction> action;
    std::string id;
    std::string text;
    bool enabled = true;
    // A check item when set (tray menus): its mark shows when true.
    std::optional<bool> checked;
    std::vector<MenuEntry> submenu;
};

struct Menu {
    std::vector<MenuEntry> entries;
};

// A change to one item of a menu, which is found by its id; what is not
// set stays as it is.
struct MenuItemChange {
    std::optional<std::string> text;
    std::optional<bool> enabled;
    std::optional<bool> checked;
};

// The entry with that id, searched depth first through the submenus; none
// when no entry has it (an empty id names no entry).
inline MenuEntry* find_menu_entry(std::vector<MenuEntry>& entries, std::string_view id) {
    if (id.empty()) return nullptr;
    for (MenuEntry& entry : entries) {
        if (entry.id == id) return &entry;
        if (MenuEntry* inner = find_menu_entry(entry.submenu, id)) return inner;
    }
    return nullptr;
}

// Applies `change` to the entry with that id, or fails with
// "menu item `<id>` not found".
inline Result<> change_menu_entry(std::vector<MenuEntry>& entries, const std::string& id,
                                  const MenuItemChange& change) {
    MenuEntry* entry = find_menu_entry(entries, id);
    if (!entry) return fail("menu item `" + id + "` not found");
    if (change.text) entry->text = *change.text;
    if (change.enabled) entry->enabled = *change.enabled;
    if (change.checked) entry->checked = *change.checked;
    return {};
}

// The application menu as the core holds it. Dropping the handle takes the
// menu off the windows. Event-loop thread only; a handle that outlives its
// platform does nothing.
class MenuHandle {
public:
    virtual ~MenuHandle() = default;
    // Replaces every entry; windows that carry the menu show the new one.
    virtual void set_menu(const Menu& menu) = 0;
    // Fails as `change_menu_entry` does.
    virtual Result<> change_item(const std::string& id, const MenuItemChange& change) = 0;
};

class Menus {
public:
    virtual ~Menus() = default;

    // The application menu, which every window created while the handle
    // lives carries: set before the loop runs (Host::run).
    virtual Result<std::unique_ptr<MenuHandle>> set_application_menu(const Menu& menu) = 0;
};

}  // namespace kavro::platform
