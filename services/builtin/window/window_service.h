// The built-in window service: the window commands pages reach under
// "plugin:window|<command>". Only "close" is provided; every other window
// command is answered "Command <name> not found".
#pragma once

#include <string_view>

#include "bridge/call.h"
#include "bridge/service.h"
#include "platform/platform.h"

namespace kavro::services {

class WindowService : public bridge::Service {
public:
    explicit WindowService(platform::Platform& platform) : platform_(platform) {}

    std::string_view name() const override { return "window"; }
    // "close" { label }: asks the window to close as the user would, so a
    // page that holds close requests back is asked first. Runs on the
    // event-loop thread; answers null, or "window not found".
    bool handle(bridge::Call& call) override;

private:
    void close(bridge::Call& call);

    platform::Platform& platform_;
};

}  // namespace kavro::services
