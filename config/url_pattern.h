// URL patterns of remote grant entries: the part of the URL Pattern
// standard the capability file needs. A call is credited to the origin of
// the document that made it, on both transports, so a pattern names an
// origin:
//
//   <protocol>://<hostname>[:<port>][/*]
//
// - protocol and hostname may use "*", which matches any run of characters
//   (also none); every other character matches itself. Both compare without
//   regard to case.
// - port: "*" matches any port; a number matches that port; no port matches
//   only URLs on the scheme's default port (or without a port).
// - a path other than "/*", a search or a hash is refused when the pattern
//   is compiled: the origin carries none, so it could never match.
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
