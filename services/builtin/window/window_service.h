// The built-in window service: the window commands pages reach under
// "plugin:window|<command>", on any open window named by its `label`:
// queries of geometry (physical pixels), states, monitors, the pointer,
// title and theme; actions on size, place, states and properties; and
// windows of the page's own ("create"). Every command runs on the
// event-loop thread; a label that is not open answers "window not found".
#pragma once

#include <string>
#include <string_view>

#include "bridge/call.h"
#include "bridge/service.h"
#include "platform/platform.h"

namespace kavro::services {

class WindowService : public bridge::Service {
public:
    explicit WindowService(platform::Platform& platform) : platform_(platform) {}

    std::string_view name() const override { return "window"; }
    Result<> init(bridge::ServiceHost& host) override;
    bool handle(bridge::Call& call) override;

    platform::Platform& platform() { return platform_; }
    // The title of a created window that names none: the product's name.
    const std::string& default_title() const { return default_title_; }

private:
    platform::Platform& platform_;
    std::string default_title_;
};

}  // namespace kavro::services
