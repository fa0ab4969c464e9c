#include "config/app_links.h"

#include <gtest/gtest.h>

#include <string>

namespace kavro::config {
namespace {

constexpr std::string_view kBase = "https://app.kavro.test";

TEST(AppLinks, OpenTheBaseUrlsPageAtTheLinksPathQueryAndFragment) {
    struct Case {
        std::string link;
        std::string target;
    };
    const Case cases[] = {
        {"kavro://auth/callback?code=abc&state=xyz", "https://app.kavro.test/auth/callback?code=abc&state=xyz"},
        {"kavro://sessions/42/laps/7#sector-2", "https://app.kavro.test/sessions/42/laps/7#sector-2"},
        {"kavro://", "https://app.kavro.test/"},
        {"kavro://?tab=laps", "https://app.kavro.test/?tab=laps"},
        {"KAVRO://app", "https://app.kavro.test/app"},  // schemes ignore case
        // Only the path is held to the rules: a query may carry an encoded
        // address (a sign-in's return path), and "//" or ".." there is data.
        {"kavro://auth/callback?next=%2F%2Fother.test%2F..%5Cx&s=a//b/../c",
         "https://app.kavro.test/auth/callback?next=%2F%2Fother.test%2F..%5Cx&s=a//b/../c"},
        {"kavro://a?x#y/../..", "https://app.kavro.test/a?x#y/../.."},
        {"kavro://a..b/.c/d..", "https://app.kavro.test/a..b/.c/d.."},
        // What a URL cannot carry as is, encoded as an address bar would.
        {"kavro://laps/Spa Francorchamps?driver=Zoë", "https://app.kavro.test/laps/Spa%20Francorchamps?driver=Zo%C3%AB"},
        {"kavro://a?q=\"<x>\"\\#f#g", "https://app.kavro.test/a?q=%22%3Cx%3E%22%5C#f%23g"},
        {"kavro://" + std::string(kLongestLink - 8, 'a'),
         "https://app.kavro.test/" + std::string(kLongestLink - 8, 'a')},
    };
    for (const auto& c : cases) {
        auto target = link_target(c.link, "kavro", kBase);
        ASSERT_TRUE(target) << c.link << ": " << target.error();
        EXPECT_EQ(*target, c.target) << c.link;
    }
}

TEST(AppLinks, RefuseLinksThatCouldLeaveTheWebApplication) {
    struct Case {
        std::string link;
        std::string error;
    };
    const std::string begins_with_slash = "refused link: its path begins with \"/\"";
    const std::string dot_segment = "refused link: its path holds a \".\" or \"..\" segment";
    const std::string encoded_slash = "refused link: its path holds an encoded \"/\" or \"\\\"";
    // Dots count as a segment also when written %2e in either case, and a segment may end at "?"
    // or "#" as well as at a slash. `a%2F..%2Fb` is reported for its encoded slash, since without
    // decoding it is a single segment. The explicit length 11 keeps the zero byte inside the
    // string. With kLongestLink - 7 letters the link is one byte over the limit, and the
    // two-mebibyte row shows that length is tested before the scheme.
    const Case cases[] = {
        {"kavro:///auth", begins_with_slash},
        {"kavro:////other.test/x", begins_with_slash},
        {"kavro://..", dot_segment},
        {"kavro://a/../../x", dot_segment},
        {"kavro://a/./b", dot_segment},
        {"kavro://a/%2e%2E/b", dot_segment},
        {"kavro://.%2e/b", dot_segment},
        {"kavro://a/..?x", dot_segment},
        {"kavro://a/..#x", dot_segment},
        {"kavro://a%2fb", encoded_slash},
        {"kavro://a%2F..%2Fb", encoded_slash},
        {"kavro://a%5cb", encoded_slash},
        {"kavro://a%5C%5Cother.test", encoded_slash},
        {"kavro://a\\b", "refused link: its path holds a backslash"},
        {"kavro:\\\\other.test", "refused link: it does not begin with kavro://"},
        {"kavro://a\tb", "refused link: it holds control characters"},
        {"kavro://a?x=\n", "refused link: it holds control characters"},
        {std::string("kavro://a\0b", 11), "refused link: it holds control characters"},
        {"kavro://a\x7f", "refused link: it holds control characters"},
        {"kavro:auth/callback", "refused link: it does not begin with kavro://"},
        {"https://other.test/auth", "refused link: it is not a kavro: link"},
        {"kavrox://auth", "refused link: it is not a kavro: link"},
        {"javascript://%0aalert(1)", "refused link: it is not a kavro: link"},
        {"", "refused link: it is not a kavro: link"},
        {"kavro://" + std::string(kLongestLink - 7, 'a'), "refused link: it is longer than 32768 bytes"},
        {std::string(2 * 1024 * 1024, 'a'), "refused link: it is longer than 32768 bytes"},
    };
    for (const auto& c : cases) {
        auto target = link_target(c.link, "kavro", kBase);
        // Cutting the text to 80 bytes keeps the two-mebibyte link from flooding a failure
        // message.
        ASSERT_FALSE(target) << c.link.substr(0, 80) << " opened " << target->substr(0, 80);
        EXPECT_EQ(target.error(), c.error) << c.link.substr(0, 80);
    }
}

// With another scheme configured, a `kavro:` link is foreign and refused, and the message names
// the configured scheme. The base URL's port is carried into the target.
TEST(AppLinks, FollowTheSchemeAndBaseUrlTheBuildGives) {
    auto target = link_target("telemetry-app://laps/1", "telemetry-app", "http://127.0.0.1:8080");
    ASSERT_TRUE(target) << target.error();
    EXPECT_EQ(*target, "http://127.0.0.1:8080/laps/1");
    auto other = link_target("kavro://laps/1", "telemetry-app", "http://127.0.0.1:8080");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), "refused link: it is not a telemetry-app: link");
}

TEST(AppLinks, SchemeSettingIsALowerCaseSchemeNameTheWebDoesNotOwn) {
    for (const char* good : {"kavro", "kavro-desktop", "app.kavro", "k+v", "k2"})
        EXPECT_TRUE(check_url_scheme(good)) << good;
    const std::string not_a_name =
        "is not a scheme name in lower case (a letter, then letters, digits, \"+\", \"-\" or \".\")";
    const std::string taken = "already has a meaning on the web or in the shell";
    struct Case {
        const char* scheme;
        std::string why;
    };
    // The `taken` rows are all well-formed names, so they get past the spelling rule and are
    // refused for their meaning. "ipc" and "bridge" are among them because the application uses
    // these schemes itself.
    const Case cases[] = {
        {"", not_a_name},          {"Kavro", not_a_name},  {"2kavro", not_a_name}, {"-kavro", not_a_name},
        {"kav ro", not_a_name},    {"kavro:", not_a_name}, {"kavro_x", not_a_name}, {"kävro", not_a_name},
        {"http", taken},           {"https", taken},       {"file", taken},         {"mailto", taken},
        {"tel", taken},            {"data", taken},        {"blob", taken},         {"javascript", taken},
        {"about", taken},          {"ws", taken},          {"wss", taken},          {"ftp", taken},
        {"ipc", taken},            {"bridge", taken},
    };
    for (const auto& c : cases) {
        auto checked = check_url_scheme(c.scheme);
        ASSERT_FALSE(checked) << c.scheme;
        EXPECT_EQ(checked.error(), "URL scheme `" + std::string(c.scheme) + "` " + c.why);
    }
}

}  // namespace
}  // namespace kavro::config
