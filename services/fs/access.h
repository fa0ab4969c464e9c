// The gate every file-system command passes before it touches the disk:
// from the page's path argument to a path inside the scope.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/call.h"
#include "config/app_config.h"
#include "services/fs/base_dirs.h"
#include "services/fs/scope.h"
#include "support/result.h"

namespace kavro::bridge {
class ServiceHost;
}

namespace kavro::services::fs {

// What the gate reads; shared by every command, read-only after start-up
// (the runtime scope guards itself).
struct Access {
    const config::AccessControlSet* acl = nullptr;
    RuntimeScope* runtime = nullptr;
    BaseDirectories directories;  // as they were at start-up
    glob::LetterCase letter_case = glob::LetterCase::sensitive;
};

// The one Access of an application: the base directories resolved once, at
// start-up, the shell's own files put out of reach (below), the capability
// and the runtime scope. The file-system service, the path service and the
// image service's paths all read this one, through
// `host.shared<fs::SharedAccess>()`, so that a path means the same to each.
class SharedAccess {
public:
    explicit SharedAccess(bridge::ServiceHost& host);
    const Access& get() const { return access_; }

private:
    Access access_;
};

// Puts the shell's own configuration directory (the window-state file) and
// the user-dirs file out of every page's reach, whatever a capability or a
// dialog grants. The user-dirs file names the folders the scope is made of:
// a page that could rewrite it ("XDG_DOWNLOAD_DIR=/") would open the whole
// file system from the next start on.
void protect_shell_files(RuntimeScope& runtime, const BaseDirectories& directories);

// The call's access scope: the global "fs" entries (whichever service the
// call is of: an image read from a path passes the same scope) and the
// call's command scope, each entry's path variable expanded (an entry whose directory
// cannot be resolved is dropped). Fails with "invalid glob pattern: ..." or
// the scope conversion's text.
Result<PatternSet> call_scope(const Access& access, const bridge::Call& call);

// The call's access scope and the runtime scope, built once for a call
// that checks many paths.
class CallScope {
public:
    static Result<CallScope> of(const Access& access, const bridge::Call& call);

    // Whether a path (as resolve_real_path gives it) passes: forbidden by
    // neither set, allowed by one.
    bool passes(std::string_view resolved) const;

private:
    CallScope(PatternSet scope, const RuntimeScope& runtime) : scope_(std::move(scope)), runtime_(&runtime) {}

    PatternSet scope_;
    const RuntimeScope* runtime_;
};

// Decodes `argument`, joins it onto the base directory `base_dir` and checks
// the result against the call's scope and the runtime scope. Answers the
// joined path (as the failure texts show it), or the failure: the decoding's
// text, "unknown path", or "forbidden path: " + the joined path.
Result<std::string> checked_path(const Access& access, const bridge::Call& call, std::string_view argument,
                                 std::optional<int> base_dir);

}  // namespace kavro::services::fs
