// Reading named arguments: every failure is the full text a page receives.
#include "bridge/args.h"

#include <gtest/gtest.h>

#include <limits>

namespace kavro::bridge {
namespace {

// Key and command are the same text, as for an application command. The key is copied first
// because the next line moves the text away.
Call call_with(Body body, std::string command = "open_window") {
    Call call;
    call.key = command;
    call.command = std::move(command);
    call.body = std::move(body);
    return call;
}

// Both ends appear in the failure text as "from 0 to 32767", and 32767.5 is already outside.
constexpr args::NumberRange kSide{0, 32767};

// One body serves all readers, so each expectation depends only on the reader and the key it asks
// for.
TEST(Args, ReadsValuesOfTheDeclaredType) {
    const Call call = call_with(Json{{"label", "charts_1"}, {"width", 800}, {"height", 600.5},
                                     {"id", 4294967295u}, {"flag", true}, {"gone", nullptr}});
    EXPECT_EQ(args::text(call, "label"), "charts_1");
    EXPECT_EQ(args::number(call, "width", kSide), 800.0);  // integers are numbers
    EXPECT_EQ(args::number(call, "height", kSide), 600.5);
    // The largest value that fits in 32 bits; one more is refused in the failure table below.
    EXPECT_EQ(args::u32(call, "id"), 4294967295u);
    EXPECT_EQ(args::boolean(call, "flag"), true);
    EXPECT_EQ(args::optional_text(call, "absent"), std::nullopt);
    EXPECT_EQ(args::optional_text(call, "gone"), std::nullopt);  // null is no value
    // The last argument is an inclusive upper limit: 800 passes against a limit of 800.
    EXPECT_EQ(args::optional_whole_number(call, "width", 800), 800u);
    // The limit is not a default, so an absent key yields no value instead of 800.
    EXPECT_EQ(args::optional_whole_number(call, "absent", 800), std::nullopt);
    EXPECT_EQ(args::value(call, "gone"), Json(nullptr));  // present, even if null
}

// Each row pairs a reader with a body it must refuse. The prefix with key and command is the same
// for all rows, so a row holds only the detail after it.
TEST(Args, FailuresNameTheKeyTheCommandAndTheCause) {
    using Reader = std::function<Result<std::string>(const Call&, const std::string&)>;
    // The readers return different result types, which one table cannot hold. The wrapper throws
    // the value away and keeps the error, so a reader that wrongly succeeds yields "read" and
    // trips the ASSERT_FALSE below.
    auto as_text = [](auto reader) -> Reader {
        return [reader](const Call& call, const std::string& key) -> Result<std::string> {
            auto value = reader(call, key);
            if (!value) return fail(value.error());
            return "read";
        };
    };
    struct Case {
        Reader read;
        Body body;
        std::string key, detail;
    };
    // Binds the range so that the reader fits the two-argument form that the wrapper calls.
    auto side = [](const Call& call, const std::string& key) { return args::number(call, key, kSide); };
    // The limit is the largest int64_t, so the rows can probe the values just past it.
    auto length = [](const Call& call, const std::string& key) {
        return args::optional_whole_number(call, key, std::numeric_limits<int64_t>::max());
    };
    const std::string up_to_int64 = "expected an integer from 0 to 9223372036854775807";
    // A value of the wrong JSON type gives "invalid type"; a number of a usable type that is out
    // of range gives "invalid value". 9223372036854775808 is one past the limit, and 0x1p63 is the
    // same number as a double. Keys are case-sensitive, so "Label" leaves "label" missing, and an
    // array body counts as lacking the key. A bytes payload fails even an optional reader, also
    // when it is empty.
    const std::vector<Case> cases = {
        {as_text(side), Json{{"width", "800"}}, "width", "invalid type: string \"800\", expected f64"},
        {as_text(args::text), Json{{"label", 5}}, "label", "invalid type: integer `5`, expected a string"},
        {as_text(args::text), Json{{"label", 1.5}}, "label", "invalid type: floating point `1.5`, expected a string"},
        {as_text(args::text), Json{{"label", Json::array()}}, "label", "invalid type: sequence, expected a string"},
        {as_text(args::boolean), Json{{"flag", Json::object()}}, "flag", "invalid type: map, expected a boolean"},
        {as_text(side), Json{{"width", nullptr}}, "width", "invalid type: null, expected f64"},
        // Numbers that no integer the command uses could hold, or that it cannot use.
        {as_text(side), Json{{"width", 1e300}}, "width",
         "invalid value: floating point `1e+300`, expected a number from 0 to 32767"},
        {as_text(side), Json{{"width", 32767.5}}, "width",
         "invalid value: floating point `32767.5`, expected a number from 0 to 32767"},
        {as_text(side), Json{{"width", -1}}, "width", "invalid value: integer `-1`, expected a number from 0 to 32767"},
        {as_text(length), Json{{"len", 9223372036854775808u}}, "len",
         "invalid value: integer `9223372036854775808`, " + up_to_int64},
        {as_text(length), Json{{"len", 0x1p63}}, "len",
         "invalid value: floating point `9.223372036854776e+18`, " + up_to_int64},
        {as_text(length), Json{{"len", 1e300}}, "len", "invalid value: floating point `1e+300`, " + up_to_int64},
        {as_text(length), Json{{"len", 1.5}}, "len", "invalid value: floating point `1.5`, " + up_to_int64},
        {as_text(length), Json{{"len", -1}}, "len", "invalid value: integer `-1`, " + up_to_int64},
        {as_text(length), Json{{"len", "1"}}, "len", "invalid type: string \"1\", expected u64"},
        {as_text(args::u32), Json{{"id", -1}}, "id", "invalid value: integer `-1`, expected u32"},
        {as_text(args::u32), Json{{"id", 4294967296}}, "id", "invalid value: integer `4294967296`, expected u32"},
        {as_text(args::u32), Json{{"id", 1.0}}, "id", "invalid type: floating point `1.0`, expected u32"},
        {as_text(args::optional_text), Json{{"title", false}}, "title",
         "invalid type: boolean `false`, expected a string"},
        {as_text(args::text), Json{{"Label", "x"}}, "label", "command open_window missing required key label"},
        {as_text(args::text), Json::array(), "label", "command open_window missing required key label"},
        {as_text(args::text), Bytes{"raw"}, "label",
         "command open_window expected a value for key label but the IPC call used a bytes payload"},
        {as_text(args::optional_text), Bytes{""}, "title",
         "command open_window expected a value for key title but the IPC call used a bytes payload"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.detail);
        auto result = c.read(call_with(c.body), c.key);
        // The error is read only after this has shown that there is one; with ASSERT the test
        // stops here otherwise.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "invalid args `" + c.key + "` for command `open_window`: " + c.detail);
    }
}

// The full key carries the service, while the failure text uses the bare command, so
// "plugin:event|" must not show up in it.
TEST(Args, ServiceCommandsAreNamedWithoutTheirService) {
    Call call = call_with(Json::object(), "listen");
    // Set afterwards because call_with makes the key equal to the command.
    call.key = "plugin:event|listen";
    EXPECT_EQ(args::text(call, "event").error(),
              "invalid args `event` for command `listen`: command listen missing required key event");
}

TEST(Args, ARowOfFieldsYieldsEveryValueOrTheFirstFailureInItsOrder) {
    using namespace args;
    // The order of the fields is the order of reading, and it decides which failure is reported.
    // The result holds one value per field, in that same order.
    const auto row = [](const Call& call) {
        return read(call, Text{"label"}, Number{"width", kSide}, OptionalU32{"flags"}, OptionalAny{"payload"});
    };
    // "flags" is left out on purpose: an optional field that is absent must not fail the row.
    auto values = row(call_with(Json{{"label", "charts_1"}, {"width", 800}, {"payload", {1, 2}}}));
    ASSERT_TRUE(values) << values.error();
    // The names refer into `values`, which therefore has to outlive them.
    const auto& [label, width, flags, payload] = *values;
    EXPECT_EQ(label, "charts_1");
    EXPECT_EQ(width, 800.0);
    EXPECT_EQ(flags, std::nullopt);
    // The payload keeps its JSON form: a list of two numbers is an array, not an object.
    EXPECT_EQ(payload, Json({1, 2}));

    // Both width and flags are wrong: the one read first is answered.
    auto failed = row(call_with(Json{{"label", "x"}, {"width", 1e300}, {"flags", "all"}}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              "invalid args `width` for command `open_window`: invalid value: floating point `1e+300`, expected a "
              "number from 0 to 32767");
    // With a bytes payload no key can be read, so the first field, label, is the one answered.
    EXPECT_EQ(row(call_with(Bytes{"raw"})).error(),
              "invalid args `label` for command `open_window`: command open_window expected a value for key label "
              "but the IPC call used a bytes payload");
}

}  // namespace
}  // namespace kavro::bridge
