#include "tests/fakes/fake_menus.h"

#include "platform/windows.h"

namespace kavro::testing {

// Acts while its menus live and it is the latest handle, as the real one.
class FakeMenuHandle final : public platform::MenuHandle {
public:
    FakeMenuHandle(std::weak_ptr<FakeMenus*> menus, unsigned generation)
        : menus_(std::move(menus)), generation_(generation) {}
    ~FakeMenuHandle() override {
        if (FakeMenus* menus = current()) {
            menus->application_menu.reset();
            menus->application_menu_items = nullptr;
        }
    }

    void set_menu(const platform::Menu& menu, platform::MenuItemChosen on_item) override {
        if (FakeMenus* menus = current()) {
            menus->application_menu = menu;
            menus->application_menu_items = std::move(on_item);
        }
    }
    Result<> change_item(const std::string& id, const platform::MenuItemChange& change) override {
        FakeMenus* menus = current();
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

// A window's own menu: acts while it is the window's latest.
class FakeWindowMenuHandle final : public platform::MenuHandle {
public:
    FakeWindowMenuHandle(std::weak_ptr<FakeMenus*> menus, std::string label, unsigned generation)
        : menus_(std::move(menus)), label_(std::move(label)), generation_(generation) {}
    ~FakeWindowMenuHandle() override {
        if (current()) (*menus_.lock())->window_menus.erase(label_);
    }

    void set_menu(const platform::Menu& menu, platform::MenuItemChosen on_item) override {
        if (FakeMenus::WindowMenu* shown = current()) {
            shown->menu = menu;
            shown->on_item = std::move(on_item);
        }
    }
    Result<> change_item(const std::string& id, const platform::MenuItemChange& change) override {
        FakeMenus::WindowMenu* shown = current();
        return shown ? platform::change_menu_entry(shown->menu.entries, id, change) : Result<>{};
    }

private:
    FakeMenus::WindowMenu* current() const {
        auto alive = menus_.lock();
        FakeMenus* menus = alive ? *alive : nullptr;
        if (!menus) return nullptr;
        auto found = menus->window_menus.find(label_);
        return found != menus->window_menus.end() && found->second.generation == generation_ ? &found->second
                                                                                             : nullptr;
    }

    std::weak_ptr<FakeMenus*> menus_;
    std::string label_;
    unsigned generation_;
};

Result<std::unique_ptr<platform::MenuHandle>> FakeMenus::set_application_menu(const platform::Menu& menu) {
    log_.calls.push_back("set_application_menu");
    menus.push_back(menu);
    application_menu = menu;
    application_menu_items = nullptr;
    return std::make_unique<FakeMenuHandle>(alive_, ++generation_);
}

bool FakeMenus::window_open(const std::string& label) const {
    const auto* windows = dynamic_cast<const platform::Windows*>(this);
    return !windows || windows->has_window(label);
}

Result<std::unique_ptr<platform::MenuHandle>> FakeMenus::set_window_menu(const std::string& label,
                                                                         const platform::Menu& menu,
                                                                         platform::MenuItemChosen on_item) {
    log_.calls.push_back("set_window_menu " + label);
    if (!window_open(label)) return fail("window not found");
    window_menus[label] = {menu, std::move(on_item), ++window_menu_generation_};
    return std::make_unique<FakeWindowMenuHandle>(alive_, label, window_menu_generation_);
}

Result<> FakeMenus::popup_menu(const std::string& label, const platform::Menu& menu,
                               std::optional<platform::MenuPosition> at, platform::MenuItemChosen on_item) {
    log_.calls.push_back("popup_menu " + label);
    if (!window_open(label)) return fail("window not found");
    popups.push_back({label, menu, at, std::move(on_item)});
    return {};
}

}  // namespace kavro::testing
