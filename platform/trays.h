// Tray entries: an icon in the desktop's status area, with a tooltip and
// optionally a menu (menus.h).
//
// Threads: every member runs on the event-loop thread, and so does a
// spec's `on_menu_item`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/menus.h"
#include "support/result.h"

namespace kavro::platform {

struct RgbaImage {
    uint32_t width = 0, height = 0;
    const unsigned char* rgba = nullptr;  // width * height * 4 bytes, rows top to bottom
};

struct TraySpec {
    std::string id;          // empty: the platform generates a unique one
    std::optional<RgbaImage> icon;
    bool icon_is_template = false;
    std::string title;
    std::string tooltip;
    std::optional<Menu> menu;
    bool menu_on_left_click = true;
    // Called with the item id when the user chooses a menu item.
    std::function<void(const std::string& item_id)> on_menu_item;
};

class Trays {
public:
    virtual ~Trays() = default;

    // Tray entries are created before the loop runs (the configured entry)
    // or once it runs (the start-up hook adds the menu entry from
    // `on_ready`).
    virtual Result<> create_tray(const TraySpec& spec) = 0;
};

}  // namespace kavro::platform
