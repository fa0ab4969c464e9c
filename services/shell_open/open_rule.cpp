#include "services/shell_open/open_rule.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace kavro::services {

namespace {

// What the validation text names when the setting denies every text: a
// pattern that matches nothing.
constexpr std::string_view kNeverPattern = "(?!)";

std::string validation_failure(const std::string& pattern) {
    return "Scoped command argument at position 0 was found, but failed regex validation " + pattern;
}

}  // namespace

struct OpenRule::Compiled {
    pcre2_code* code = nullptr;
    ~Compiled() { pcre2_code_free(code); }
};

Result<OpenRule> OpenRule::from_setting(const Json& setting) {
    OpenRule rule;
    if (setting.is_boolean() && !setting.get<bool>()) {
        rule.pattern_ = kNeverPattern;
        rule.denies_all_ = true;
        return rule;
    }
    // \w and the other classes take letters and digits of every script; "$"
    // is the end of the text, never a final newline.
    uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY;
    std::string source;  // what is compiled
    if (setting.is_boolean()) {
        rule.pattern_ = source = kDefaultPattern;
    } else if (setting.is_string()) {
        // The whole text must match P. Pasting anchors around P would let an
        // alternation in it escape them ("a|b" would take anything that starts
        // with "a"), so P is compiled as it is and anchored at both ends by the
        // engine. Texts name it as "^P$", the form that says what it matches.
        source = setting.get<std::string>();
        rule.pattern_ = "^" + source + "$";
        options |= PCRE2_ANCHORED | PCRE2_ENDANCHORED;
    } else {
        return fail("the shell service's \"open\" setting must be true, false or a validation pattern");
    }

    int code = 0;
    PCRE2_SIZE offset = 0;
    auto compiled = std::make_shared<Compiled>();
    compiled->code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), options, &code, &offset, nullptr);
    if (!compiled->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(code, message, sizeof message);
        // The offset counts in the pattern as the text shows it.
        if (source.size() != rule.pattern_.size()) offset += 1;
        return fail("invalid regex " + rule.pattern_ + ": " + reinterpret_cast<const char*>(message) +
                    " at offset " + std::to_string(offset));
    }
    rule.compiled_ = std::move(compiled);
    return rule;
}

Result<> OpenRule::check(std::string_view text) const {
    if (denies_all_) return fail(validation_failure(pattern_));
    // Match data of the call's own: calls run on several threads at once.
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
        pcre2_match_data_create_from_pattern(compiled_->code, nullptr), &pcre2_match_data_free);
    // Text that is not UTF-8 fails to match (a negative code).
    const int matched = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                                    match.get(), nullptr);
    if (matched <= 0) return fail(validation_failure(pattern_));
    return {};
}

}  // namespace kavro::services
