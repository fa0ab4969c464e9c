// The call dispatch: invoke key, authorization, routing and the failure
// texts of unknown commands.
#include "support/z85.h"
#include "tests/unit/bridge/bridge_fixture.h"

namespace kavro::testing {
namespace {

// Sends requests straight to the bridge's dispatch as the webview "main", without a transport. The
// defaults of call describe a request that is accepted, so each test changes only the argument it
// is about.
struct DispatchTest : BridgeFixture {
    // A list rather than a single slot, so that a missing answer and a second answer both show up
    // in its size.
    std::vector<bridge::Answer> answers;

    void call(std::string command, std::string origin = kLocalOrigin, std::string key = kTestKey,
              platform::Headers headers = {}) {
        bridge::InvokeRequest request;
        request.command = std::move(command);
        request.origin = std::move(origin);
        request.invoke_key = std::move(key);
        request.headers = std::move(headers);
        request.body = Json{{"n", 1}};
        bridge.dispatch("main", std::move(request),
                        [this](bridge::Answer answer) { answers.push_back(std::move(answer)); });
    }
};

TEST_F(DispatchTest, CallsAreRoutedOrAnsweredWithTheirFailureText) {
    using Kind = bridge::Answer::Kind;
    struct Case {
        std::string command, origin;
        Kind kind;
        std::string data;
    };
    // Refusals by the ACL quote the whole key, whereas "not found" quotes only the command:
    // "plugin:probe|unknown" is reported as "unknown".
    const std::vector<Case> cases = {
        {"plugin:probe|echo", kLocalOrigin, Kind::json, "{\"n\":1}"},
        {"greet", kLocalOrigin, Kind::json, "\"hello\""},
        {"plugin:probe|echo", kRemoteOrigin, Kind::failure, "\"Command plugin:probe|echo not allowed by ACL\""},
        {"greet", kRemoteOrigin, Kind::failure, "\"Command greet not allowed by ACL\""},
        {"plugin:probe|unknown", kLocalOrigin, Kind::failure, "\"Command unknown not found\""},
        {"plugin:missing|echo", kLocalOrigin, Kind::failure, "\"Command echo not found\""},
        {"Greet", kLocalOrigin, Kind::failure, "\"Command Greet not found\""},
        {"plugin:probe|throw", kLocalOrigin, Kind::failure, "\"probe threw\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " from " + c.origin);
        answers.clear();
        call(c.command, c.origin);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].kind, c.kind);
        EXPECT_EQ(answers[0].data, c.data);
    }
    // Refused calls never reach the dispatcher or the service.
    EXPECT_EQ(app_calls, (std::vector<std::string>{"greet", "Greet"}));
    // "unknown" is listed because the service itself is asked and does not know it. The call to
    // the missing plugin reaches neither list.
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"echo", "unknown", "throw"}));
}

TEST_F(DispatchTest, ServicesReceiveTheMatchingGrantsAndAppCommandsNone) {
    call("plugin:probe|echo");
    // Both checks stop the test before front() could be used on absent or empty grants.
    ASSERT_TRUE(probe.last_grants);
    ASSERT_EQ(probe.last_grants->size(), 1u);
    EXPECT_EQ(probe.last_grants->front().windows, std::vector<std::string>{"main"});
}

TEST_F(DispatchTest, AWrongInvokeKeyGetsNoAnswerAndOneLineOnStandardError) {
    ::testing::internal::CaptureStderr();
    // The newline and the escape byte must be dropped before the key is printed, which leaves
    // "forgedkey[0m" on one line.
    call("plugin:probe|echo", kLocalOrigin, "forged\nkey\x1b[0m");
    call("greet", kLocalOrigin, "");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(probe.calls.empty());
    EXPECT_TRUE(app_calls.empty());
    // Two refused calls give two lines. A newline let through from the first key would make it
    // three.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find("invoke key mismatch"), std::string::npos);
    EXPECT_NE(err.find("forgedkey[0m"), std::string::npos);
    // The expected key must not be printed next to the wrong one.
    EXPECT_EQ(err.find(kTestKey), std::string::npos);
}

TEST_F(DispatchTest, TheChannelFetchIsNeverCheckedButStillNeedsTheInvokeKey) {
    const std::string fetch(bridge::kChannelFetchKey);
    // A remote origin is refused for other commands, yet this call gets as far as the header
    // check. The id "x" is not a number and is reported just like an absent one.
    call(fetch, kRemoteOrigin, kTestKey, {{"Bridge-Channel-Id", "x"}});
    call(fetch, "not even a url", kTestKey, {});
    ::testing::internal::CaptureStderr();
    // The mismatch line is captured only to keep it out of the test output. This call gets no
    // answer, so the count below stays at two.
    call(fetch, kLocalOrigin, "wrong", {{"Bridge-Channel-Id", "1"}});
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].data, "\"missing channel id header\"");
    EXPECT_EQ(answers[1].data, "\"missing channel id header\"");
}

}  // namespace
}  // namespace kavro::testing

namespace kavro::bridge {
namespace {

TEST(InvokeKey, IsTwentyZ85CharactersOfFreshEntropy) {
    const std::string first = generate_invoke_key(), second = generate_invoke_key();
    EXPECT_EQ(first.size(), 20u);
    auto bytes = z85::decode(first);
    ASSERT_TRUE(bytes);
    // Z85 writes every 4 bytes as 5 characters, so 20 characters carry 16 bytes, or 128 bits.
    EXPECT_EQ(bytes->size(), 16u);
    EXPECT_NE(first, second);
}

}  // namespace
}  // namespace kavro::bridge
