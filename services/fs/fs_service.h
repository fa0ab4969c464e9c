// Access to files within the granted scope.
#pragma once

#include "services/service.h"

namespace kavro::services {

class FsService final : public Service {
public:
    std::string_view name() const override { return "fs"; }
    // No commands are offered yet: every call is answered "not found".
    bool handle(bridge::Call&) override { return false; }
};

}  // namespace kavro::services
