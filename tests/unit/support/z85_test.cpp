/*
 * Checks that eight bytes become ten characters and back, and that lengths outside whole groups
 * give no value.
 */
#include "support/z85.h"

#include <gtest/gtest.h>

TEST(Z85, EncodesTheReferenceVector) {
    const std::string bytes("\x86\x4F\xD2\x6F\xB5\x59\xF7\x5B", 8);
    EXPECT_EQ(kavro::z85::encode(bytes), "HelloWorld");
    EXPECT_EQ(kavro::z85::decode("HelloWorld"), bytes);
}

TEST(Z85, RefusesLengthsThatAreNotWholeGroups) {
    EXPECT_FALSE(kavro::z85::encode("abc").has_value());
    EXPECT_FALSE(kavro::z85::decode("abcd").has_value());
}
