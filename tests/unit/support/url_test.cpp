/*
 * Checks URL parsing and percent coding against literal expectations. One table is compared part
 * by part, a second lists texts the parser must reject, and the coders are called directly on
 * short strings. The tests share no state, so their order does not matter.
 */
#include "support/url.h"

#include <gtest/gtest.h>

namespace kavro::url {
namespace {

TEST(Url, ParsesAbsoluteUrls) {
    struct Case {
        std::string text;
        std::string scheme, host;
        int port;
        std::string path, query;
    };
    // Port -1 stands for no port or the scheme's default: https with :443 gives -1, while bridge
    // keeps 9000. An empty path becomes / for https but stays empty for bridge.
    const std::vector<Case> cases = {
        {"bridge://localhost:9000/x", "bridge", "localhost", 9000, "/x", ""},
        {"bridge://localhost", "bridge", "localhost", -1, "", ""},
        {"HTTPS://App.Kavro.Test/a%20b?q=1#f", "https", "app.kavro.test", -1, "/a%20b", "q=1"},
        {"https://app.kavro.test", "https", "app.kavro.test", -1, "/", ""},
        {"https://app.kavro.test:443/", "https", "app.kavro.test", -1, "/", ""},  // default port
        {"  http://127.0.0.1:17800/app\n", "http", "127.0.0.1", 17800, "/app", ""},
        {"file:///home/user/a.txt", "file", "", -1, "/home/user/a.txt", ""},
        {"mailto:someone@kavro.test", "mailto", "", -1, "someone@kavro.test", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = parse_absolute(c.text);
        // Ends the test on a failed parse, since the checks below dereference the result.
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->path, c.path);
        EXPECT_EQ(url->query, c.query);
    }
}

TEST(Url, RefusesTextsThatAreNotAbsoluteUrls) {
    // 99999 exceeds the highest port, 65535, and a scheme cannot start with a digit.
    for (const char* text : {"not a url", "", "/relative/path", "https://", "http://host:99999/",
                             "1http://x"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_absolute(text));
    }
}

TEST(Url, PercentDecodingLeavesMalformedEscapesAlone) {
    EXPECT_EQ(percent_decode("plugin%3Afs%7cread_file"), "plugin:fs|read_file");
    EXPECT_EQ(percent_decode("%E2%82%AC%"), "\xe2\x82\xac%");
    EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
    // The explicit length keeps the zero byte; the literal alone would give an empty string.
    EXPECT_EQ(percent_decode("%00"), std::string("\0", 1));
}

TEST(Url, EncodesUriComponentsLikeTheBrowser) {
    EXPECT_EQ(encode_uri_component("plugin:fs|read_file"), "plugin%3Afs%7Cread_file");
    EXPECT_EQ(encode_uri_component("A-z_0.9!~*'()"), "A-z_0.9!~*'()");
    EXPECT_EQ(encode_uri_component("a b/c?d=e&f#g"), "a%20b%2Fc%3Fd%3De%26f%23g");
    EXPECT_EQ(encode_uri_component("\xe2\x82\xac"), "%E2%82%AC");
}

}  // namespace
}  // namespace kavro::url
