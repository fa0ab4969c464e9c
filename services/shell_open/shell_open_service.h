// Opening links and addresses with the system's handler.
#pragma once

#include <optional>

#include "bridge/service.h"
#include "services/shell_open/open_rule.h"

namespace kavro::platform { class Platform; }

namespace kavro::services {

class ShellOpenService final : public bridge::Service {
public:
    std::string_view name() const override { return "shell"; }
    // Builds the open rule from the service's "open" setting; a pattern that
    // does not compile stops the start.
    Result<> init(bridge::ServiceHost& host) override;
    bool handle(bridge::Call& call) override;

    // Whether "open" would take `text` (the open rule, and no leading "-").
    Result<> may_open(const std::string& text) const;
    // Opens `text` with the system's default handler on the shell's own
    // behalf (a link the user followed in a page that may not call "open"),
    // after the same checks as "open"; the handler starts on a worker, and a
    // failure to start it is logged. Event-loop thread.
    Result<> open_for_user(const std::string& text);

private:
    void open(bridge::Call& call);
    void refuse_program(bridge::Call& call);

    platform::Platform* platform_ = nullptr;
    std::optional<OpenRule> rule_;
};

}  // namespace kavro::services
