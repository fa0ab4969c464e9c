// The menu role of the fake platform: the application menu behind its
// handle, windows' own menus and the context menus opened, as the real
// platform keeps them.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/menus.h"
#include "tests/fakes/call_log.h"

namespace kavro::testing {

class FakeMenus : public virtual platform::Menus {
public:
    explicit FakeMenus(CallLog& log) : log_(log) {}
    ~FakeMenus() override { *alive_ = nullptr; }
    FakeMenus(const FakeMenus&) = delete;
    FakeMenus& operator=(const FakeMenus&) = delete;

    Result<std::unique_ptr<platform::MenuHandle>> set_application_menu(const platform::Menu& menu) override;
    // Fail with "window not found" where the composed platform's windows
    // have no such label.
    Result<std::unique_ptr<platform::MenuHandle>> set_window_menu(const std::string& label,
                                                                  const platform::Menu& menu,
                                                                  platform::MenuItemChosen on_item) override;
    Result<> popup_menu(const std::string& label, const platform::Menu& menu,
                        std::optional<platform::MenuPosition> at, platform::MenuItemChosen on_item) override;

    // Every menu set, in order.
    std::vector<platform::Menu> menus;
    // The application menu now: changed through its handle, gone with it;
    // and who hears its items.
    std::optional<platform::Menu> application_menu;
    platform::MenuItemChosen application_menu_items;

    // The windows' own menus now, by window label.
    struct WindowMenu {
        platform::Menu menu;
        platform::MenuItemChosen on_item;
        unsigned generation = 0;
    };
    std::map<std::string, WindowMenu> window_menus;

    // Every context menu opened, in order.
    struct Popup {
        std::string window;
        platform::Menu menu;
        std::optional<platform::MenuPosition> at;
        platform::MenuItemChosen on_item;
    };
    std::vector<Popup> popups;

private:
    friend class FakeMenuHandle;
    friend class FakeWindowMenuHandle;
    bool window_open(const std::string& label) const;

    CallLog& log_;
    unsigned generation_ = 0;
    unsigned window_menu_generation_ = 0;
    std::shared_ptr<FakeMenus*> alive_ = std::make_shared<FakeMenus*>(this);
};

}  // namespace kavro::testing
