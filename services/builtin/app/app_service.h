// The app service ("plugin:app|…"): what the application is. Every query
// answers at once from the compiled-in configuration or from facts read at
// start-up.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/service.h"
#include "config/app_config.h"
#include "support/json.h"

namespace kavro::services {

// How the shell was installed, for "bundle_type": "deb" when the running
// executable is the one the Debian package installs (`packaged`, where
// nothing else puts it: an install from the build tree goes to /usr/local
// unless told otherwise), else null (a build run where it was built).
struct BundleSources {
    std::string executable;  // the running binary, links resolved
    std::string packaged = "/usr/bin/kavro-desktop";
};
BundleSources system_bundle_sources();
Json bundle_type(const BundleSources& sources);

// Application events a page could listen to over a channel. On Linux the
// desktop raises none (no back button, no suspension of the app), so there
// is no row: "register_listener" fails with
// "unknown app event `<name>`: the app service raises no events on Linux".
inline constexpr std::string_view kNoAppEvents = "the app service raises no events on Linux";

class AppService : public bridge::Service {
public:
    explicit AppService(BundleSources bundle = system_bundle_sources()) : bundle_sources_(std::move(bundle)) {}

    std::string_view name() const override { return "app"; }
    Result<> init(bridge::ServiceHost& host) override;
    // On the event loop: "name", "version", "identifier", "bundle_type",
    // "platform_version", "supports_multiple_windows" (no arguments);
    // "register_listener" { event, handler: a channel } and
    // "remove_listener" { event, channelId }.
    bool handle(bridge::Call& call) override;

private:
    void name(bridge::Call& call);
    void version(bridge::Call& call);
    void identifier(bridge::Call& call);
    void bundle(bridge::Call& call);
    void platform_version(bridge::Call& call);
    void supports_multiple_windows(bridge::Call& call);
    void register_listener(bridge::Call& call);
    void remove_listener(bridge::Call& call);

    BundleSources bundle_sources_;
    platform::Platform* platform_ = nullptr;
    const config::AppContext* context_ = nullptr;
    Json bundle_type_;
};

}  // namespace kavro::services
