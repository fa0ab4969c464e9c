// URL patterns of remote grant entries: the part of the URL Pattern
// standard the capability file needs.
//
//   <protocol>://<hostname>[:<port>][<pathname>][?<search>][#<hash>]
//
// - protocol, hostname and pathname may use "*", which matches any run of
//   characters (also none); every other character matches itself. Protocol
//   and hostname compare without regard to case, the pathname exactly.
// - port: "*" matches any port; a number matches that port; no port matches
//   only URLs on the scheme's default port (or without a port).
// - no pathname matches any path; search and hash are not compared.
// - named groups (":id"), regular-expression groups "(...)", "{...}" groups
//   and the modifiers "?", "+" are not supported and are refused when the
//   pattern is compiled, so a pattern never means more than it says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace kavro::config {

class UrlPattern {
public:
    static Result<UrlPattern> compile(std::string_view text);
    bool matches(std::string_view url) const;
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::string protocol_;
    std::string hostname_;
    std::optional<std::string> port_;      // none: the default port only
    std::optional<std::string> pathname_;  // none: any path
};

}  // namespace kavro::config
