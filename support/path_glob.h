// Glob patterns over whole file-system paths ("/" separated), as access
// scopes use them:
//
//   `*`      any run of characters within one component (never "/")
//   `**`     as a whole component: any number of whole components —
//            "**/x" (leading: none or more), "a/**/b" (middle: none or more),
//            "a/**" (trailing: one or more), "**" (everything)
//   `?`      one character, never "/"
//   `[set]`  one character of the set (ranges "a-z"; "]" first is a member);
//            `[!set]` one character outside it; never "/"
//
// No wildcard matches a "." that begins a component: hidden names match only
// a pattern that spells the dot out. Every other character matches itself;
// there are no escapes ("\" is an ordinary character) — `escape` quotes a
// literal path with brackets instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace kavro::glob {

enum class LetterCase { sensitive, insensitive };  // insensitive: ASCII A-Z equal a-z

class PathPattern {
public:
    // Fails with a one-line description of the fault (unclosed set, reversed
    // range, "**" inside a component).
    static Result<PathPattern> compile(std::string_view text, LetterCase letter_case = LetterCase::sensitive);

    // Whether the whole of `path` matches. Time linear in pattern × path,
    // memory in the pattern alone; never recursive.
    bool matches(std::string_view path) const;
    const std::string& text() const { return text_; }

    struct Token;

private:
    std::string text_;
    LetterCase case_ = LetterCase::sensitive;
    std::vector<Token> tokens_;
};

struct PathPattern::Token {
    enum class Kind { literal, any_char, set, star, tree_prefix, tree_middle, tree_suffix, tree_all };
    Kind kind = Kind::literal;
    char ch = 0;                                  // literal
    bool negated = false;                         // set
    std::vector<std::pair<char, char>> ranges;    // set: inclusive byte ranges
};

// `literal` with every wildcard character quoted ("[*]", "[?]", "[[]"), so
// that the pattern matches exactly that path.
std::string escape(std::string_view literal);

// The text a pattern made of literal characters and quoted ones (as
// `escape` writes them) stands for; nothing when it holds a wildcard.
std::optional<std::string> literal_text(std::string_view pattern);

}  // namespace kavro::glob
