/*
 * Builds the application menu as plain data, without touching the desktop. Each non-empty
 * submenu's list passes through one lambda that drops macOS-only items on other systems and tidies
 * the separators left behind. That lets a single set of lists serve every system.
 */
#include "src/lib/app_menu.h"

#include <initializer_list>

namespace kavro {
namespace {

using platform::MenuEntry;
using platform::StandardAction;

// macos_only defaults to false, so an item written with two values appears on every system.
struct Item {
    StandardAction action;
    const char* text;
    bool macos_only = false;
};

MenuEntry separator() { return {.separator = true}; }

MenuEntry submenu(std::string text, std::vector<MenuEntry> entries) {
    return {.text = std::move(text), .submenu = std::move(entries)};
}

}  // namespace

platform::Menu standard_application_menu(const std::string& product_name, const std::string& os) {
    const bool macos = os == "macos";
    // An empty optional in the list stands for a separator. The test looks at the entries kept so
    // far, not at the list, so dropped items leave no gap: on "linux" the first submenu shrinks to
    // About, one separator, Quit.
    auto items = [&](std::initializer_list<std::optional<Item>> list) {
        std::vector<MenuEntry> entries;
        for (const auto& item : list) {
            if (!item) {
                // Never two separators in a row, nor one at either end.
                if (!entries.empty() && !entries.back().separator) entries.push_back(separator());
                continue;
            }
            if (item->macos_only && !macos) continue;
            entries.push_back({.action = item->action, .text = item->text});
        }
        while (!entries.empty() && entries.back().separator) entries.pop_back();
        return entries;
    };
    // Holds no Item, which is what marks a separator in the lists below.
    const std::optional<Item> sep;
    // Help is given an empty list directly and so has a title but no entries. Close Window appears
    // under both File and Window with the same action.
    return {{
        submenu(product_name,
                items({Item{StandardAction::about, "About"}, sep,
                       Item{StandardAction::services, "Services", true}, sep,
                       Item{StandardAction::hide, "Hide", true},
                       Item{StandardAction::hide_others, "Hide Others", true}, sep,
                       Item{StandardAction::quit, "Quit"}})),
        submenu("File", items({Item{StandardAction::close_window, "Close Window"}})),
        submenu("Edit", items({Item{StandardAction::undo, "Undo"}, Item{StandardAction::redo, "Redo"}, sep,
                               Item{StandardAction::cut, "Cut"}, Item{StandardAction::copy, "Copy"},
                               Item{StandardAction::paste, "Paste"},
                               Item{StandardAction::select_all, "Select All"}})),
        submenu("View", items({Item{StandardAction::toggle_fullscreen, "Toggle Full Screen"}})),
        submenu("Window", items({Item{StandardAction::minimize, "Minimize"},
                                 Item{StandardAction::maximize, "Maximize"}, sep,
                                 Item{StandardAction::close_window, "Close Window"}})),
        submenu("Help", {}),
    }};
}

}  // namespace kavro
