// What a service may use of the running application.
#pragma once

#include "config/app_config.h"
#include "platform/platform.h"

namespace kavro::services {

class ServiceHost {
public:
    virtual ~ServiceHost() = default;
    virtual platform::Platform& platform() = 0;
    virtual const config::AppContext& context() const = 0;
};

}  // namespace kavro::services
