// Where pages' menus are shown: a tray entry's menu, a window's menu bar,
// the application menu. Each place is a MenuDisplay, kept by whoever shows
// the menu there; MenuDisplays (one per host: host.shared<MenuDisplays>())
// tells every live display of a change to a node its menu holds, and takes
// the user's choices back to the page.
//
// Threads: the event-loop thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/menus.h"
#include "services/builtin/menu/menu_node.h"
#include "support/result.h"

namespace kavro::services::menu {

class MenuDisplay : public std::enable_shared_from_this<MenuDisplay> {
public:
    explicit MenuDisplay(std::shared_ptr<MenuNode> root) : root_(std::move(root)) {}
    virtual ~MenuDisplay() = default;

    const std::shared_ptr<MenuNode>& root() const { return root_; }

    // Shows `menu` (the root's items) in this place; `on_item` takes the
    // user's choices there.
    virtual Result<> show(const platform::Menu& menu, platform::MenuItemChosen on_item) = 0;
    // Changes the entries `entry_id` where the menu is shown.
    virtual void change(const std::string& entry_id, const platform::MenuItemChange& change) = 0;

private:
    std::shared_ptr<MenuNode> root_;
};

class MenuDisplays {
public:
    // Shows the display's menu and keeps it up to date while the display
    // lives. Fails as shown_menu or the display's show does, showing nothing.
    Result<> show(const std::shared_ptr<MenuDisplay>& display);

    // The live displays whose menus hold `node`.
    std::vector<std::shared_ptr<MenuDisplay>> showing(const MenuNode& node);

    // `node`'s text, enabled or checked state changed.
    void changed(const MenuNode& node, const platform::MenuItemChange& change);

    // Shows the menus of `displays` again, after a change to what they hold.
    // Fails (as shown_menu does) before anything is shown when one of them
    // could not be shown any more.
    Result<> show_again(const std::vector<std::shared_ptr<MenuDisplay>>& displays);

    // Takes the user's choices of the entries of `root`'s menu to the page:
    // a check item's state turns over, and the item's handler hears the
    // item's id. Choices of nodes that left the menu meanwhile go nowhere.
    platform::MenuItemChosen chooser(std::shared_ptr<MenuNode> root);
    void chosen(const std::shared_ptr<MenuNode>& root, const std::string& entry_id);

private:
    platform::MenuItemChosen chooser_of(const std::shared_ptr<MenuDisplay>& display);

    // Shared with the choosers, which the platform may keep beyond the
    // displays (and call while this lives).
    std::shared_ptr<MenuDisplays*> self_ = std::make_shared<MenuDisplays*>(this);
    std::vector<std::weak_ptr<MenuDisplay>> displays_;
};

}  // namespace kavro::services::menu
