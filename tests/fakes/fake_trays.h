// The tray role of the fake platform: the entries that live, each changed
// through its handle and gone from `trays` when its handle goes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/trays.h"
#include "tests/fakes/call_log.h"

namespace kavro::testing {

// One live entry: its spec as it stands now. The icon's pixels are not
// kept (the real platform reads them during the call): `icon->rgba` is null.
struct FakeTray : platform::TraySpec {
    unsigned handle = 0;
};

class FakeTrays : public virtual platform::Trays {
public:
    explicit FakeTrays(CallLog& log) : log_(log) {}
    ~FakeTrays() override { *alive_ = nullptr; }
    FakeTrays(const FakeTrays&) = delete;
    FakeTrays& operator=(const FakeTrays&) = delete;

    Result<std::unique_ptr<platform::TrayHandle>> create_tray(const platform::TraySpec& spec) override;

    // The live entries, in the order they were created.
    std::vector<FakeTray> trays;
    // The next create_tray fails with this text.
    std::string fail_next_tray;

private:
    friend class FakeTrayHandle;
    FakeTray* find(unsigned handle);

    CallLog& log_;
    unsigned created_ = 0;
    std::shared_ptr<FakeTrays*> alive_ = std::make_shared<FakeTrays*>(this);
};

}  // namespace kavro::testing
