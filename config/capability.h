// The capability: which permissions are granted to which windows and page
// origins, and its resolution into the access-control set.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "support/json.h"
#include "support/result.h"

namespace kavro::config {

// A permission a service publishes: the command keys it grants, the
// permissions it includes (permission sets and default sets), and, for a
// scope-only permission such as "fs:scope", the service whose global scope
// receives the entries the capability attaches to it.
struct Permission {
    std::vector<std::string> commands;  // full keys, "plugin:<service>|<command>"
    std::vector<std::string> members;   // identifiers of included permissions
    std::string scope_service;          // non-empty: a scope-only permission
};

// Every permission identifier the shell knows, by identifier.
const std::map<std::string, Permission, std::less<>>& permission_table();

// One permission as a capability grants it, with the scope entries it carries.
struct PermissionGrant {
    std::string id;
    std::vector<Json> allow;
    std::vector<Json> deny;
};

// A grant of permissions (and, in the capability file, explicit command keys)
// to windows and webviews, for local pages or remote ones by URL pattern.
struct Capability {
    bool local = true;
    std::vector<std::string> remote_urls;  // URL patterns; remote capabilities only
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    std::vector<PermissionGrant> permissions;
    std::vector<std::string> commands;
};

// The application capability as declared.
const Capability& application_capability();

// Reads the capability file's grants. The format:
//
//   {"grants": [
//     {"remote": {"urls": ["http://127.0.0.1:17811/*"]},   // absent: local pages
//      "windows": ["main"], "webviews": [],                 // glob patterns
//      "permissions": ["core:app:default", "fs:allow-exists"],
//      "commands": ["open_window", "plugin:fs|stat"]}       // explicit keys
//   ]}
//
// Every member is checked: unknown members, unknown permissions, malformed
// patterns and empty grants are refused with a one-line text.
Result<std::vector<Capability>> parse_capability_file(std::string_view json_text);

// Resolves capabilities into the access-control set: one grant entry per
// granted command and capability (window and webview patterns in byte order),
// scope entries of scope-only permissions into the service's global scope.
// Every pattern is compiled here; a malformed one fails the resolution.
Result<AccessControlSet> resolve_access_control(const std::vector<Capability>& capabilities);

}  // namespace kavro::config
