// Access to files within the granted scope: the "fs" service. Every command
// runs on a worker thread and checks its path against the call's access
// scope and the application's runtime scope before it touches the disk.
#pragma once

#include <memory>

#include "bridge/service.h"

namespace kavro::services {

class FsService final : public bridge::Service {
public:
    FsService();
    ~FsService() override;

    std::string_view name() const override { return "fs"; }
    Result<> init(bridge::ServiceHost& host) override;
    bool handle(bridge::Call& call) override;

    struct State;

private:
    std::shared_ptr<State> state_;  // shared with the commands in flight
};

}  // namespace kavro::services
