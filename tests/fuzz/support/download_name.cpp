// Feeds the naming of downloads with the names pages and servers suggest. A
// safe name is a plain file name: not empty, UTF-8, no "/" or "\", no C0 or
// C1 control and no mark that reorders text, no leading dot or white space
// and no trailing white space, at most 200 bytes, and safe already when made
// safe again; its numbered choices keep to the file-name limit and stay
// plain names. The input is the suggested name.
#include "support/download_file.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::fuzz::shown;

bool is_refused(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

bool is_space(char32_t cp) {
    return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

void check_plain(const std::string& name, std::string_view what) {
    const auto points = kavro::fuzz::code_points(name);
    KAVRO_FUZZ_CHECK(points && !points->empty(), std::string(what) + " is UTF-8 and not empty: " + shown(name));
    KAVRO_FUZZ_CHECK(name.find_first_of("/\\") == std::string::npos, std::string(what) + " has no separator: " + shown(name));
    for (char32_t cp : *points)
        KAVRO_FUZZ_CHECK(!is_refused(cp), std::string(what) + " has no control or reordering mark: " + shown(name));
    KAVRO_FUZZ_CHECK(points->front() != '.' && !is_space(points->front()) && !is_space(points->back()),
                     std::string(what) + " is not hidden and has no white space around it: " + shown(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace download = kavro::download_file;
    const std::string name = download::safe_name(kavro::fuzz::as_text(data, size));
    check_plain(name, "a safe name");
    KAVRO_FUZZ_CHECK(name.size() <= download::kLongestName, "a safe name has at most 200 bytes: " + shown(name));
    KAVRO_FUZZ_CHECK(download::safe_name(name) == name, "a safe name stays as it is: " + shown(name));
    KAVRO_FUZZ_CHECK(download::numbered_name(name, 0) == name, "the first choice is the name itself");
    for (unsigned n : {1u, 42u, download::kMostNumbers}) {
        const std::string numbered = download::numbered_name(name, n);
        check_plain(numbered, "a numbered name");
        KAVRO_FUZZ_CHECK(numbered != name && numbered.size() + 5 <= 255,
                         "a numbered name differs and leaves room for \".part\": " + shown(numbered));
    }
    return 0;
}
