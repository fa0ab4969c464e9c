/*
 * Keeps tray entries as plain records in a vector and hands out handles that edit or remove them.
 * Creating a tray logs the call, stores a numbered copy of the spec and returns a handle carrying
 * that number. Handle methods look the record up anew on each call and change nothing once the
 * record or the whole fake is gone.
 */
#include "tests/fakes/fake_trays.h"

#include <algorithm>
#include <utility>

namespace kavro::testing {

class FakeTrayHandle final : public platform::TrayHandle {
public:
    FakeTrayHandle(std::weak_ptr<FakeTrays*> trays, unsigned handle) : trays_(std::move(trays)), handle_(handle) {}
    ~FakeTrayHandle() override {
        if (FakeTrays* trays = live()) std::erase_if(trays->trays, [&](const FakeTray& t) { return t.handle == handle_; });
    }

    void set_title(const std::string& title) override {
        if (FakeTray* tray = find()) tray->title = title;
    }
    void set_tooltip(const std::string& tooltip) override {
        if (FakeTray* tray = find()) tray->tooltip = tooltip;
    }
    void set_icon(const std::optional<platform::RgbaImage>& icon, bool is_template) override {
        FakeTray* tray = find();
        if (!tray) return;
        tray->icon = icon;
        if (tray->icon) tray->icon->rgba = nullptr;
        tray->icon_is_template = is_template;
    }
    void set_menu(const std::optional<platform::Menu>& menu) override {
        if (FakeTray* tray = find()) tray->menu = menu;
    }
    // A vanished tray counts as success, whereas a live tray without a menu reports the item as
    // not found.
    Result<> change_item(const std::string& id, const platform::MenuItemChange& change) override {
        FakeTray* tray = find();
        if (!tray) return {};
        if (!tray->menu) return fail("menu item `" + id + "` not found");
        return platform::change_menu_entry(tray->menu->entries, id, change);
    }
    void set_visible(bool visible) override {
        if (FakeTray* tray = find()) tray->visible = visible;
    }
    void set_menu_on_left_click(bool on_left_click) override {
        if (FakeTray* tray = find()) tray->menu_on_left_click = on_left_click;
    }

private:
    // The fake's destructor nulls the shared slot, and the lock fails once the slot is freed;
    // either way a handle that outlives the fake gets null.
    FakeTrays* live() const {
        auto alive = trays_.lock();
        return alive ? *alive : nullptr;
    }
    FakeTray* find() const {
        FakeTrays* trays = live();
        return trays ? trays->find(handle_) : nullptr;
    }

    std::weak_ptr<FakeTrays*> trays_;
    unsigned handle_;
};

// The pointer goes stale when `trays` grows or shrinks, so handles keep the number instead.
FakeTray* FakeTrays::find(unsigned handle) {
    auto it = std::find_if(trays.begin(), trays.end(), [&](const FakeTray& t) { return t.handle == handle; });
    return it == trays.end() ? nullptr : &*it;
}

Result<std::unique_ptr<platform::TrayHandle>> FakeTrays::create_tray(const platform::TraySpec& spec) {
    log_.calls.push_back("create_tray " + spec.tooltip);
    // The exchange empties the text, so one attempt fails and the next goes through; the failed
    // one is logged but uses up no number.
    if (!fail_next_tray.empty()) return fail(std::exchange(fail_next_tray, {}));
    FakeTray tray;
    static_cast<platform::TraySpec&>(tray) = spec;
    tray.handle = ++created_;
    trays.push_back(std::move(tray));
    return std::make_unique<FakeTrayHandle>(alive_, created_);
}

}  // namespace kavro::testing
