// Which texts a page may open with the system's handler: the shell service's
// "open" setting turned into one regular expression, checked once at start.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "support/json.h"
#include "support/result.h"

namespace kavro::services {

class OpenRule {
public:
    // The pattern the setting `true` stands for: a mail address, a telephone
    // number or a web address with at least one word character after the
    // scheme, and something after it.
    static constexpr std::string_view kDefaultPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

    // From the setting: true → the default pattern; a text P → the whole
    // text must match P, named "^P$"; false → nothing may be opened. A pattern that
    // does not compile fails with "invalid regex <pattern>: <message>"; a
    // setting of any other type fails as well.
    static Result<OpenRule> from_setting(const Json& setting);

    // Succeeds when `text` may be opened; otherwise fails with the
    // validation text naming the pattern.
    Result<> check(std::string_view text) const;

    // False when the setting denies every text.
    bool allows_anything() const { return !denies_all_; }
    const std::string& pattern() const { return pattern_; }

private:
    struct Compiled;
    OpenRule() = default;

    std::string pattern_;
    bool denies_all_ = false;
    std::shared_ptr<const Compiled> compiled_;  // shared read-only between threads
};

}  // namespace kavro::services
