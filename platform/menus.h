// Menus: the application menu that every window carries, and the menus of
// tray entries (trays.h).
//
// Threads: every member runs on the event-loop thread.
#pragma once

#include <optional>
#include <string>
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
    std::vector<MenuEntry> submenu;
};

struct Menu {
    std::vector<MenuEntry> entries;
};

class Menus {
public:
    virtual ~Menus() = default;

    // The application menu, which every window created afterwards carries:
    // set before the loop runs (Host::run).
    virtual Result<> set_application_menu(const Menu& menu) = 0;
};

}  // namespace kavro::platform
