/*
 * Links node trees to the places that show them. show builds a platform menu from the display's
 * root and remembers the display weakly; a node change goes through showing to the live displays
 * whose tree holds that node. Choices travel the other way, through a chooser closure into chosen,
 * which looks the entry up in the tree as it is at that moment.
 */
#include "services/builtin/menu/menu_displays.h"

#include <algorithm>

namespace kavro::services::menu {

Result<> MenuDisplays::show(const std::shared_ptr<MenuDisplay>& display) {
    auto menu = shown_menu(*display->root());
    if (!menu) return fail(std::move(menu.error()));
    if (auto shown = display->show(*menu, chooser_of(display)); !shown) return shown;
    // The display is recorded only after it was shown, and weakly: whoever made it must keep it
    // alive.
    std::erase_if(displays_, [](const auto& weak) { return weak.expired(); });
    displays_.push_back(display);
    return {};
}

std::vector<std::shared_ptr<MenuDisplay>> MenuDisplays::showing(const MenuNode& node) {
    std::vector<std::shared_ptr<MenuDisplay>> found;
    std::erase_if(displays_, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : displays_)
        if (auto display = weak.lock(); display && holds(*display->root(), node)) found.push_back(display);
    return found;
}

void MenuDisplays::changed(const MenuNode& node, const platform::MenuItemChange& change) {
    for (const auto& display : showing(node)) display->change(node.entry_id(), change);
}

Result<> MenuDisplays::show_again(const std::vector<std::shared_ptr<MenuDisplay>>& displays) {
    std::vector<platform::Menu> menus;
    for (const auto& display : displays) {
        auto menu = shown_menu(*display->root());
        if (!menu) return fail(std::move(menu.error()));
        menus.push_back(std::move(*menu));
    }
    // Reached only when every menu could be built. A display that fails here does not stop the
    // others.
    for (size_t i = 0; i < displays.size(); ++i) (void)displays[i]->show(menus[i], chooser_of(displays[i]));
    return {};
}

platform::MenuItemChosen MenuDisplays::chooser(std::shared_ptr<MenuNode> root) {
    // Holds the root strongly, for menus that have no MenuDisplay to keep their tree alive.
    return [self = std::weak_ptr<MenuDisplays*>(self_), root = std::move(root)](const std::string& entry_id) {
        if (auto displays = self.lock()) (*displays)->chosen(root, entry_id);
    };
}

platform::MenuItemChosen MenuDisplays::chooser_of(const std::shared_ptr<MenuDisplay>& display) {
    // Holds the display weakly, so a closure the platform still keeps does not prolong it, and
    // choices after its end are dropped.
    return [self = std::weak_ptr<MenuDisplays*>(self_),
            weak = std::weak_ptr<MenuDisplay>(display)](const std::string& entry_id) {
        auto displays = self.lock();
        auto shown = weak.lock();
        if (displays && shown) (*displays)->chosen(shown->root(), entry_id);
    };
}

void MenuDisplays::chosen(const std::shared_ptr<MenuNode>& root, const std::string& entry_id) {
    std::shared_ptr<MenuNode> node = find_entry(root, entry_id);
    if (!node || !node->enabled) return;
    if (node->type == MenuKind::check) {
        // A check item turns over when chosen, as the desktop's own do; the
        // page hears of the choice after that.
        node->checked = !node->checked;
        changed(*node, {.checked = node->checked});
    }
    if (node->handler) node->handler->send(Json(node->id));
}

}  // namespace kavro::services::menu
