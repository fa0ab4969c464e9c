// Menus as GTK widgets: a window's menu bar and context menus are built
// from the seam's menu entries, one widget per entry, and built again when
// the menu changes.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/menus.h"

namespace kavro::platform::gtk {

// What choosing an entry does: a standard action, or an item of the core's
// own, named by its id. Called from the item's "activate" signal.
using MenuActivated = std::function<void(std::optional<StandardAction> action, const std::string& item_id)>;

// The keyval and modifiers of an accelerator; a keyval of 0 when this
// desktop has no such key.
struct KeyChord {
    guint keyval = 0;
    GdkModifierType modifiers = GdkModifierType(0);
};
KeyChord key_chord(const Accelerator& accelerator);

// Appends a widget per entry to `shell` (a menu bar or a menu): separators,
// submenus, check items with their mark, insensitive entries where
// disabled, icons (scaled to the menu's icon size) and accelerators. With
// `accelerators`, an item's accelerator chooses it from the keyboard while
// the group is on a window; without, it is only shown. Entries of standard
// actions this desktop lacks are left out, and so is a separator that
// would stand first, last or next to another.
void fill_menu_shell(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
                     const std::shared_ptr<MenuActivated>& activated, GtkAccelGroup* accelerators);

// Removes (and so destroys) every item of `shell`.
void empty_menu_shell(GtkMenuShell* shell);

}  // namespace kavro::platform::gtk
