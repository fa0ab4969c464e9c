// The content security policy the shell attaches to documents it serves
// itself.
#pragma once

#include <string>
#include <string_view>

#include "config/app_config.h"

namespace kavro::config {

// The policy text built from the settings: directives in their fixed order,
// sources separated by single spaces, directives joined by "; ".
std::string content_security_policy(const BuildSettings& settings);

// Sources under which a served document reaches the shell's "ipc" endpoint.
inline constexpr std::string_view kBridgeEndpointSources = "ipc: http://ipc.localhost";

// The policy of a served document: `policy` with the bridge endpoint added to
// what may be connected to, and nothing else loosened. Without "connect-src"
// the endpoint is added to a copy of "default-src" (which governed
// connections until then); with neither, connections are unrestricted and
// the policy is returned as it is.
std::string with_bridge_endpoint(std::string_view policy,
                                 std::string_view endpoint_sources = kBridgeEndpointSources);

}  // namespace kavro::config
