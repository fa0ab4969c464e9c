// Native message boxes and file pickers. Each call is answered from the
// dialog's response: no thread waits while a dialog is open, so any number
// of dialogs may be pending while other calls go on.
#pragma once

#include "services/service.h"

namespace kavro::services {

class DialogService final : public Service {
public:
    std::string_view name() const override { return "dialog"; }
    Result<> init(ServiceHost& host) override;
    bool handle(bridge::Call& call) override;

private:
    void message(bridge::Call& call);
    void pick(bridge::Call& call);

    ServiceHost* host_ = nullptr;
};

}  // namespace kavro::services
