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
    if (setting.is_boolean()) {
        rule.pattern_ = kDefaultPattern;
    } else if (setting.is_string()) {
        rule.pattern_ = "^" + setting.get<std::string>() + "$";
    } else {
        return fail("the shell service's \"open\" setting must be true, false or a validation pattern");
    }

    // \w and the other classes take letters and digits of every script; "$"
    // is the end of the text, never a final newline.
    int code = 0;
    PCRE2_SIZE offset = 0;
    auto compiled = std::make_shared<Compiled>();
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(rule.pattern_.data()), rule.pattern_.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY, &code, &offset, nullptr);
    if (!compiled->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(code, message, sizeof message);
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
