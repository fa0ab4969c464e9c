// The message-passing transport: parsing posted messages and writing answers
// as scripts.
#include "tests/unit/bridge/bridge_fixture.h"

namespace kavro::testing {
namespace {

// Feeds posted messages to the bridge and checks the scripts it evaluates in return. message
// builds a valid one that tests then damage or extend, and post serializes it and passes the
// origin and document beside it, since neither is part of the message.
struct IpcMessageTest : BridgeFixture {
    // The two callback ids differ so that a script shows which one was chosen: 11 for success, 22
    // for failure.
    static Json message(std::string cmd, Json payload = Json::object()) {
        return {{"cmd", std::move(cmd)},
                {"callback", 11},
                {"error", 22},
                {"payload", std::move(payload)},
                {"options", {{"headers", Json::object()}, {"customProtocolIpcBlocked", true}}},
                {"__BRIDGE_INVOKE_KEY__", kTestKey}};
    }

    void post(const Json& text, const std::string& origin = kLocalOrigin, platform::DocumentId document = 0) {
        bridge.handle_ipc_message("main", document, text.dump(), origin);
    }
};

TEST_F(IpcMessageTest, AnswersAreEvaluatedAsRunCallbackCalls) {
    // With JSON as the only form available in a script, a JSON answer is written as it is and raw
    // bytes become an array of numbers. The failures, from the command and from the ACL, both go
    // to id 22.
    post(message("plugin:probe|echo", {{"a", 1}}));
    post(message("plugin:probe|bytes"));
    post(message("plugin:probe|fail"));
    post(message("plugin:probe|echo"), kRemoteOrigin);  // the posting document's origin
    EXPECT_EQ(scripts(), (std::vector<std::string>{
                             "window.__BRIDGE_INTERNALS__.runCallback(11, {\"a\":1})",
                             "window.__BRIDGE_INTERNALS__.runCallback(11, [0,1,255])",
                             "window.__BRIDGE_INTERNALS__.runCallback(22, \"probe failed\")",
                             "window.__BRIDGE_INTERNALS__.runCallback(22, \"Command plugin:probe|echo "
                             "not allowed by ACL\")",
                         }));
}

TEST_F(IpcMessageTest, LargeObjectAnswersAreEmbeddedAsJsonParse) {
    // An object answer of exactly `size` bytes holding a quote and a backslash.
    auto object_of_size = [](size_t size) {
        Json value = {{"s", "it's a \\ "}};
        // The size is measured on the serialized form, where the backslash already takes two
        // bytes: 18 bytes here. Each 'x' adds exactly one more, so 10240 needs 10222 of them. A
        // size below 18 would wrap around in the subtraction.
        const size_t base = value.dump().size();
        value["s"] = value["s"].get<std::string>() + std::string(size - base, 'x');
        return value;
    };
    const std::string prefix = "window.__BRIDGE_INTERNALS__.runCallback(11, ";

    // These two sit on either side of the limit: 10240 bytes are still written as a literal, and
    // one byte more switches to JSON.parse.
    post(message("plugin:probe|echo", object_of_size(10240)));
    post(message("plugin:probe|echo", object_of_size(10241)));
    post(message("plugin:probe|echo", Json(std::string(10241, 'y'))));  // a string stays a literal
    const auto out = scripts();
    ASSERT_EQ(out.size(), 3u);

    EXPECT_EQ(out[0], prefix + object_of_size(10240).dump() + ")");

    std::string escaped;
    // The JSON text is placed inside a single-quoted script string, so its backslashes and single
    // quotes each need another backslash in front.
    for (char c : object_of_size(10241).dump()) {
        if (c == '\\' || c == '\'') escaped += '\\';
        escaped += c;
    }
    EXPECT_EQ(out[1], prefix + "JSON.parse('" + escaped + "'))");
    // The value's one backslash is two in JSON and four in the script, which takes eight in this
    // C++ literal.
    EXPECT_NE(out[1].find("it\\'s a \\\\\\\\ "), std::string::npos);

    EXPECT_EQ(out[2], prefix + "\"" + std::string(10241, 'y') + "\")");
}

TEST_F(IpcMessageTest, AnswersGoToThePostingDocumentOnly) {
    // Document 3 is now the one shown in "main". The answer for document 2 must not be evaluated
    // there, because its callback ids belong to a page that has been replaced.
    platform.documents["main"] = 3;
    post(message("plugin:probe|echo", {{"old", 1}}), kLocalOrigin, 2);  // answered after a reload
    post(message("plugin:probe|echo", {{"new", 1}}), kLocalOrigin, 3);
    const auto evaluations = platform.evaluations();
    ASSERT_EQ(evaluations.size(), 1u);
    EXPECT_EQ(evaluations[0].script, "window.__BRIDGE_INTERNALS__.runCallback(11, {\"new\":1})");
    EXPECT_EQ(evaluations[0].document, 3u);
}

TEST_F(IpcMessageTest, OptionHeadersReachTheCommand) {
    auto fetch = message(std::string(bridge::kChannelFetchKey), nullptr);
    // The largest u32 is accepted as an id, so the call gets past the header check and fails only
    // because nothing is stored under it. A header lost on the way would give "missing channel id
    // header" instead.
    fetch["options"]["headers"] = {{"Bridge-Channel-Id", "4294967295"}};
    post(fetch);
    EXPECT_EQ(scripts(),
              std::vector<std::string>{"window.__BRIDGE_INTERNALS__.runCallback(22, \"data not found\")"});
}

TEST_F(IpcMessageTest, AnInvalidMessageIsReportedOnThePageConsole) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Both helpers start from a fresh valid message, so each case has just the one defect it
    // names.
    auto without = [](const char* field) {
        Json m = message("plugin:probe|echo");
        m.erase(field);
        return m.dump();
    };
    auto with = [](const char* field, Json value) {
        Json m = message("plugin:probe|echo");
        m[field] = std::move(value);
        return m.dump();
    };
    Json bad_headers = message("plugin:probe|echo");
    bad_headers["options"]["headers"] = {{"X", 1}};
    // For the u32 fields, -1 and 4294967296 are the nearest values outside the range on each side.
    const std::vector<Case> cases = {
        {"not json", "parse error at line 1, column 2: syntax error while parsing value"},
        {"[1]", "invalid type: sequence, expected an IPC message"},
        {without("cmd"), "missing field `cmd`"},
        {with("cmd", 5), "invalid field `cmd`: invalid type: integer `5`, expected a string"},
        {with("callback", -1), "invalid field `callback`: invalid type: integer `-1`, expected u32"},
        {with("error", 4294967296), "invalid field `error`: invalid type: integer `4294967296`, expected u32"},
        {without("__BRIDGE_INVOKE_KEY__"), "missing field `__BRIDGE_INVOKE_KEY__`"},
        {bad_headers.dump(), "invalid field `X`: invalid type: integer `1`, expected a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Scripts pile up over the loop, so each case is checked against the number that was there
        // before it.
        const size_t before = scripts().size();
        bridge.handle_ipc_message("main", 0, c.text, kLocalOrigin);
        const auto out = scripts();
        ASSERT_EQ(out.size(), before + 1);
        // Taking one character more than the text keeps the opening quote of the JSON string and
        // leaves off the closing one. The check is thus for a prefix, and a parser's message may
        // go on after the expected words.
        const std::string expected_start = "console.error(" + Json(c.error).dump().substr(0, c.error.size() + 1);
        EXPECT_TRUE(out.back().starts_with(expected_start)) << out.back();
        EXPECT_TRUE(out.back().ends_with("\")"));
    }
    EXPECT_TRUE(probe.calls.empty());
}

// With no webview there is no page to run a callback or a console line in, so a valid message and
// an unreadable one both end without a script, and the command is not run.
TEST_F(IpcMessageTest, AMessageFromAWebviewThatIsGoneIsDropped) {
    bridge.handle_ipc_message("gone", 0, message("plugin:probe|echo").dump(), kLocalOrigin);
    bridge.handle_ipc_message("gone", 0, "not json", kLocalOrigin);
    EXPECT_TRUE(scripts().empty());
    EXPECT_TRUE(probe.calls.empty());
}

}  // namespace
}  // namespace kavro::testing
