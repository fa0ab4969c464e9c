// Feeds the path service's string operations (normalize, join, resolve,
// dirname, basename, extname, is_absolute) and compares them with slow
// references written here: a path is normalized by cancelling each ".."
// against the component before it until none is left (an absolute path then
// drops the ".." that remain at its root); resolve is normalize of the parts
// written one after the other, an absolute part starting again. Besides:
// normalize is idempotent and keeps whether a path is absolute; join and
// resolve give normal paths; dirname and basename recompose the path, and
// basename ends with extname. The input, one text a line: the working
// directory, a suffix for basename, then the paths (any bytes but a line
// break, NUL included).
#include <vector>

#include "services/builtin/path/path_rules.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::fuzz::shown;
namespace path = kavro::services::path;

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t slash; (slash = text.find('/', start)) != std::string_view::npos; start = slash + 1)
        parts.emplace_back(text.substr(start, slash - start));
    parts.emplace_back(text.substr(start));
    return parts;
}

std::string reference_normalize(std::string_view text) {
    if (text.empty()) return ".";
    const bool absolute = text.front() == '/';
    std::vector<std::string> parts;
    for (auto& part : split(text))
        if (!part.empty() && part != ".") parts.push_back(part);
    // Cancel "x/.." pairs, one at a time, leftmost first.
    for (bool cancelled = true; cancelled;) {
        cancelled = false;
        for (size_t i = 1; i < parts.size(); ++i) {
            if (parts[i] == ".." && parts[i - 1] != "..") {
                parts.erase(parts.begin() + long(i - 1), parts.begin() + long(i + 1));
                cancelled = true;
                break;
            }
        }
    }
    if (absolute)
        while (!parts.empty() && parts.front() == "..") parts.erase(parts.begin());
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    if (out.empty()) out = ".";
    if (text.back() == '/' && out.back() != '/') out += '/';
    return out;
}

std::string without_trailing_slash(std::string text) {
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string reference_resolve(const std::vector<std::string>& parts, const std::string& working_directory) {
    std::string written = working_directory;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        written = part.front() == '/' ? part : written + "/" + part;
    }
    return without_trailing_slash(reference_normalize(written));
}

// The last component, trailing "/" ignored; "" when there is none.
std::string reference_last(std::string_view text) {
    const auto parts = split(text);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        if (!it->empty()) return *it;
    return "";
}

void check_one(std::string_view p, const std::string& ext) {
    const std::string normal = path::normalize(p);
    KAVRO_FUZZ_CHECK(normal == reference_normalize(p),
                     "normalize " + shown(p) + " gives " + shown(normal) + ", not " + shown(reference_normalize(p)));
    KAVRO_FUZZ_CHECK(path::normalize(normal) == normal, "normalize is idempotent on " + shown(p));
    KAVRO_FUZZ_CHECK(path::is_absolute(normal) == path::is_absolute(p) && path::is_absolute(p) == p.starts_with('/'),
                     "a path stays absolute or relative: " + shown(p));

    const std::string base = path::basename(p), dir = path::dirname(p), extension = path::extname(p);
    KAVRO_FUZZ_CHECK(base == reference_last(p), "basename is the last component of " + shown(p));
    KAVRO_FUZZ_CHECK(base.ends_with(extension) && (extension.empty() || (extension.front() == '.' && extension.size() < base.size())),
                     "extname " + shown(extension) + " is a proper suffix of basename " + shown(base) + " from a dot");
    KAVRO_FUZZ_CHECK(extension.find('.', 1) == std::string::npos, "extname starts at the last dot: " + shown(extension));
    KAVRO_FUZZ_CHECK(path::basename(p, extension) + extension == base, "basename without its extname, and back");
    if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext))
        KAVRO_FUZZ_CHECK(path::basename(p, ext) == base.substr(0, base.size() - ext.size()), "a suffix comes off");
    else
        KAVRO_FUZZ_CHECK(path::basename(p, ext) == base, "only a proper suffix comes off");

    KAVRO_FUZZ_CHECK(dir == "." || dir == "/" || (p.starts_with(dir) && !dir.ends_with('/')),
                     "dirname " + shown(dir) + " is the start of " + shown(p));
    if (!base.empty()) {
        const std::string recomposed = path::join({dir, base});
        KAVRO_FUZZ_CHECK(recomposed == without_trailing_slash(normal),
                         "dirname " + shown(dir) + " and basename " + shown(base) + " make " + shown(p) + ", not " +
                             shown(recomposed));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavro::fuzz::InputReader input(data, size);
    std::string working_directory(input.until('\n'));
    if (!working_directory.starts_with('/')) working_directory.insert(0, "/");
    const std::string ext(input.until('\n'));
    std::vector<std::string> parts;
    while (!input.empty()) parts.emplace_back(input.until('\n'));

    for (const auto& part : parts) check_one(part, ext);

    std::string all;
    for (const auto& part : parts)
        if (!part.empty()) all += (all.empty() ? "" : "/") + part;
    const std::string joined = path::join(parts);
    KAVRO_FUZZ_CHECK(joined == reference_normalize(all), "join gives the normal form of its parts: " + shown(joined));
    KAVRO_FUZZ_CHECK(path::normalize(joined) == joined, "join gives a normal path");

    const std::string resolved = path::resolve(parts, working_directory);
    KAVRO_FUZZ_CHECK(resolved == reference_resolve(parts, working_directory),
                     "resolve gives " + shown(resolved) + ", not " + shown(reference_resolve(parts, working_directory)));
    KAVRO_FUZZ_CHECK(resolved.starts_with('/') && path::normalize(resolved) == resolved &&
                         (resolved == "/" || !resolved.ends_with('/')),
                     "resolve gives an absolute normal path without a trailing slash: " + shown(resolved));
    return 0;
}
