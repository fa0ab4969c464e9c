// The application menu every window carries: the standard one the
// application installs, or, while a page's document lives, the menu that
// page set ("plugin:menu|set_as_app_menu"). One per host:
// host.shared<ApplicationMenu>(); the application hands it its handle.
//
// Threads: the event-loop thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/menus.h"
#include "support/result.h"

namespace kavro::services::menu {

class ApplicationMenu {
public:
    // The handle of the standard menu `standard`, set at start-up.
    void adopt(std::unique_ptr<platform::MenuHandle> handle, platform::Menu standard);
    bool adopted() const { return handle_ != nullptr; }

    const platform::Menu& standard() const { return standard_; }

    // Every window without a menu of its own shows `menu` at once.
    void show(const platform::Menu& menu, platform::MenuItemChosen on_item);
    void change(const std::string& entry_id, const platform::MenuItemChange& change);
    // The standard menu again.
    void restore();

private:
    std::unique_ptr<platform::MenuHandle> handle_;
    platform::Menu standard_;
};

}  // namespace kavro::services::menu
