// Feeds the file-system service's path decoding: the path argument (a plain
// path, or a "file:" URL on an empty or "localhost" host) and the
// percent-encoded `path` header of a write. A decoded path never holds a
// ".." component or a NUL byte and is shorter than PATH_MAX; a plain path
// stays as written; a file URL gives its percent-decoded path; any other
// URL fails with "URL is not a valid path"; every failure is one of the
// documented texts. The input is the argument; it is the header's value too.
#include <limits.h>

#include "services/fs/arguments.h"
#include "services/fs/paths.h"
#include "support/url.h"
#include "support/utf8.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::fuzz::shown;

bool has_parent_component(std::string_view path) {
    for (size_t start = 0;;) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..") return true;
        if (end == path.size()) return false;
        start = end + 1;
    }
}

const std::string kUnsafe = "unsafe path: cannot traverse directory, rewrite the path without the use of `../`";
const std::string kNul = "unsafe path: a path cannot hold a NUL character";
const std::string kTooLong = "path too long: a path must be shorter than " + std::to_string(PATH_MAX) + " bytes";

// The failure a local path gets, or none.
std::optional<std::string> refusal_of(std::string_view path) {
    if (path.size() >= PATH_MAX) return kTooLong;
    if (has_parent_component(path)) return kUnsafe;
    if (path.find('\0') != std::string_view::npos) return kNul;
    return std::nullopt;
}

void check_decoded(std::string_view argument, const kavro::Result<std::string>& decoded) {
    const auto url = kavro::url::parse_absolute(argument);
    std::optional<std::string> local;
    if (!url || url->scheme.size() <= 1) {
        local = std::string(argument);
    } else if (url->scheme == "file" && (url->host.empty() || url->host == "localhost")) {
        local = kavro::url::percent_decode(url->path);
    } else {
        KAVRO_FUZZ_CHECK(!decoded && decoded.error() == "URL is not a valid path",
                         "a URL other than a local file URL is refused: " + shown(argument));
        return;
    }
    if (auto refusal = refusal_of(*local)) {
        KAVRO_FUZZ_CHECK(!decoded && decoded.error() == *refusal,
                         "path " + shown(*local) + " is refused with " + shown(*refusal));
        return;
    }
    KAVRO_FUZZ_CHECK(decoded && *decoded == *local, "the path of " + shown(argument) + " is " + shown(*local));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = kavro::services::fs;
    const std::string_view argument = kavro::fuzz::as_text(data, size);
    check_decoded(argument, fs::decode_path(argument));

    const auto header = fs::path_header({{"Path", std::string(argument)}});
    const std::string decoded = kavro::url::percent_decode(argument);
    if (kavro::utf8::is_valid(decoded))
        KAVRO_FUZZ_CHECK(header && *header == decoded, "the header's path is its percent-decoding");
    else
        KAVRO_FUZZ_CHECK(!header && header.error() == "path is not a valid UTF-8", "a header that is not UTF-8");
    KAVRO_FUZZ_CHECK(!fs::path_header({}) && fs::path_header({}).error() == "missing file path", "no header");

    // Joining onto a base directory: an absolute path replaces it.
    const std::string joined = fs::join_path("/base", argument);
    KAVRO_FUZZ_CHECK(joined == (argument.starts_with('/') ? std::string(argument) : "/base/" + std::string(argument)),
                     "joined " + shown(joined));
    return 0;
}
