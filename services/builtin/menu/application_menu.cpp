/*
 * Forwards to the one platform handle it owns and keeps the standard menu beside it so that
 * restore can put it back; until adopt supplies a handle, showing, changing and restoring do
 * nothing.
 */
#include "services/builtin/menu/application_menu.h"

namespace kavro::services::menu {

void ApplicationMenu::adopt(std::unique_ptr<platform::MenuHandle> handle, platform::Menu standard) {
    handle_ = std::move(handle);
    standard_ = std::move(standard);
}

void ApplicationMenu::show(const platform::Menu& menu, platform::MenuItemChosen on_item) {
    if (handle_) handle_->set_menu(menu, std::move(on_item));
}

void ApplicationMenu::change(const std::string& entry_id, const platform::MenuItemChange& change) {
    if (handle_) (void)handle_->change_item(entry_id, change);
}

void ApplicationMenu::restore() {
    if (handle_) handle_->set_menu(standard_, nullptr);
}

}  // namespace kavro::services::menu
