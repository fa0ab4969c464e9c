// The gate every file-system command passes before it touches the disk:
// from the page's path argument to a path inside the scope.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bridge/call.h"
#include "config/app_config.h"
#include "services/fs/base_dirs.h"
#include "services/fs/scope.h"
#include "support/result.h"

namespace kavro::services::fs {

// What the gate reads; shared by every command, read-only after start-up
// (the runtime scope guards itself).
struct Access {
    const config::AccessControlSet* acl = nullptr;
    RuntimeScope* runtime = nullptr;
    DirectorySources directories;
    glob::LetterCase letter_case = glob::LetterCase::sensitive;
};

// The call's access scope: the global "fs" entries and the call's command
// scope, each entry's path variable expanded (an entry whose directory
// cannot be resolved is dropped). Fails with "invalid glob pattern: ..." or
// the scope conversion's text.
Result<PatternSet> call_scope(const Access& access, const bridge::Call& call);

// Decodes `argument`, joins it onto the base directory `base_dir` and checks
// the result against the call's scope and the runtime scope. Answers the
// joined path (as the failure texts show it), or the failure: the decoding's
// text, "unknown path", or "forbidden path: " + the joined path.
Result<std::string> checked_path(const Access& access, const bridge::Call& call, std::string_view argument,
                                 std::optional<int> base_dir);

}  // namespace kavro::services::fs
