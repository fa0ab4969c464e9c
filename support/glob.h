// Shell wildcard patterns over whole labels, case-sensitive: `*` any run
// (also none), `?` one character, `[set]`, `[a-z]`, `[!set]`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavro::glob {

// A pattern checked once; `compile` fails with a description of the fault
// (for example an unterminated bracket).
class Pattern {
public:
    static std::optional<Pattern> compile(std::string_view text, std::string* error = nullptr);
    bool matches(std::string_view label) const;
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace kavro::glob
