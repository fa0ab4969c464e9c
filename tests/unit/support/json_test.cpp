// Reading JSON from outside: the nesting limit that keeps deep values from
// overflowing the stack, and what the scan counts as nesting.
#include "support/json.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

std::string nested(size_t depth, std::string_view inside = "") {
    return std::string(depth, '[') + std::string(inside) + std::string(depth, ']');
}

TEST(JsonDepth, CountsBracketsOutsideStringsOnly) {
    struct Case {
        std::string text;
        size_t limit;
        bool deeper;
    };
    const Case cases[] = {
        {nested(3), 3, false},
        {nested(4), 3, true},
        {"[{\"a\":[1]},{\"b\":[2]}]", 3, false},    // siblings do not add up
        {"[\"[[[[\"]", 1, false},                   // brackets in a string
        {"[\"\\\"[[[[\"]", 1, false},               // behind an escaped quote
        {"[\"\\\\\",[[[]]]]", 2, true},              // an escaped backslash ends the string
        {"[\"never closed [[[[", 1, false},         // the reader refuses it later
        {"]]]][[", 1, true},                         // stray closers do not go below zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json_nested_deeper_than(c.text, c.limit), c.deeper);
    }
}

TEST(JsonDepth, ParseAcceptsTheLimitAndRefusesBeyondWithoutRecursing) {
    EXPECT_TRUE(parse_json(nested(kMaxJsonDepth, "1")));
    for (size_t depth : {kMaxJsonDepth + 1, size_t{1000000}}) {
        auto parsed = parse_json(nested(depth));
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), "JSON nested deeper than 256 levels is not accepted");
    }
    auto broken = parse_json("{\"a\": ");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().find("[json.exception"), std::string::npos) << broken.error();
}

TEST(JsonDepth, PrunedParseKeepsTheShallowPartsOfADeepMessage) {
    bool pruned = false;
    auto message = parse_json_pruned("{\"error\": 7, \"payload\": " + nested(1000000) + ", \"cmd\": \"x\"}", pruned);
    ASSERT_TRUE(message) << message.error();
    EXPECT_TRUE(pruned);
    EXPECT_EQ((*message)["error"], 7);
    EXPECT_EQ((*message)["cmd"], "x");

    auto shallow = parse_json_pruned("{\"payload\": [[1]]}", pruned);
    ASSERT_TRUE(shallow);
    EXPECT_FALSE(pruned);
    EXPECT_EQ((*shallow)["payload"], Json::parse("[[1]]"));
}

}  // namespace
}  // namespace kavro
