#include "services/builtin/path/path_rules.h"

namespace kavro::services::path {
namespace {

// The components of `path` with "." and empty ones dropped and ".." applied;
// above the start a relative path keeps its "..", an absolute one stays at
// the root.
std::vector<std::string_view> components(std::string_view path, bool absolute,
                                         std::vector<std::string_view> stack = {}) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!stack.empty() && stack.back() != "..")
                stack.pop_back();
            else if (!absolute)
                stack.push_back(part);
            continue;
        }
        stack.push_back(part);
    }
    return stack;
}

std::string joined(const std::vector<std::string_view>& parts, bool absolute) {
    std::string out;
    if (absolute) out.push_back('/');
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.push_back('/');
        out.append(parts[i]);
    }
    return out;
}

// Without its trailing "/", except the root's own.
std::string_view without_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

std::string_view last_component(std::string_view path) {
    path = without_trailing_slashes(path);
    if (path == "/") return {};
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool is_absolute(std::string_view path) { return path.starts_with('/'); }

std::string normalize(std::string_view path) {
    if (path.empty()) return ".";
    const bool absolute = is_absolute(path);
    std::string out = joined(components(path, absolute), absolute);
    if (out.empty()) out.push_back('.');
    if (path.ends_with('/') && !out.ends_with('/')) out += '/';
    return out;
}

std::string join(const std::vector<std::string>& parts) {
    std::string all;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!all.empty()) all += '/';
        all += part;
    }
    return normalize(all);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view working_directory) {
    // Only the parts from the last absolute one on count.
    std::size_t first = parts.size();
    while (first > 0 && !is_absolute(parts[first - 1])) --first;
    const bool from_root = first > 0;
    std::vector<std::string_view> stack;
    if (!from_root) stack = components(working_directory, true);
    for (std::size_t i = from_root ? first - 1 : 0; i < parts.size(); ++i)
        stack = components(parts[i], true, std::move(stack));
    return joined(stack, true);
}

std::string dirname(std::string_view path) {
    path = without_trailing_slashes(path);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    std::string_view parent = without_trailing_slashes(path.substr(0, slash));
    // "/a" and "//a": the parent is the root.
    if (parent.empty() || parent.find_first_not_of('/') == std::string_view::npos) return "/";
    return std::string(parent);
}

std::string basename(std::string_view path, const std::optional<std::string>& ext) {
    std::string_view last = last_component(path);
    if (ext && !ext->empty() && last.size() > ext->size() && last.ends_with(*ext)) last.remove_suffix(ext->size());
    return std::string(last);
}

std::string extname(std::string_view path) {
    const std::string_view last = last_component(path);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || last == "..") return "";
    return std::string(last.substr(dot));
}

}  // namespace kavro::services::path
