/*
 * Checks patterns that match whole file paths, component by component. Most tests hand a table to
 * expect_cases, which compiles each pattern with the given letter case and compares the result of
 * matching. The rest check compile errors, escaping and speed. The tables fix where a wildcard
 * stops: at a slash, and before a leading dot.
 */
#include "support/path_glob.h"

#include <gtest/gtest.h>

#include <string>

namespace kavro::glob {
namespace {

struct Case {
    const char* pattern;
    const char* path;
    bool matches;
};

void expect_cases(std::initializer_list<Case> cases, LetterCase letter_case) {
    for (const auto& c : cases) {
        auto pattern = PathPattern::compile(c.pattern, letter_case);
        // A failed ASSERT returns from this helper only, so the remaining rows are skipped but the
        // calling test carries on.
        ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error();
        EXPECT_EQ(pattern->matches(c.path), c.matches) << c.pattern << " vs " << c.path;
    }
}

TEST(PathGlob, WildcardsStayWithinOneComponent) {
    // No wildcard can stand for the slash, not even a set that lists it or a negated set that
    // would otherwise include it. A trailing slash in the path also counts, so "/home/a" does not
    // match "/home/a/".
    expect_cases({
        {"/home/a/*", "/home/a/x.txt", true},
        {"/home/a/*", "/home/a/b/x.txt", false},
        {"/home/a/*.txt", "/home/a/notes.txt", true},
        {"/home/a/*.txt", "/home/a/notes.md", false},
        {"/home/a/?", "/home/a/x", true},
        {"/home/a?b", "/home/a/b", false},
        {"/home/a[/]b", "/home/a/b", false},
        {"/home/a[!x]b", "/home/a/b", false},
        {"/home/a", "/home/a", true},
        {"/home/a", "/home/a/", false},
    }, LetterCase::sensitive);
}

TEST(PathGlob, TwoStarsSpanWholeComponentsAtTheStartMiddleAndEnd) {
    expect_cases({
        // end: one or more components, never the directory itself
        {"/home/a/**", "/home/a/x", true},
        {"/home/a/**", "/home/a/x/y/z.txt", true},
        {"/home/a/**", "/home/a", false},
        {"/home/a/**", "/home/a2/x", false},  // prefix collision
        {"/home/a/**", "/home/ax", false},
        // middle: none or more
        {"/home/**/x.txt", "/home/x.txt", true},
        {"/home/**/x.txt", "/home/a/b/x.txt", true},
        {"/home/**/x.txt", "/home/a/bx.txt", false},
        {"/a/**/**/b", "/a/b", true},
        {"/a/**/**", "/a/b/c", true},
        // start: none or more, with or without a leading "/"
        {"**/x.txt", "x.txt", true},
        {"**/x.txt", "/home/a/x.txt", true},
        {"**/x.txt", "/home/a/y.txt", false},
        {"**", "/any/where", true},
    }, LetterCase::sensitive);
}

TEST(PathGlob, WildcardsNeverMatchALeadingDot) {
    // A leading dot has to be written out in the pattern; even the set "[.]" does not count as
    // that. The rule holds for every component a "**" would span, so one hidden directory on the
    // way blocks the match. Dots elsewhere, as in "x.", are ordinary characters.
    expect_cases({
        {"/home/a/**", "/home/a/.ssh/id", false},
        {"/home/a/**", "/home/a/b/.git/config", false},
        {"/home/a/**", "/home/a/b/x.conf", true},
        {"/home/a/**", "/home/a/b/x.", true},
        {"/home/a/*", "/home/a/.profile", false},
        {"/home/a/?profile", "/home/a/.profile", false},
        {"/home/a/[.]profile", "/home/a/.profile", false},
        {"/home/a/.*", "/home/a/.profile", true},
        {"/home/a/.ssh/*", "/home/a/.ssh/id", true},
        {"/home/**/x", "/home/.hidden/x", false},
        {"**/x", "/.hidden/x", false},
        {"**", "/a/.b", false},
    }, LetterCase::sensitive);
}

TEST(PathGlob, BracketedSetsWithRangesAndNegation) {
    // A "]" that comes first in a set, or stands outside one, is literal, and so is a "-" at the
    // end of a set.
    expect_cases({
        {"/d/file[0-9].txt", "/d/file7.txt", true},
        {"/d/file[0-9].txt", "/d/filex.txt", false},
        {"/d/file[!0-9].txt", "/d/filex.txt", true},
        {"/d/file[!0-9].txt", "/d/file7.txt", false},
        {"/d/[]a]", "/d/]", true},
        {"/d/[ab-]", "/d/-", true},
        {"/d/x]", "/d/x]", true},
    }, LetterCase::sensitive);
}

TEST(PathGlob, LetterCaseFollowsTheFileSystem) {
    expect_cases({
        {"/home/alice/**", "/home/Alice/secret", false},
        {"/home/alice/*.TXT", "/home/alice/a.txt", false},
        {"/d/[a-c]", "/d/B", false},
    }, LetterCase::sensitive);
    // Case is folded before a set is negated: "B" counts as within a-c, so "[!a-c]" rejects it.
    expect_cases({
        {"/home/alice/**", "/home/Alice/secret", true},
        {"/home/alice/*.TXT", "/home/alice/a.txt", true},
        {"/d/[a-c]", "/d/B", true},
        {"/d/[!a-c]", "/d/B", false},
        {"/d/é", "/d/É", false},  // ASCII letters only
    }, LetterCase::insensitive);
}

TEST(PathGlob, RefusesMalformedPatternsWithTheirFault) {
    // "**" is accepted only as a complete component, so text or a third star beside it is an error
    // rather than a plain star. A range must run upwards.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/[abc", "unclosed character class; missing ']'"},
        {"/home/[!", "unclosed character class; missing ']'"},
        {"/home/[z-a]", "invalid range; 'z' > 'a'"},
        {"/home/a**", "invalid use of **; must be one path component"},
        {"/home/**b/c", "invalid use of **; must be one path component"},
        {"/home/***", "invalid use of **; must be one path component"},
    };
    for (const auto& [text, error] : cases) {
        auto pattern = PathPattern::compile(text);
        ASSERT_FALSE(pattern) << text;
        EXPECT_EQ(pattern.error(), error) << text;
    }
}

TEST(PathGlob, EscapedPathsMatchOnlyThemselves) {
    // Unescaped, "[port]" would match a single letter and accept "rep *?.txt". If only the
    // brackets were escaped, "*" and "?" would still accept "xy" in the last check.
    const std::string literal = "/home/a/re[port] *?.txt";
    auto pattern = PathPattern::compile(escape(literal));
    ASSERT_TRUE(pattern) << pattern.error();
    EXPECT_TRUE(pattern->matches(literal));
    EXPECT_FALSE(pattern->matches("/home/a/rep *?.txt"));
    EXPECT_FALSE(pattern->matches("/home/a/re[port] xy.txt"));
}

TEST(PathGlob, StaysFastOnManyWildcards) {
    auto pattern = PathPattern::compile("/**/*a*a*a*a*a*a*a*a*a*b/**/c");
    ASSERT_TRUE(pattern);
    // Fifty components of sixty letters, then "x". No component contains a "b" and the last is not
    // "c", so the match has to fail, after many possible splits for both kinds of star.
    std::string path = "/";
    for (int i = 0; i < 50; ++i) path += std::string(60, 'a') + "/";
    EXPECT_FALSE(pattern->matches(path + "x"));
}

}  // namespace
}  // namespace kavro::glob
