// Who may call what: the origin rule and the check of one call against the
// access-control set.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bridge/call.h"
#include "config/app_config.h"

namespace kavro::bridge {

enum class OriginKind { local, remote };

// Local: scheme "bridge" with host "localhost" (any port, any path).
// Everything else is remote.
OriginKind classify_origin(const std::string& origin_url);

// The outcome of one check: refused (the error text is the refusal the page
// receives), or passed with the matching entries (absent: not consulted).
using Authorization = Result<std::optional<std::vector<GrantEntry>>>;

class Authorizer {
public:
    explicit Authorizer(const config::AccessControlSet& set);

    Authorization authorize(const std::string& command_key, const std::string& window_label,
                            const std::string& webview_label, const std::string& origin_url,
                            OriginKind origin) const;

private:
    const config::AccessControlSet& set_;
};

}  // namespace kavro::bridge
