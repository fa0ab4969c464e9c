/*
 * Turns the capability's path entries into patterns and decides whether a path given by a page may
 * be used. Building SharedAccess resolves the base directories once and denies the shell's own
 * files in the runtime scope. After that, checked_path decodes an argument, joins it onto a base
 * directory, builds a CallScope from the call's entries and tests the path with its links resolved
 * against both scopes.
 */
#include "services/fs/access.h"

#include "bridge/args.h"
#include "bridge/authorization.h"
#include "bridge/service_host.h"
#include "services/fs/paths.h"

namespace kavro::services::fs {
namespace {

using ScopeEntry = std::string;  // the entry's "path"

// The service whose global scope says what pages may touch on disk.
constexpr std::string_view kScopeService = "fs";

Result<ScopeEntry> convert_entry(const Json& raw) {
    if (!raw.is_object()) return fail(bridge::args::type_mismatch(raw, "a map with the key `path`"));
    auto path = raw.find("path");
    if (path == raw.end()) return fail("missing field `path`");
    if (!path->is_string()) return fail(bridge::args::type_mismatch(*path, "a string"));
    return path->get<std::string>();
}

// "$DOCUMENT/**" → "<documents>/**"; nothing when the directory is unknown.
// The directory is a path, not a pattern: its wildcard characters are
// quoted, so that a folder named "user[1]" neither lets "user1" in nor
// makes the entry malformed.
std::optional<std::string> expand_variable(const std::string& entry, const BaseDirectories& directories) {
    if (!entry.starts_with('$')) return entry;
    const size_t slash = entry.find('/');
    const auto number = base_directory_of_variable(std::string_view(entry).substr(0, slash));
    // An entry whose first part names no base directory stays as written and is added as an
    // ordinary pattern, dollar sign included.
    if (!number) return entry;
    auto directory = directories.resolve(*number);
    if (!directory) return std::nullopt;
    const std::string quoted = glob::escape(*directory);
    return slash == std::string::npos ? quoted : quoted + entry.substr(slash);
}

}  // namespace

Result<PatternSet> call_scope(const Access& access, const bridge::Call& call) {
    const bridge::ScopeConverter<ScopeEntry> convert = convert_entry;
    auto global = bridge::global_scope_of<ScopeEntry>(*access.acl, kScopeService, convert);
    if (!global) return fail(global.error());
    auto command = bridge::command_scope<ScopeEntry>(*access.acl, call, convert);
    if (!command) return fail(command.error());
    PatternSet set(access.letter_case);
    // Global and command entries end up in one set, allow with allow and deny with deny.
    for (const auto* lists : {&*global, &*command}) {
        for (auto [entries, list] : {std::pair{&lists->allow, PatternSet::List::allow},
                                     std::pair{&lists->deny, PatternSet::List::deny}}) {
            for (const ScopeEntry& entry : *entries) {
                auto expanded = expand_variable(entry, access.directories);
                if (!expanded) continue;
                // A malformed pattern fails the whole call instead of being skipped; a deny entry
                // that silently vanished would widen the scope.
                if (auto added = set.add(list, *expanded); !added) return fail("invalid glob pattern: " + added.error());
            }
        }
    }
    return set;
}

SharedAccess::SharedAccess(bridge::ServiceHost& host) {
    const std::string os = host.platform().os_name();
    // Read once: what pages may write while the shell runs cannot move them.
    BaseDirectories directories(system_sources(host.context().identifier, os));
    auto& runtime = host.shared<RuntimeScope>();
    protect_shell_files(runtime, directories);
    // Access holds pointers into the host, so the host must outlive it; the directories are moved
    // in and owned here.
    access_ = {.acl = &host.context().acl,
               .runtime = &runtime,
               .directories = std::move(directories),
               .letter_case = path_letter_case(os)};
}

void protect_shell_files(RuntimeScope& runtime, const BaseDirectories& directories) {
    if (auto app_config = directories.resolve(kAppConfigDirectory)) runtime.deny_tree(*app_config);
    // This is the same path that the user-dirs lookup reads, built from the same configuration
    // directory.
    if (auto config = directories.resolve(kConfigDirectory)) runtime.deny_tree(join_path(*config, "user-dirs.dirs"));
}

Result<CallScope> CallScope::of(const Access& access, const bridge::Call& call) {
    auto scope = call_scope(access, call);
    if (!scope) return fail(scope.error());
    // The runtime scope is kept by pointer while the call's own set is moved in, so a CallScope
    // must not outlive the runtime scope.
    return CallScope(std::move(*scope), *access.runtime);
}

bool CallScope::passes(std::string_view resolved) const {
    // The qualifier is needed because the member function of the same name hides the free one.
    return fs::passes(scope_.check(resolved), runtime_->check(resolved));
}

Result<std::string> checked_path(const Access& access, const bridge::Call& call, std::string_view argument,
                                 std::optional<int> base_dir) {
    auto decoded = decode_path(argument);
    if (!decoded) return decoded;
    std::string path = std::move(*decoded);
    if (base_dir) {
        auto directory = access.directories.resolve(*base_dir);
        if (!directory) return directory;
        path = join_path(*directory, path);
    }
    auto scope = CallScope::of(access, call);
    if (!scope) return fail(scope.error());
    // A path whose links cannot be followed is allowed by neither set.
    auto resolved = resolve_real_path(path);
    // The check is made on the resolved path, while the failure text and the answer carry the
    // joined one.
    if (!resolved || !scope->passes(*resolved)) return fail("forbidden path: " + path);
    return path;
}

}  // namespace kavro::services::fs
