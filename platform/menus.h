// Menus: the application menu that every window carries, a window's own menu
// bar, context menus, and the menus of tray entries (trays.h). The core owns
// what it creates: a handle through which it changes the menu, and whose end
// takes the menu away.
//
// Threads: every member runs on the event-loop thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/images.h"
#include "support/result.h"

namespace kavro::platform {

// A standard action the desktop performs itself; the application adds none
// of its own to the application menu.
enum class StandardAction {
    about, services, hide, hide_others, show_all, bring_all_to_front, quit,
    close_window, undo, redo, cut, copy, paste, select_all,
    toggle_fullscreen, minimize, maximize,
};

// A key with modifiers that chooses a menu item from the keyboard. `key` is
// "A" to "Z", "0" to "9", "F1" to "F24", one of the names of
// kAcceleratorKeyNames, or one printable ASCII character.
struct Accelerator {
    bool ctrl = false, shift = false, alt = false, super = false;
    std::string key;
    bool operator==(const Accelerator&) const = default;
};

inline constexpr std::string_view kAcceleratorKeyNames[] = {
    "Enter", "Space", "Tab", "Escape", "Backspace", "Delete", "Insert", "Home", "End",
    "PageUp", "PageDown", "Up", "Down", "Left", "Right", "Plus", "Minus",
};

// The icon of a menu item. The pixels are shared and never change; `owner`
// keeps them alive as long as any copy of the entry.
struct MenuIcon {
    RgbaImage image;
    std::shared_ptr<const void> owner;
};

struct MenuEntry {
    // Exactly one of these kinds: a separator, a standard action, an item
    // with an id, or a submenu.
    bool separator = false;
    std::optional<StandardAction> action;
    // Items of the core's own (a tray's or a page's) have an id, which the
    // platform hands back when the user chooses them; a submenu may have one.
    std::string id;
    std::string text;
    bool enabled = true;
    // A check item when set: its mark shows when true.
    std::optional<bool> checked;
    std::vector<MenuEntry> submenu;
    // A submenu even while it is empty or has an id (see `is_submenu`).
    bool submenu_kind = false;
    std::optional<Accelerator> accelerator;
    std::optional<MenuIcon> icon;
};

// Whether the entry opens a submenu: it says so, has entries, or is neither
// a separator, nor an action, nor an item with an id (an empty "Help").
inline bool is_submenu(const MenuEntry& entry) {
    return entry.submenu_kind || !entry.submenu.empty() ||
           (!entry.separator && !entry.action && entry.id.empty());
}

struct Menu {
    std::vector<MenuEntry> entries;
};

// Told the id of an item of the core's own when the user chooses it (the
// platform performs standard actions itself). Runs on the event-loop thread,
// on a turn of its own after the menu closed.
using MenuItemChosen = std::function<void(const std::string& item_id)>;

// Where a context menu opens: a point of the window's content (its web
// view), from the content's top left corner.
struct MenuPosition {
    double x = 0, y = 0;
    bool physical = false;  // physical pixels; otherwise logical ones
};

// A change to an item of a menu, which is found by its id (every entry
// with that id, where an item shows in several places); what is not set
// stays as it is.
struct MenuItemChange {
    std::optional<std::string> text;
    std::optional<bool> enabled;
    std::optional<bool> checked;
};

// Runs `visit` on every entry with that id, depth first through the
// submenus; returns how many there were (an empty id names no entry).
inline size_t for_each_menu_entry(std::vector<MenuEntry>& entries, std::string_view id,
                                  const std::function<void(MenuEntry&)>& visit) {
    if (id.empty()) return 0;
    size_t found = 0;
    for (MenuEntry& entry : entries) {
        if (entry.id == id) {
            visit(entry);
            ++found;
        }
        found += for_each_menu_entry(entry.submenu, id, visit);
    }
    return found;
}

// The first entry with that id, depth first; none when no entry has it.
inline MenuEntry* find_menu_entry(std::vector<MenuEntry>& entries, std::string_view id) {
    if (id.empty()) return nullptr;
    for (MenuEntry& entry : entries) {
        if (entry.id == id) return &entry;
        if (MenuEntry* inner = find_menu_entry(entry.submenu, id)) return inner;
    }
    return nullptr;
}

// Applies `change` to every entry with that id, or fails with
// "menu item `<id>` not found".
inline Result<> change_menu_entry(std::vector<MenuEntry>& entries, const std::string& id,
                                  const MenuItemChange& change) {
    const size_t changed = for_each_menu_entry(entries, id, [&](MenuEntry& entry) {
        if (change.text) entry.text = *change.text;
        if (change.enabled) entry.enabled = *change.enabled;
        if (change.checked) entry.checked = *change.checked;
    });
    if (changed == 0) return fail("menu item `" + id + "` not found");
    return {};
}

// A menu as the core holds it: the application menu, or a window's own.
// Dropping the handle takes the menu away. Event-loop thread only; a handle
// that outlives its platform (or its window) does nothing.
class MenuHandle {
public:
    virtual ~MenuHandle() = default;
    // Replaces every entry; windows that carry the menu show the new one.
    // `on_item` hears the items of the core's own from now on.
    virtual void set_menu(const Menu& menu, MenuItemChosen on_item) = 0;
    // Fails as `change_menu_entry` does.
    virtual Result<> change_item(const std::string& id, const MenuItemChange& change) = 0;
};

class Menus {
public:
    virtual ~Menus() = default;

    // The application menu, which every window carries as its menu bar
    // while the handle lives (except a window with a menu of its own): set
    // before the loop runs (Host::run). A menu set through the handle shows
    // at once in every window that carries it.
    virtual Result<std::unique_ptr<MenuHandle>> set_application_menu(const Menu& menu) = 0;

    // A window's own menu bar, in place of the application menu, while the
    // handle lives; dropping it gives the window the application menu again.
    // A later call for the same window replaces the menu, and the earlier
    // handle then does nothing. Fails with "window not found".
    virtual Result<std::unique_ptr<MenuHandle>> set_window_menu(const std::string& label, const Menu& menu,
                                                                MenuItemChosen on_item) = 0;

    // Opens `menu` as a context menu over the window's content, at `at` or
    // (none) where the pointer is, until the user chooses an item or
    // dismisses it. Fails with "window not found".
    virtual Result<> popup_menu(const std::string& label, const Menu& menu, std::optional<MenuPosition> at,
                                MenuItemChosen on_item) = 0;
};

}  // namespace kavro::platform
