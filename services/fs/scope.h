// Which paths the file-system commands may touch: pattern sets of allowed and
// denied paths, the application's runtime scope (paths the user granted in a
// dialog), and the check every command runs before it touches the disk.
//
// The check guards the user's files against pages: it follows every symbolic
// link on the path (also dangling ones and links in directories that exist
// above a new file), so that a path spelled inside the scope can never name a
// file outside it.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/path_glob.h"
#include "support/result.h"

namespace kavro::bridge {
class ServiceHost;
}

namespace kavro::services::fs {

// "a//b/./c/" → "a/b/c", "/" stays "/". ".." is kept as written.
std::string normalize(std::string_view path);

// The absolute path the file system would reach through `path` (relative
// paths start at the working directory): every symbolic link followed, also
// one whose target is missing, "." and ".." applied after that; the part
// that does not exist is appended as written. Fails when a link cannot be
// read, links loop, or a directory on the way cannot be searched.
Result<std::string> resolve_real_path(std::string_view path);

// What one pattern set says about a resolved path.
struct Verdict {
    bool allowed = false;
    bool forbidden = false;
};

// Allow and deny glob patterns.
class PatternSet {
public:
    explicit PatternSet(glob::LetterCase letter_case = glob::LetterCase::sensitive) : case_(letter_case) {}

    enum class List { allow, deny };

    // Adds the pattern normalised as written, and a second one with its
    // leading literal components (those before the first one holding a
    // wildcard) made canonical and quoted, and the rest appended as written:
    // an entry written through a symbolic link also covers the real
    // location, while a link named "**" stays a wildcard. Fails with the
    // glob error when the pattern is malformed.
    Result<> add(List list, std::string_view pattern);

    // Adds `path` taken literally, followed by `suffix` (a glob such as
    // "/**"): as written and made canonical, each with wildcards quoted.
    void add_literal(List list, std::string_view path, std::string_view suffix = {});

    // Forbidden: matches a deny pattern. Allowed: not forbidden, and matches
    // an allow pattern. `resolved` comes from resolve_real_path.
    Verdict check(std::string_view resolved) const;

    bool empty() const { return allow_.empty() && deny_.empty(); }
    // How many patterns it holds; a pattern added again is not held twice.
    size_t size() const { return allow_.size() + deny_.size(); }

private:
    Result<> add_compiled(List list, const std::string& text);

    glob::LetterCase case_;
    std::vector<glob::PathPattern> allow_;
    std::vector<glob::PathPattern> deny_;
};

// Whether a path passes both sets: forbidden by neither, allowed by one.
inline bool passes(const Verdict& first, const Verdict& second) {
    return !first.forbidden && !second.forbidden && (first.allowed || second.allowed);
}

// Letter case of path matching on the platform the shell runs on: only
// where the file system ignores case may the patterns ignore it.
glob::LetterCase path_letter_case(std::string_view os_name);

// The file-system service's runtime scope: one for the whole application,
// empty at start, filled while it runs with the paths the user picks in a
// dialog. Services reach it through the service host:
//
//     auto& scope = host.shared<fs::RuntimeScope>();
//     scope.allow_file(picked_path);                 // that file only
//     scope.allow_directory(picked_folder, recursive);
//
// The paths are taken literally (wildcard characters in them are quoted).
// The file-system service also puts the shell's own files out of every
// page's reach here (`deny_tree`), where no grant can override them.
// Safe to use from any thread: the allow and deny sets have a lock each.
class RuntimeScope {
public:
    explicit RuntimeScope(bridge::ServiceHost& host);
    explicit RuntimeScope(glob::LetterCase letter_case);

    // The file's exact path.
    void allow_file(std::string_view path);
    // The folder's exact path and its direct entries ("/*"), or its whole
    // subtree ("/**") when `recursive`.
    void allow_directory(std::string_view path, bool recursive);
    // Takes the path literally, as the allow entries above.
    void deny_path(std::string_view path);
    // The path and everything below it, hidden names included (which no
    // glob reaches), as written and made canonical.
    void deny_tree(std::string_view path);

    Verdict check(std::string_view resolved) const;
    // How many entries it holds (each grant is one or two patterns); the
    // same grant made again adds none.
    size_t size() const;

private:
    bool in_denied_tree(std::string_view resolved) const;

    glob::LetterCase case_;
    mutable std::mutex allow_lock_;
    PatternSet allow_;
    mutable std::mutex deny_lock_;
    PatternSet deny_;
    std::vector<std::string> denied_trees_;
};

}  // namespace kavro::services::fs
