// The menu role of the fake platform: the application menu behind its
// handle, as the real platform keeps it.
#pragma once

#include <memory>
#include <optional>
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

    // Every menu set, in order.
    std::vector<platform::Menu> menus;
    // The application menu now: changed through its handle, gone with it.
    std::optional<platform::Menu> application_menu;

private:
    friend class FakeMenuHandle;

    CallLog& log_;
    unsigned generation_ = 0;
    std::shared_ptr<FakeMenus*> alive_ = std::make_shared<FakeMenus*>(this);
};

}  // namespace kavro::testing
