/*
 * Hands calls straight to dispatch_app_command and checks whether each was taken and what text
 * came back. The fixture's call() builds the request, keeps whatever reaches the answer handle and
 * returns both results, so a test needs no page or bridge. Windows opened on the way land in the
 * platform member, where a test can see that a faulty call opened none.
 */
#include "src/lib/commands.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_platform.h"

namespace kavro {
namespace {

class Dispatcher : public ::testing::Test {
protected:
    Dispatcher() { context.base_url = "https://app.kavro.test"; }

    // Runs one call; returns whether it was handled and what it answered.
    std::pair<bool, std::optional<bridge::Answer>> call(const std::string& key, Json body) {
        std::optional<bridge::Answer> answer;
        // The lambda writes to a local variable, so the answer has to arrive before call()
        // returns. Key and command are equal here because application commands carry no `plugin:`
        // prefix.
        bridge::Call c{.key = key, .command = key, .window_label = "main", .webview_label = "main",
                       .body = std::move(body),
                       .answer = bridge::AnswerHandle([&](bridge::Answer a) { answer = std::move(a); })};
        const bool handled = dispatch_app_command({platform, context}, c);
        return {handled, answer};
    }

    testing::FakePlatform platform;
    config::AppContext context;
};

TEST_F(Dispatcher, NamesThatDifferByALetterOrCaseAreNotHandled) {
    // Each name misses in its own way: a letter too many, one capital, all capitals, and a plugin
    // prefix before a real command name.
    for (const std::string key : {"open_windows", "Open_window", "GET_PLATFORM_INFO", "plugin:x|open_window"}) {
        auto [handled, answer] = call(key, Json::object());
        EXPECT_FALSE(handled) << key;
        EXPECT_FALSE(answer) << key;
    }
}

TEST_F(Dispatcher, ArgumentsAreDecodedInOrderAndTheFirstFaultIsAnswered) {
    struct Case {
        const char* key;
        Json body;
        std::string error;
    };
    // Arguments are named in camel case, so `session_id` counts as a missing `sessionId`. The size
    // 1e300 must be refused before it becomes an integer, because converting a double that does
    // not fit is undefined behaviour.
    const Case cases[] = {
        {"open_window", {{"label", "w"}, {"title", "t"}, {"route", "/"}, {"width", 800}},
         "invalid args `height` for command `open_window`: command open_window missing required key height"},
        // Sizes become integer pixels: one no window could have is an argument fault.
        {"open_window", {{"label", "w"}, {"title", "t"}, {"route", "/"}, {"width", 1e300}, {"height", 600}},
         "invalid args `width` for command `open_window`: invalid value: floating point `1e+300`, expected a number "
         "from 0 to 32767"},
        {"open_window", {{"label", "w"}, {"title", "t"}, {"route", "/"}, {"width", 800}, {"height", -600}},
         "invalid args `height` for command `open_window`: invalid value: integer `-600`, expected a number from 0 "
         "to 32767"},
        {"open_pro_studio", {{"session_id", "abc"}},
         "invalid args `sessionId` for command `open_pro_studio`: command open_pro_studio missing required key sessionId"},
        {"open_multi_display", Json::object(),
         "invalid args `sessionId` for command `open_multi_display`: command open_multi_display missing required key sessionId"},
    };
    for (const auto& c : cases) {
        auto [handled, answer] = call(c.key, c.body);
        // A call with bad arguments still counts as handled: the command was found, and the
        // failure is its answer.
        EXPECT_TRUE(handled);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->kind, bridge::Answer::Kind::failure);
        // The answer holds JSON text, so the expected message is dumped too, which adds the
        // surrounding quotes.
        EXPECT_EQ(answer->data, Json(c.error).dump()) << c.key;
    }
    // "width" as text is reported before the missing "height".
    auto [handled, answer] = call("open_window", {{"label", "w"}, {"title", "t"}, {"route", "/"}, {"width", "800"}});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(Json::parse(answer->data).get<std::string>().starts_with("invalid args `width` for command `open_window`: "));
    // The platform is shared by the whole table, so this covers each faulty call above as well.
    EXPECT_TRUE(platform.windows.empty());
}

TEST_F(Dispatcher, WindowCommandsAnswerNullOrTheirErrorText) {
    // The unknown argument `extra` is ignored, and a command without a result answers JSON null.
    auto [handled, answer] =
        call("open_window", {{"label", "w"}, {"title", "t"}, {"route", "/x"}, {"width", 800}, {"height", 600}, {"extra", 1}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, bridge::Answer::Kind::json);
    EXPECT_EQ(answer->data, "null");

    auto [h2, refused] = call("open_pro_studio", {{"sessionId", "a b"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->data,
              R"("Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.")");
}

TEST_F(Dispatcher, PlatformInfoIsCompactJsonWithKeysInOrder) {
    auto [handled, answer] = call("get_platform_info", {{"anything", true}});
    ASSERT_TRUE(answer);
    const Json info = Json::parse(answer->data);
    std::vector<std::string> keys;
    for (const auto& [key, value] : info.items()) keys.push_back(key);
    // These keys are not in alphabetical order, so the check also depends on Json keeping the
    // order of the parsed text.
    EXPECT_EQ(keys, (std::vector<std::string>{"os", "arch", "version", "app_version"}));
    EXPECT_EQ(info["os"], "linux");
    EXPECT_EQ(info["app_version"], "1.0.3");
    EXPECT_EQ(answer->data.find(' '), std::string::npos) << answer->data;
}

}  // namespace
}  // namespace kavro
