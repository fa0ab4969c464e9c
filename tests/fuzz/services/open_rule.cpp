// Feeds the shell-open rule with the texts pages ask to open. With the
// configured setting (`true`) a text passes exactly when it begins with
// "mailto:", "tel:", "http://" or "https://", then a word character, then
// at least one more character that is not a line break; for texts of ASCII
// this is checked against a reference written here, for the rest only what
// does not depend on Unicode's tables (a text that is not UTF-8 never
// passes). A refusal is the validation text naming the pattern. The input is
// the text.
#include <algorithm>

#include "services/shell_open/open_rule.h"
#include "support/utf8.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::fuzz::shown;

bool is_word(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

bool passes_ascii(std::string_view text) {
    for (std::string_view scheme : {"mailto:", "tel:", "http://", "https://"}) {
        if (!text.starts_with(scheme)) continue;
        const std::string_view rest = text.substr(scheme.size());
        const size_t word = static_cast<size_t>(std::find_if_not(rest.begin(), rest.end(), is_word) - rest.begin());
        // Some run of one or more word characters, then one that is no line break.
        if (word >= 2 || (word == 1 && rest.size() >= 2 && rest[1] != '\n')) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kavro::services::OpenRule;
    static const OpenRule rule = *OpenRule::from_setting(true);
    const std::string_view text = kavro::fuzz::as_text(data, size);
    const auto checked = rule.check(text);
    if (!checked) {
        KAVRO_FUZZ_CHECK(checked.error().find(OpenRule::kDefaultPattern) != std::string::npos,
                         "a refusal names the pattern: " + shown(checked.error()));
    }
    if (!kavro::utf8::is_valid(text)) {
        KAVRO_FUZZ_CHECK(!checked, "a text that is not UTF-8 is refused: " + shown(text));
        return 0;
    }
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        KAVRO_FUZZ_CHECK(checked.has_value() == passes_ascii(text),
                         shown(text) + (checked ? " passes" : " is refused") + ", the reference says otherwise");
    else if (checked)
        KAVRO_FUZZ_CHECK(text.starts_with("mailto:") || text.starts_with("tel:") || text.starts_with("http://") ||
                             text.starts_with("https://"),
                         "only the four schemes pass: " + shown(text));
    return 0;
}
