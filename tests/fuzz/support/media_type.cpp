// Feeds the Content-Type parser. A type it accepts has a lower-case token
// type and subtype, parameters with lower-case token names, each named once,
// a lower-case charset, and writes back to a text that parses to the same
// type; it accepts exactly the texts whose type and subtype are tokens.
#include <algorithm>

#include "support/media_type.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::fuzz::shown;

bool is_token(std::string_view text) {
    constexpr std::string_view symbols = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               symbols.find(c) != std::string_view::npos;
    });
}

bool is_lower(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\r\n";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The head of a media type, read the slow way: "type/subtype" before the
// first ";", white space around the whole ignored (but not inside it).
bool has_token_head(std::string_view text) {
    text = trimmed(text);
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view rest = text.substr(slash + 1);
    std::string_view subtype = rest.substr(0, rest.find(';'));
    while (!subtype.empty() && std::string_view(" \t\r\n").find(subtype.back()) != std::string_view::npos)
        subtype.remove_suffix(1);
    return is_token(text.substr(0, slash)) && is_token(subtype);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kavro::media_type;
    const std::string_view text = kavro::fuzz::as_text(data, size);
    const auto parsed = parse(text);
    KAVRO_FUZZ_CHECK(parsed.has_value() == has_token_head(text),
                     "a text is a media type exactly when its type and subtype are tokens: " + shown(text));
    if (!parsed) return 0;

    KAVRO_FUZZ_CHECK(is_token(parsed->type) && is_lower(parsed->type), "type " + shown(parsed->type));
    KAVRO_FUZZ_CHECK(is_token(parsed->subtype) && is_lower(parsed->subtype), "subtype " + shown(parsed->subtype));
    for (size_t i = 0; i < parsed->parameters.size(); ++i) {
        const auto& [name, value] = parsed->parameters[i];
        KAVRO_FUZZ_CHECK(is_token(name) && is_lower(name), "parameter name " + shown(name));
        for (size_t j = 0; j < i; ++j)
            KAVRO_FUZZ_CHECK(parsed->parameters[j].first != name, "parameter named twice: " + shown(name));
        if (name == "charset") KAVRO_FUZZ_CHECK(is_lower(value), "charset value " + shown(value));
    }

    const std::string written = parsed->to_string();
    const auto again = parse(written);
    KAVRO_FUZZ_CHECK(again.has_value(), "its text parses again: " + shown(written));
    KAVRO_FUZZ_CHECK(again->type == parsed->type && again->subtype == parsed->subtype &&
                         again->parameters == parsed->parameters,
                     "its text " + shown(written) + " parses to the same type as " + shown(text));
    return 0;
}
