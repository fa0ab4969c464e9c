// Tray entries: an icon in the desktop's status area, with a tooltip and
// optionally a menu (menus.h). The core owns each entry it creates through a
// handle: it changes the entry through it, and dropping it removes the entry.
//
// Threads: every member runs on the event-loop thread, and so does a
// spec's `on_menu_item`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/menus.h"
#include "support/result.h"

namespace kavro::platform {

// A click on the entry itself (not on its menu), at a point of the screen.
struct TrayClick {
    enum class Button { left, middle, right };
    Button button = Button::left;
    int32_t x = 0, y = 0;
};

struct TraySpec {
    std::string id;          // empty: the platform generates a unique one
    std::optional<RgbaImage> icon;
    bool icon_is_template = false;
    std::string title;
    std::string tooltip;
    std::optional<Menu> menu;
    bool menu_on_left_click = true;
    // A hidden entry is not on the desktop until it is shown.
    bool visible = true;
    // Called with the item id when the user chooses a menu item.
    MenuItemChosen on_menu_item;
    // Called when the user clicks the entry and the desktop leaves the
    // click to it (a left click opens the menu instead where it is set to).
    std::function<void(const TrayClick&)> on_click;
};

// One tray entry as the core holds it. Changes show in the desktop at once;
// dropping the handle removes the entry. Event-loop thread only; a handle
// that outlives its platform does nothing.
class TrayHandle {
public:
    virtual ~TrayHandle() = default;
    virtual void set_title(const std::string& title) = 0;
    virtual void set_tooltip(const std::string& tooltip) = 0;
    // The pixels are read during the call.
    virtual void set_icon(const std::optional<RgbaImage>& icon, bool is_template) = 0;
    // None: the entry shows no menu.
    virtual void set_menu(const std::optional<Menu>& menu) = 0;
    // An item of the entry's menu; fails as `change_menu_entry` does.
    virtual Result<> change_item(const std::string& id, const MenuItemChange& change) = 0;
    // A hidden entry leaves the desktop; shown again, it comes back as it is.
    virtual void set_visible(bool visible) = 0;
    virtual void set_menu_on_left_click(bool on_left_click) = 0;
};

class Trays {
public:
    virtual ~Trays() = default;

    // An entry may be created whenever the event-loop thread likes: before
    // the loop runs or while it runs. (The application creates its
    // configured entry before the loop and its menu entry from the start-up
    // hook, once the main window exists.) The icon's pixels are read during
    // the call.
    virtual Result<std::unique_ptr<TrayHandle>> create_tray(const TraySpec& spec) = 0;
};

}  // namespace kavro::platform
