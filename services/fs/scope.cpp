#include "services/fs/scope.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <utility>

#include "bridge/service_host.h"

namespace kavro::services::fs {
namespace {

// Symbolic links followed on one path before it counts as a loop (the
// kernel's own limit).
constexpr int kMaxLinkHops = 40;

std::deque<std::string> components(std::string_view path) {
    std::deque<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

void drop_last_component(std::string& path) {
    const size_t slash = path.rfind('/');
    path.erase(slash == std::string::npos ? 0 : slash);
}

Result<std::string> read_link(const std::string& path) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(path, error);
    if (error) return fail(error.message());
    return target.string();
}

// The leading components of a normalised pattern that hold no wildcard,
// as the path they spell (quoted characters unquoted), and the rest of the
// pattern as written: "/home/a[[]1]/**" gives "/home/a[1]" and "**".
std::pair<std::string, std::string> split_at_first_wildcard(const std::string& pattern) {
    std::string literal = pattern.starts_with('/') ? "/" : "";
    size_t start = literal.size();
    while (start < pattern.size()) {
        size_t end = pattern.find('/', start);
        if (end == std::string::npos) end = pattern.size();
        auto part = glob::literal_text(std::string_view(pattern).substr(start, end - start));
        if (!part) return {literal, pattern.substr(start)};
        if (!literal.empty() && !literal.ends_with('/')) literal += '/';
        literal += *part;
        start = end + 1;
    }
    return {literal, ""};
}

bool same_letters(char a, char b, glob::LetterCase letter_case) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    return a == b || (letter_case == glob::LetterCase::insensitive && lower(a) == lower(b));
}

// `path` is `tree` or lies below it.
bool within(std::string_view path, std::string_view tree, glob::LetterCase letter_case) {
    if (path.size() < tree.size()) return false;
    for (size_t i = 0; i < tree.size(); ++i)
        if (!same_letters(path[i], tree[i], letter_case)) return false;
    return path.size() == tree.size() || tree.ends_with('/') || path[tree.size()] == '/';
}

}  // namespace

std::string normalize(std::string_view path) {
    std::string out;
    if (path.starts_with('/')) out = "/";
    for (const std::string& part : components(path)) {
        if (part == ".") continue;
        if (!out.empty() && out.back() != '/') out += '/';
        out += part;
    }
    return out.empty() && !path.empty() ? "." : out;
}

Result<std::string> resolve_real_path(std::string_view path) {
    // `resolved` never ends in "/" and is "" for the root; it stays free of
    // links for as long as `missing` is false. It grows in place, so that a
    // path costs time in its length, however many components it has.
    std::string resolved;
    if (!path.starts_with('/')) {
        std::error_code error;
        const auto cwd = std::filesystem::current_path(error);
        if (error) return fail(error.message());
        resolved = cwd.string() == "/" ? "" : cwd.string();
    }
    std::deque<std::string> pending = components(path);
    bool missing = false;  // a component did not exist: the rest is taken as written
    int hops = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            // `resolved` holds no links, so going up is exact.
            drop_last_component(resolved);
            continue;
        }
        const size_t parent_length = resolved.size();
        resolved += '/';
        resolved += part;
        if (missing) continue;
        struct stat info {};
        if (lstat(resolved.c_str(), &info) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) return fail(std::error_code(errno, std::generic_category()).message());
            missing = true;
            continue;
        }
        if (!S_ISLNK(info.st_mode)) continue;
        if (++hops > kMaxLinkHops) return fail("too many levels of symbolic links");
        auto target = read_link(resolved);
        if (!target) return fail(target.error());
        resolved.resize(target->starts_with('/') ? 0 : parent_length);
        std::deque<std::string> spliced = components(*target);
        pending.insert(pending.begin(), spliced.begin(), spliced.end());
    }
    return resolved.empty() ? std::string("/") : resolved;
}

Result<> PatternSet::add_compiled(List list, const std::string& text) {
    auto& patterns = list == List::allow ? allow_ : deny_;
    // The same grant again (a file picked once more, the same folder opened
    // every day) adds nothing: were it kept, every pick would make the set
    // and each later check of a path larger, for as long as the shell runs.
    if (std::ranges::any_of(patterns, [&](const glob::PathPattern& known) { return known.text() == text; })) return {};
    auto pattern = glob::PathPattern::compile(text, case_);
    if (!pattern) return fail(pattern.error());
    patterns.push_back(std::move(*pattern));
    return {};
}

Result<> PatternSet::add(List list, std::string_view pattern) {
    const std::string written = normalize(pattern);
    if (auto added = add_compiled(list, written); !added) return added;
    // Only the literal part may follow links: were the wildcards resolved
    // too, a link named "**" beside the entry's folder would make
    // "<folder>/**" whatever the link points to, the root included.
    const auto [literal, rest] = split_at_first_wildcard(written);
    if (literal.empty()) return {};
    auto real = resolve_real_path(literal);
    if (!real) return {};
    std::string canonical = glob::escape(*real);
    if (!rest.empty()) {
        if (!canonical.ends_with('/')) canonical += '/';
        canonical += rest;
    }
    if (canonical == written) return {};
    return add_compiled(list, canonical);
}

void PatternSet::add_literal(List list, std::string_view path, std::string_view suffix) {
    auto quoted = [&](const std::string& literal) {
        std::string text = glob::escape(literal);
        // The root already ends in "/": "/" + "/**" would need an empty component.
        text += literal.ends_with('/') && suffix.starts_with('/') ? suffix.substr(1) : suffix;
        return text;
    };
    const std::string written = normalize(path);
    // Quoted literals always compile.
    (void)add_compiled(list, quoted(written));
    if (auto real = resolve_real_path(written); real && *real != written) (void)add_compiled(list, quoted(*real));
}

Verdict PatternSet::check(std::string_view resolved) const {
    auto any_matches = [&](const std::vector<glob::PathPattern>& patterns) {
        for (const auto& pattern : patterns)
            if (pattern.matches(resolved)) return true;
        return false;
    };
    Verdict verdict;
    verdict.forbidden = any_matches(deny_);
    verdict.allowed = !verdict.forbidden && any_matches(allow_);
    return verdict;
}

glob::LetterCase path_letter_case(std::string_view os_name) {
    // macOS volumes ignore case by default; Linux file systems do not, and
    // there "/home/Alice" is another user's directory than "/home/alice".
    return os_name == "macos" ? glob::LetterCase::insensitive : glob::LetterCase::sensitive;
}

RuntimeScope::RuntimeScope(bridge::ServiceHost& host) : RuntimeScope(path_letter_case(host.platform().os_name())) {}

RuntimeScope::RuntimeScope(glob::LetterCase letter_case)
    : case_(letter_case), allow_(letter_case), deny_(letter_case) {}

void RuntimeScope::allow_file(std::string_view path) {
    std::lock_guard lock(allow_lock_);
    allow_.add_literal(PatternSet::List::allow, path);
}

void RuntimeScope::allow_directory(std::string_view path, bool recursive) {
    std::lock_guard lock(allow_lock_);
    allow_.add_literal(PatternSet::List::allow, path);
    allow_.add_literal(PatternSet::List::allow, path, recursive ? "/**" : "/*");
}

void RuntimeScope::deny_path(std::string_view path) {
    std::lock_guard lock(deny_lock_);
    deny_.add_literal(PatternSet::List::deny, path);
}

void RuntimeScope::deny_tree(std::string_view path) {
    const std::string written = normalize(path);
    std::lock_guard lock(deny_lock_);
    denied_trees_.push_back(written);
    if (auto real = resolve_real_path(written); real && *real != written) denied_trees_.push_back(*real);
}

bool RuntimeScope::in_denied_tree(std::string_view resolved) const {
    for (const std::string& tree : denied_trees_)
        if (within(resolved, tree, case_)) return true;
    return false;
}

size_t RuntimeScope::size() const {
    std::scoped_lock lock(allow_lock_, deny_lock_);
    return allow_.size() + deny_.size() + denied_trees_.size();
}

Verdict RuntimeScope::check(std::string_view resolved) const {
    Verdict verdict;
    {
        std::lock_guard lock(deny_lock_);
        verdict.forbidden = in_denied_tree(resolved) || deny_.check(resolved).forbidden;
    }
    if (verdict.forbidden) return verdict;
    std::lock_guard lock(allow_lock_);
    verdict.allowed = allow_.check(resolved).allowed;
    return verdict;
}

}  // namespace kavro::services::fs
