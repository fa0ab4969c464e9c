#include "support/name_rule.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

namespace kavro {

bool has_only_name_characters(std::string_view text) {
    // Letters and digits of any script; compiled once, matched with match
    // data of the call's own, since callers run on several threads.
    static pcre2_code* const rule = [] {
        int error = 0;
        PCRE2_SIZE offset = 0;
        return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(R"(\A[\p{L}\p{N}\-/:_]*\z)"), PCRE2_ZERO_TERMINATED,
                             PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
    }();
    if (!rule) return false;
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
        pcre2_match_data_create_from_pattern(rule, nullptr), &pcre2_match_data_free);
    // Text that is not UTF-8 makes the match fail with a negative code.
    return pcre2_match(rule, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, match.get(), nullptr) > 0;
}

}  // namespace kavro
