// Feeds the check of links into the application (what the desktop hands the
// running shell through the one-instance Open call). An accepted link opens
// an address on the web application's origin, below its base URL, whose
// path no browser would turn into another (no "." or ".." segment, also
// encoded, no backslash, no "//" that would name a host), with nothing a URL
// cannot carry as it is. A refused link gets one of the reasons and nothing
// of the link, which may carry a sign-in code. The input is the link.
#include <algorithm>
#include <vector>

#include "config/app_links.h"
#include "support/url.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::fuzz::shown;

constexpr std::string_view kBase = "http://127.0.0.1:17800";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// "." or "..", with any dot written as "%2e" (either case).
bool is_dot_segment(std::string_view segment) {
    std::string plain;
    for (size_t i = 0; i < segment.size(); ++i) {
        if (segment.substr(i, 3).size() == 3 && segment[i] == '%' && segment[i + 1] == '2' && lower(segment[i + 2]) == 'e') {
            plain += '.';
            i += 2;
        } else {
            plain += segment[i];
        }
    }
    return plain == "." || plain == "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view link = kavro::fuzz::as_text(data, size);
    const auto target = kavro::config::link_target(link, "kavro", kBase);
    if (!target) {
        // One of the reasons, none of which carries anything of the link.
        static const std::vector<std::string> reasons = {
            "it is longer than 32768 bytes",
            "it holds control characters",
            "it is not a kavro: link",
            "it does not begin with kavro://",
            "its path begins with \"/\"",
            "its path holds a backslash",
            "its path holds an encoded \"/\" or \"\\\"",
            "its path holds a \".\" or \"..\" segment",
            "it leads off the web application's origin",
        };
        KAVRO_FUZZ_CHECK(std::ranges::find(reasons, target.error(), [](const std::string& reason) {
                             return "refused link: " + reason;
                         }) != reasons.end(),
                         "a refusal gives a reason and nothing of the link: " + shown(target.error()));
        return 0;
    }
    KAVRO_FUZZ_CHECK(link.size() <= kavro::config::kLongestLink, "a link beyond the limit is refused");
    const std::string& address = *target;
    KAVRO_FUZZ_CHECK(address.starts_with(std::string(kBase) + "/"), "below the base URL: " + shown(address));
    KAVRO_FUZZ_CHECK(std::none_of(address.begin(), address.end(),
                                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f; }),
                     "nothing a URL cannot carry: " + shown(address));
    const auto parsed = kavro::url::parse_absolute(address);
    KAVRO_FUZZ_CHECK(parsed && parsed->scheme == "http" && parsed->host == "127.0.0.1" && parsed->port == 17800,
                     "on the base URL's origin: " + shown(address));
    const std::string_view rest = std::string_view(address).substr(kBase.size());
    const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
    KAVRO_FUZZ_CHECK(!path.starts_with("//") && path.find('\\') == std::string_view::npos,
                     "a path no browser reads as a host: " + shown(address));
    for (size_t start = 1; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        KAVRO_FUZZ_CHECK(!is_dot_segment(path.substr(start, end - start)), "no dot segment: " + shown(address));
        start = end + 1;
    }
    return 0;
}
