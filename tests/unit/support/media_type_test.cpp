/*
 * Checks reading media types from header text and guessing them from file paths. Parsed values are
 * compared through to_string, so one comparison covers letter case, spacing and which parameters
 * survive.
 */
#include "support/media_type.h"

#include <gtest/gtest.h>

namespace kavro::media_type {
namespace {

TEST(MediaType, ParsesAndNormalisesHeaderValues) {
    struct Case {
        std::string text;
        std::string normalised;
    };
    // Type, subtype and parameter names are lowered, but other values keep their case because it
    // may carry meaning. In the row with "a=1; a=2" the first duplicate wins, and parameters with
    // an empty name, a space in the name or no "=" are dropped without failing the parse.
    const std::vector<Case> cases = {
        {"application/json", "application/json"},
        {"  Application/JSON \t", "application/json"},
        {"application/json; charset=utf-8", "application/json; charset=utf-8"},
        {"Application/JSON;Charset=UTF-8", "application/json; charset=utf-8"},
        {"text/plain; Format=Flowed", "text/plain; format=Flowed"},  // only charset values are lowered
        {"text/plain; a=\"x y\"; b=\"q\\\"\"", "text/plain; a=\"x y\"; b=\"q\\\"\""},
        {"text/plain; a=1; a=2; =3; bad name=4; c", "text/plain; a=1"},  // malformed parameters are skipped
        {"application/json;", "application/json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse(c.text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->to_string(), c.normalised);
    }
    // The essence is type and subtype alone, without the charset.
    EXPECT_EQ(parse("Text/HTML; charset=UTF-8")->essence(), "text/html");
}

TEST(MediaType, RefusesTextsWithoutAValidTypeAndSubtype) {
    // Unlike a bad parameter, a fault in the type or subtype rejects the whole text. Spaces and
    // parentheses are not allowed inside either.
    for (const char* text : {"", "json", "application/", "/json", "appli cation/json", "application/js on",
                             "application/json(x)"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse(text));
    }
}

TEST(MediaType, MapsFileExtensions) {
    struct Case {
        std::string path, type;
    };
    // Only the last extension of the final component counts, in any letter case: "dir.d/file" has
    // none, and ".hidden" is a name rather than an extension. Unknown or absent extensions fall
    // back to "application/octet-stream".
    const std::vector<Case> cases = {
        {"index.html", "text/html"},          {"app/main.JS", "text/javascript"},
        {"a.mjs", "text/javascript"},         {"style.css", "text/css"},
        {"data.json", "application/json"},    {"icon.svg", "image/svg+xml"},
        {"a.jpeg", "image/jpeg"},             {"font.woff2", "font/woff2"},
        {"mod.wasm", "application/wasm"},     {"README", "application/octet-stream"},
        {"dir.d/file", "application/octet-stream"}, {".hidden", "application/octet-stream"},
        {"archive.tar.gz", "application/octet-stream"},
    };
    for (const Case& c : cases) EXPECT_EQ(for_path(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace kavro::media_type
