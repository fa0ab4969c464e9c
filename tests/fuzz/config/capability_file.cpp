// Feeds the capability-file reader. A file is either read into grants that
// the access-control set can be built from (each naming a window or webview
// pattern and a permission or command), or refused with one line that
// begins "capability file: ", as start-up prints it.
#include "config/capability.h"
#include "tests/fuzz/fuzz_target.h"

using kavro::fuzz::shown;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = kavro::fuzz::as_text(data, size);
    const auto read = kavro::config::parse_capability_file(text);
    if (!read) {
        KAVRO_FUZZ_CHECK(read.error().starts_with("capability file: "), "a refusal names the file: " + shown(read.error()));
        KAVRO_FUZZ_CHECK(read.error().find('\n') == std::string::npos, "a refusal is one line: " + shown(read.error()));
        return 0;
    }
    for (const auto& grant : *read) {
        KAVRO_FUZZ_CHECK(!grant.windows.empty() || !grant.webviews.empty(), "a grant names a pattern");
        KAVRO_FUZZ_CHECK(!grant.permissions.empty() || !grant.commands.empty(), "a grant grants something");
        KAVRO_FUZZ_CHECK(grant.local == grant.remote_urls.empty(), "a grant is local or names its URLs");
    }
    const auto set = kavro::config::resolve_access_control(*read);
    KAVRO_FUZZ_CHECK(set.has_value(), "a file that was read builds the access-control set: " +
                                          (set ? std::string() : shown(set.error())));
    return 0;
}
