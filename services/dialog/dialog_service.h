// Native message boxes and file pickers.
#pragma once

#include "services/service.h"

namespace kavro::services {

class DialogService final : public Service {
public:
    std::string_view name() const override { return "dialog"; }
    // No commands are offered yet: every call is answered "not found".
    bool handle(bridge::Call&) override { return false; }
};

}  // namespace kavro::services
