// Feeds the page a window shows when its page cannot be loaded with what
// comes from outside: the failed address and the engine's words. Every such
// text is escaped (the page's markup is the same whatever they hold, and
// unescaping gives them back); the page's document lives at the failed
// address's origin, at its own path, or nowhere. The input: the address, a
// line break, and the engine's words.
#include <algorithm>

#include "platform/gtk/error_page.h"
#include "support/url.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::fuzz::shown;
using namespace kavro::platform::gtk;

std::string unescaped(std::string_view html) {
    static const std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    for (size_t i = 0; i < html.size(); ++i) {
        bool replaced = false;
        for (const auto& [entity, c] : entities) {
            if (html.substr(i, entity.size()) == entity) {
                out += c;
                i += entity.size() - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced) out += html[i];
    }
    return out;
}

size_t markup(std::string_view html) { return static_cast<size_t>(std::count(html.begin(), html.end(), '<')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavro::fuzz::InputReader input(data, size);
    const std::string address(input.until('\n'));
    const std::string detail(input.rest());

    const std::string escaped = escape_html(address);
    KAVRO_FUZZ_CHECK(escaped.find_first_of("<>\"'") == std::string::npos && unescaped(escaped) == address,
                     "escaped text holds no markup and gives the text back: " + shown(escaped));

    ErrorPage page{.trouble = PageTrouble::other_load_failure, .product_name = "Kavro", .address = address,
                   .detail = detail, .retry_in = std::chrono::seconds(3)};
    ErrorPage plain = page;
    plain.address = plain.detail = "x";
    KAVRO_FUZZ_CHECK(markup(error_page_html(page)) == markup(error_page_html(plain)),
                     "the page's markup is its own, whatever the address and the words hold");

    const auto base = error_page_base(address);
    if (!base) return 0;
    const auto parsed = kavro::url::parse_absolute(*base);
    const auto failed = kavro::url::parse_absolute(address);
    KAVRO_FUZZ_CHECK(parsed && parsed->path == "/.kavro-page-trouble" && parsed->query.empty() && parsed->fragment.empty(),
                     "the document's own path: " + shown(*base));
    // Addresses as the engine reports them: visible ASCII, hosts not
    // percent-encoded.
    const bool engine_form = std::all_of(address.begin(), address.end(), [](char c) { return c > 0x20 && c < 0x7f && c != '%'; });
    if (engine_form && failed && !failed->host.empty())
        KAVRO_FUZZ_CHECK(parsed->scheme == failed->scheme && parsed->host == failed->host && parsed->port == failed->port,
                         "on the failed address's origin: " + shown(*base) + " for " + shown(address));
    return 0;
}
