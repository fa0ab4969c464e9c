/*
 * Checks shell-style patterns against short labels. Each pattern is compiled once and then matched
 * against the whole label; a malformed one yields no pattern and, if the caller passes a string,
 * an error text.
 */
#include "support/glob.h"

#include <gtest/gtest.h>

namespace kavro::glob {
namespace {

struct Case {
    const char* pattern;
    const char* label;
    bool matches;
};

TEST(GlobPattern, MatchesWholeLabelsCaseSensitively) {
    // A star may match nothing, so "charts_*" accepts "charts_", while "?" needs exactly one
    // character. A "]" right after "[" or "[!" is a member of the set, and a "-" before the
    // closing bracket is a literal hyphen.
    const Case cases[] = {
        {"main", "main", true},
        {"main", "main2", false},
        {"main", "xmain", false},
        {"charts_*", "charts_ab12cd34", true},
        {"charts_*", "charts_", true},
        {"charts_*", "Charts_ab12cd34", false},
        {"pro_*", "pro_studio", true},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"*_*", "map_", true},
        {"?", "a", true},
        {"?", "", false},
        {"map_??", "map_ab", true},
        {"map_??", "map_abc", false},
        {"[abc]x", "bx", true},
        {"[abc]x", "dx", false},
        {"[a-c]", "b", true},
        {"[a-c]", "B", false},
        {"[!a-c]", "d", true},
        {"[!a-c]", "a", false},
        {"[]]", "]", true},
        {"[!]]", "a", true},
        {"[a-]", "-", true},
        {"*[0-9]", "laps_7", true},
        {"*[0-9]", "laps_x", false},
    };
    for (const auto& c : cases) {
        auto pattern = Pattern::compile(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern;
        EXPECT_EQ(pattern->matches(c.label), c.matches) << c.pattern << " vs " << c.label;
    }
}

TEST(GlobPattern, RefusesAnUnterminatedBracket) {
    // "[]" belongs here because its "]" counts as a set member, which leaves the bracket open.
    for (const char* text : {"[abc", "main_[", "[!", "[]"}) {
        std::string error;
        EXPECT_FALSE(Pattern::compile(text, &error)) << text;
        EXPECT_NE(error.find("unterminated `[`"), std::string::npos) << error;
    }
}

TEST(GlobPattern, StaysFastOnManyStars) {
    // The label has no "b", so the match must fail, and a matcher that retried every placement of
    // the stars over 5000 letters would practically never finish.
    auto pattern = Pattern::compile("*a*a*a*a*a*a*a*a*b");
    ASSERT_TRUE(pattern);
    EXPECT_FALSE(pattern->matches(std::string(5000, 'a')));
}

}  // namespace
}  // namespace kavro::glob
