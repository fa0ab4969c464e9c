/*
 * Compiles URL patterns and tests addresses against them, then checks the patterns that must be
 * refused. A pattern stands for an origin, made of protocol, host and port, so the path of a
 * tested address has no influence on the match. `*` is the one wildcard, and compiling reports
 * other pattern syntax as an error instead of taking it literally.
 */
#include "config/url_pattern.h"

#include <gtest/gtest.h>

namespace kavro::config {
namespace {

TEST(UrlPattern, MatchesProtocolHostPortAndPath) {
    struct Case {
        const char* pattern;
        const char* url;
        bool matches;
    };
    const Case cases[] = {
        {"http://127.0.0.1:17811/*", "http://127.0.0.1:17811", true},
        {"http://127.0.0.1:17811/*", "http://127.0.0.1:17811/app?x=1", true},
        {"http://127.0.0.1:17811/*", "http://127.0.0.1:17812/app", false},
        {"http://127.0.0.1:17811/*", "https://127.0.0.1:17811/app", false},
        {"https://*.kavro.test", "https://app.kavro.test/pro", true},
        {"https://*.kavro.test", "https://kavro.test", false},
        {"https://*.kavro.test", "https://evil.test/?.kavro.test", false},
        {"https://APP.kavro.test", "https://app.kavro.test", true},
        // No port: the scheme's default port only.
        {"https://app.kavro.test", "https://app.kavro.test:443/", true},
        {"https://app.kavro.test", "https://app.kavro.test:8443/", false},
        {"https://app.kavro.test:*", "https://app.kavro.test:8443/", true},
        {"https://app.kavro.test:443", "https://app.kavro.test/", true},
        {"*://app.kavro.test", "http://app.kavro.test", true},
        {"http://localhost/*", "not a url", false},
    };
    for (const auto& c : cases) {
        auto pattern = UrlPattern::compile(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error();
        EXPECT_EQ(pattern->matches(c.url), c.matches) << c.pattern << " vs " << c.url;
    }
}

TEST(UrlPattern, RefusesWhatItCannotMean) {
    // 99999 is numeric but above 65535, the highest port, and gets the same message as `x`. Groups
    // and braces are refused so that they cannot be mistaken for working alternatives.
    const std::pair<const char*, const char*> cases[] = {
        {"app.kavro.test", "URL pattern `app.kavro.test` has no protocol"},
        {"https://", "URL pattern `https://` has no hostname"},
        {"https://a.test:99999", "URL pattern `https://a.test:99999` has an invalid port `99999`"},
        {"https://a.test:x", "URL pattern `https://a.test:x` has an invalid port `x`"},
        {"https://user@a.test", "URL pattern `https://user@a.test` names a user, which is not supported"},
        {"https://a.test/(foo)", "URL pattern `https://a.test/(foo)` uses syntax that is not supported (only `*` wildcards are)"},
        {"https://{a,b}.test", "URL pattern `https://{a,b}.test` uses syntax that is not supported (only `*` wildcards are)"},
    };
    for (const auto& [text, error] : cases) {
        auto pattern = UrlPattern::compile(text);
        ASSERT_FALSE(pattern) << text;
        EXPECT_EQ(pattern.error(), error);
    }
}

TEST(UrlPattern, NamesAnOriginOnly) {
    for (const char* text : {"https://a.test/admin/*", "https://a.test/", "https://a.test/app", "https://a.test/*?x=1",
                             "https://a.test#top", "https://a.test:8443/*#x"}) {
        auto pattern = UrlPattern::compile(text);
        ASSERT_FALSE(pattern) << text;
        EXPECT_EQ(pattern.error(), "URL pattern `" + std::string(text) +
                                       "` names a path, a search or a hash; calls are known by their origin only, "
                                       "so a remote pattern ends with its host or port, or with `/*`");
    }
    EXPECT_TRUE(UrlPattern::compile("https://a.test/*"));
}

}  // namespace
}  // namespace kavro::config
