#include "services/fs/paths.h"

#include <limits.h>

#include <string>

#include "support/url.h"

namespace kavro::services::fs {
namespace {

bool has_parent_component(std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

Result<std::string> decode_path(std::string_view text) {
    std::string path;
    // A one-letter scheme is a drive letter, and the text a plain path.
    if (auto url = url::parse_absolute(text); url && url->scheme.size() > 1) {
        if (url->scheme != "file" || !(url->host.empty() || url->host == "localhost"))
            return fail("URL is not a valid path");
        path = url::percent_decode(url->path);
    } else {
        path = std::string(text);
    }
    // The system refuses such paths anyway; refusing them here keeps a
    // megabyte "path" from costing time and memory in every check.
    if (path.size() >= PATH_MAX)
        return fail("path too long: a path must be shorter than " + std::to_string(PATH_MAX) + " bytes");
    if (has_parent_component(path))
        return fail("unsafe path: cannot traverse directory, rewrite the path without the use of `../`");
    if (path.find('\0') != std::string::npos) return fail("unsafe path: a path cannot hold a NUL character");
    return path;
}

std::string join_path(std::string_view directory, std::string_view path) {
    if (path.starts_with('/') || directory.empty()) return std::string(path);
    std::string out(directory);
    if (!out.ends_with('/')) out += '/';
    out += path;
    return out;
}

}  // namespace kavro::services::fs
