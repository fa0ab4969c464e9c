// The built-in web view service: the commands pages reach under
// "plugin:webview|<command>". Every window holds one web view under its own
// label, filling the window below its menu bar. Every command runs on the
// event-loop thread; a label that is not open answers "window not found".
#pragma once

#include <string>
#include <string_view>

#include "bridge/call.h"
#include "bridge/service.h"
#include "platform/platform.h"

namespace kavro::services {

// What "internal_toggle_devtools" answers in a product build.
inline constexpr std::string_view kNoDevtoolsText = "the developer tools are only available in development builds";

class WebviewService : public bridge::Service {
public:
    explicit WebviewService(platform::Platform& platform) : platform_(platform) {}

    std::string_view name() const override { return "webview"; }
    Result<> init(bridge::ServiceHost& host) override;
    bool handle(bridge::Call& call) override;

    platform::Platform& platform() { return platform_; }
    const std::string& default_title() const { return default_title_; }
    bool devtools() const { return devtools_; }

private:
    platform::Platform& platform_;
    std::string default_title_;
    bool devtools_ = false;
};

}  // namespace kavro::services
