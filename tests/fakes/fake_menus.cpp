/*
 * Keeps one current application menu and lets just the newest handle change or remove it. A handle
 * reaches its menus through a weak pointer to a slot that is nulled when they are destroyed, so it
 * may outlive them.
 */
#include "tests/fakes/fake_menus.h"

namespace kavro::testing {

// Acts while its menus live and it is the latest handle, as the real one.
class FakeMenuHandle final : public platform::MenuHandle {
public:
    FakeMenuHandle(std::weak_ptr<FakeMenus*> menus, unsigned generation)
        : menus_(std::move(menus)), generation_(generation) {}
    ~FakeMenuHandle() override {
        if (FakeMenus* menus = current()) menus->application_menu.reset();
    }

    void set_menu(const platform::Menu& menu) override {
        if (FakeMenus* menus = current()) menus->application_menu = menu;
    }
    Result<> change_item(const std::string& id, const platform::MenuItemChange& change) override {
        FakeMenus* menus = current();
        // A handle that is no longer current changes nothing and still reports success.
        return menus ? platform::change_menu_entry(menus->application_menu->entries, id, change) : Result<>{};
    }

private:
    FakeMenus* current() const {
        auto alive = menus_.lock();
        FakeMenus* menus = alive ? *alive : nullptr;
        // After two menus are set the generation is 2; the first handle holds 1 and gets null
        // here, so destroying it leaves the second menu in place.
        return menus && menus->application_menu && menus->generation_ == generation_ ? menus : nullptr;
    }

    std::weak_ptr<FakeMenus*> menus_;
    unsigned generation_;
};

Result<std::unique_ptr<platform::MenuHandle>> FakeMenus::set_application_menu(const platform::Menu& menu) {
    log_.calls.push_back("set_application_menu");
    menus.push_back(menu);
    application_menu = menu;
    return std::make_unique<FakeMenuHandle>(alive_, ++generation_);
}

}  // namespace kavro::testing
