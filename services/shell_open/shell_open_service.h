// Opening links and paths with the system's handler.
#pragma once

#include "services/service.h"

namespace kavro::services {

class ShellOpenService final : public Service {
public:
    std::string_view name() const override { return "shell"; }
    // No commands are offered yet: every call is answered "not found".
    bool handle(bridge::Call&) override { return false; }
};

}  // namespace kavro::services
