// The application's four native services, in registration order.
#pragma once

#include <memory>
#include <vector>

#include "bridge/service.h"

namespace kavro::services {

// shell, dialog, fs, window-state — each with its default settings.
std::vector<std::unique_ptr<bridge::Service>> application_services();

}  // namespace kavro::services
