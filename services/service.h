// A native service that pages reach under "plugin:<name>|<command>".
#pragma once

#include <string>
#include <string_view>

#include "bridge/call.h"
#include "support/result.h"

namespace kavro::services {

class ServiceHost;  // what a service may use of the running application

class Service {
public:
    virtual ~Service() = default;

    // The service name: the prefix of its command keys.
    virtual std::string_view name() const = 0;

    // Called once, in registration order, before the event loop runs.
    virtual Result<> init(ServiceHost&) { return {}; }

    // Handles one call that passed the authorization. Returns false, without
    // answering, when the service does not know `call.command`; the bridge
    // then answers "Command <name> not found".
    virtual bool handle(bridge::Call& call) = 0;

    // Called once when the application exits.
    virtual void on_exit() {}
};

}  // namespace kavro::services
