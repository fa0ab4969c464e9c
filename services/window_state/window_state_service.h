// Remembering every window's geometry by label.
#pragma once

#include "services/service.h"

namespace kavro::services {

class WindowStateService final : public Service {
public:
    std::string_view name() const override { return "window-state"; }
    // No commands are offered yet: every call is answered "not found".
    bool handle(bridge::Call&) override { return false; }
};

}  // namespace kavro::services
