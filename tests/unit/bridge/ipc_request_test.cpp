// The custom-scheme transport: request reading, its failure texts in order,
// and how answers become responses.
#include <optional>

#include "tests/unit/bridge/bridge_fixture.h"

namespace kavro::testing {
namespace {

using platform::SchemeRequest;
using platform::SchemeResponse;

// The response keeps its content type in a field of its own, so that name is answered from there
// and other names from the header list. An absent header gives an empty optional, which the tests
// tell apart from an empty value.
std::optional<std::string> header(const SchemeResponse& response, std::string_view name) {
    if (name == "Content-Type") return response.content_type;
    auto value = bridge::find_header(response.headers, name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

// Takes requests through the custom scheme from end to end. request builds one that succeeds,
// set_header spoils or varies a single header, send returns what the bridge responded, and
// expect_shell_failure checks the shape shared by the failures of the transport itself.
struct IpcRequestTest : BridgeFixture {
    // The path is percent-encoded: %3A is the colon and %7C the bar, so the default names
    // "plugin:probe|echo".
    static SchemeRequest request(std::string command = "plugin%3Aprobe%7Cecho", std::string body = "{}") {
        return {"POST", "ipc://localhost/" + command,
                {{"Content-Type", "application/json"},
                 {"Bridge-Invoke-Key", kTestKey},
                 {"Origin", kLocalOrigin},
                 {"Bridge-Callback", "1"},
                 {"Bridge-Error", "2"}},
                std::move(body)};
    }

    // Replaces a header, or removes it when the value is empty as an optional. Names are compared
    // exactly here, so they must be spelled as in request, or the old header would stay beside the
    // new one.
    static void set_header(SchemeRequest& request, const std::string& name,
                           std::optional<std::string> value) {
        std::erase_if(request.headers, [&](const auto& header) { return header.first == name; });
        if (value) request.headers.emplace_back(name, *value);
    }

    // The callback writes to a local variable, so this suits only requests that are answered
    // before handle_ipc_request returns. If none has come by then, the result is empty and the
    // callers' ASSERT_TRUE fails.
    std::optional<SchemeResponse> send(SchemeRequest request, const std::string& label = "main") {
        std::optional<SchemeResponse> out;
        bridge.handle_ipc_request(label, std::move(request),
                                  [&out](SchemeResponse response) { out = std::move(response); });
        return out;
    }

    static void expect_shell_failure(const std::optional<SchemeResponse>& response, int status,
                                     const std::string& text) {
        // Stops only this helper, before the response is dereferenced; the calling test goes on to
        // its next case.
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, status);
        EXPECT_EQ(response->content_type, "text/plain");
        EXPECT_EQ(response->body, text);
        // The absent header tells a failure of the transport from one of a command, which comes
        // with status 200 and "error" in this header.
        EXPECT_FALSE(header(*response, "Bridge-Response"));
        EXPECT_EQ(header(*response, "Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(header(*response, "Access-Control-Expose-Headers"), "Bridge-Response");
    }
};

TEST_F(IpcRequestTest, OptionsIsAnsweredWithAnEmptyPermissiveResponse) {
    auto options = request();
    options.method = "OPTIONS";
    auto response = send(options, "gone");  // needs no webview
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "");
    EXPECT_EQ(header(*response, "Access-Control-Allow-Headers"), "*");
    EXPECT_EQ(header(*response, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(header(*response, "Access-Control-Expose-Headers"), "Bridge-Response");
}

TEST_F(IpcRequestTest, OtherMethodsAreRefusedWith405) {
    // Lowercase "post" is among the refused ones because the method is compared with regard to
    // case.
    for (const char* method : {"GET", "PUT", "DELETE", "post"}) {
        auto other = request();
        other.method = method;
        expect_shell_failure(send(other), 405, "only POST and OPTIONS are allowed");
    }
    EXPECT_TRUE(probe.calls.empty());
}

TEST_F(IpcRequestTest, ARequestFromAWebviewThatIsGoneGets500) {
    expect_shell_failure(send(request(), "gone"), 500, "failed to acquire webview reference");
    EXPECT_TRUE(probe.calls.empty());
}

TEST_F(IpcRequestTest, MalformedRequestsFailWithTheTextOfTheFirstFailingStep) {
    struct Case {
        // A header given without a value is taken out of the request, and one with a value
        // replaces the valid default.
        std::vector<std::pair<std::string, std::optional<std::string>>> headers;
        std::string body;
        std::string text;
    };
    const std::optional<std::string> absent;
    // Cases with two defects fix the order of the steps: the form of the content type, then the
    // invoke key, the origin, the callback id, the error id, and last whether the content type is
    // supported and the body can be read. So "nonsense" fails ahead of a missing key, while
    // "text/plain", which is well formed, is refused only after a missing origin. An id must fit
    // in a u32, so 4294967296 is one too many.
    const std::vector<Case> cases = {
        {{{"Content-Type", "nonsense"}, {"Bridge-Invoke-Key", absent}}, "{}", "unknown content type"},
        {{{"Content-Type", "text/plain"}, {"Origin", absent}}, "{}", "missing Origin header"},
        {{{"Bridge-Invoke-Key", absent}, {"Origin", absent}}, "{}", "missing Bridge-Invoke-Key header"},
        {{{"Bridge-Invoke-Key", "k\xc3\xa9y"}}, "{}", "Bridge invoke key header value must be a string"},
        {{{"Origin", absent}, {"Bridge-Callback", absent}}, "{}", "missing Origin header"},
        {{{"Origin", "https://a\x01.test"}}, "{}", "Origin header value must be a string"},
        {{{"Origin", "not a url"}, {"Bridge-Callback", "x"}}, "{}", "Origin header is not a valid URL"},
        {{{"Bridge-Callback", absent}, {"Bridge-Error", absent}}, "{}", "missing Bridge-Callback header"},
        {{{"Bridge-Callback", "\xff"}}, "{}", "Bridge callback header value must be a string"},
        {{{"Bridge-Callback", "5a"}}, "{}", "Bridge callback header value must be a numeric string"},
        {{{"Bridge-Callback", "-1"}}, "{}", "Bridge callback header value must be a numeric string"},
        {{{"Bridge-Callback", "4294967296"}}, "{}", "Bridge callback header value must be a numeric string"},
        {{{"Bridge-Callback", ""}}, "{}", "Bridge callback header value must be a numeric string"},
        {{{"Bridge-Callback", "++5"}}, "{}", "Bridge callback header value must be a numeric string"},
        {{{"Bridge-Error", absent}}, "{", "missing Bridge-Error header"},
        {{{"Bridge-Error", "\x7f"}}, "{}", "Bridge error header value must be a string"},
        {{{"Bridge-Error", "1.5"}}, "{}", "Bridge error header value must be a numeric string"},
        {{{"Content-Type", "text/plain"}}, "{}", "content type text/plain is not implemented"},
        {{{"Content-Type", "Application/JSON; Charset=UTF-8"}}, "{}",
         "content type application/json; charset=utf-8 is not implemented"},
        {{{"Content-Type", "application/octet-stream; x=1"}}, "",
         "content type application/octet-stream; x=1 is not implemented"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto bad = request("plugin%3Aprobe%7Cecho", c.body);
        // Applied to a request that would otherwise succeed, so nothing but the listed headers and
        // the body can cause the failure.
        for (const auto& [name, value] : c.headers) set_header(bad, name, value);
        expect_shell_failure(send(bad), 500, c.text);
    }
    EXPECT_TRUE(probe.calls.empty());
}

TEST_F(IpcRequestTest, ABodyThatIsNotJsonFailsWithTheReadersText) {
    // The text ends after 5 characters, so the reader reports the place where the value should
    // have started, column 6.
    auto response = send(request("plugin%3Aprobe%7Cecho", "{\"a\":"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 500);
    EXPECT_TRUE(response->body.starts_with("parse error at line 1, column 6")) << response->body;
}

TEST_F(IpcRequestTest, AcceptedHeaderFormsReachTheCommand) {
    struct Case {
        std::string name, value;
    };
    // The lenient side of the rules above: one plus sign and leading zeros are fine in an id,
    // 4294967295 is the largest that fits, an origin may use another scheme and a port, and the
    // content type may vary in case and have spaces around it.
    for (const Case& c : std::vector<Case>{{"Bridge-Callback", "+5"},
                                           {"Bridge-Callback", "4294967295"},
                                           {"Bridge-Error", "007"},
                                           {"Origin", "bridge://localhost:9000"},
                                           {"Content-Type", " APPLICATION/Json "}}) {
        SCOPED_TRACE(c.name + ": " + c.value);
        auto good = request();
        set_header(good, c.name, c.value);
        auto response = send(good);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(header(*response, "Bridge-Response"), "ok");
    }
}

TEST_F(IpcRequestTest, HeaderNamesCompareWithoutRegardToCase) {
    auto lower = request();
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold.
    for (auto& [name, value] : lower.headers)
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto response = send(lower);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "{}");
}

TEST_F(IpcRequestTest, BodiesAreReadByContentType) {
    struct Case {
        std::optional<std::string> content_type;
        std::string body;
        std::string answer_type, answer;
    };
    // The echo command returns what it received, so the answer shows how the body was read. JSON
    // comes back without its optional spaces, raw bytes come back unchanged. Bodies with a zero
    // byte are built with an explicit length, as they would otherwise end at it.
    const std::vector<Case> cases = {
        {"application/json", "", "application/json", "{}"},  // empty JSON body is an empty object
        {"application/json", "[1, {\"a\": null}]", "application/json", "[1,{\"a\":null}]"},
        {"application/octet-stream", std::string("\x00\xff", 2), "application/octet-stream",
         std::string("\x00\xff", 2)},
        {std::nullopt, "raw", "application/octet-stream", "raw"},        // absent: raw bytes
        {"application/json\x01", "raw", "application/octet-stream", "raw"},  // not text: absent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto call = request("plugin%3Aprobe%7Cecho", c.body);
        set_header(call, "Content-Type", c.content_type);
        auto response = send(call);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->content_type, c.answer_type);
        EXPECT_EQ(response->body, c.answer);
    }
}

TEST_F(IpcRequestTest, AnswersBecomeResponsesWithBridgeResponse) {
    struct Case {
        std::string command, origin;
        std::string content_type, bridge_response, body;
    };
    // A failed command is still a response with status 200, and the page learns of the failure
    // from Bridge-Response. The key may also come unencoded, as the fourth case shows. The three
    // bytes in the last text are U+FFFD, which takes the place of the invalid byte.
    const std::vector<Case> cases = {
        {"plugin%3Aprobe%7Cbytes", kLocalOrigin, "application/octet-stream", "ok",
         std::string("\x00\x01\xff", 3)},
        {"plugin%3Aprobe%7Cfail", kLocalOrigin, "application/json", "error", "\"probe failed\""},
        {"greet", kRemoteOrigin, "application/json", "error", "\"Command greet not allowed by ACL\""},
        {"plugin:probe|echo", kRemoteOrigin, "application/json", "error",
         "\"Command plugin:probe|echo not allowed by ACL\""},
        // Invalid UTF-8 in the key is replaced, not refused by the transport.
        {"plugin%3Aprobe%7C%FF", kLocalOrigin, "application/json", "error",
         "\"Command plugin:probe|\xef\xbf\xbd not allowed by ACL\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        auto call = request(c.command);
        set_header(call, "Origin", c.origin);
        auto response = send(call);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->content_type, c.content_type);
        EXPECT_EQ(header(*response, "Bridge-Response"), c.bridge_response);
        EXPECT_EQ(response->body, c.body);
        EXPECT_EQ(header(*response, "Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(header(*response, "Access-Control-Expose-Headers"), "Bridge-Response");
    }
    // The app command is requested here only from the remote origin and is refused before it
    // reaches the app.
    EXPECT_TRUE(app_calls.empty());
}

TEST_F(IpcRequestTest, ALargeRawPayloadTravelsToTheResponseWithoutACopy) {
    // 16 MiB is far beyond what a string stores inside itself, so the bytes are on the heap and a
    // move hands over the same buffer.
    auto call = request("plugin%3Aprobe%7Cecho", std::string(16 << 20, '\x5a'));
    set_header(call, "Content-Type", "application/octet-stream");
    // Noted before the request is given away; the address serves only for the comparison at the
    // end.
    const char* buffer = call.body.data();
    // send takes its request by value, so without the move the test itself would make the copy it
    // is looking for.
    auto response = send(std::move(call));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->content_type, "application/octet-stream");
    EXPECT_EQ(response->body.size(), size_t{16} << 20);
    EXPECT_EQ(response->body.data(), buffer);  // the same bytes, moved all the way
}

}  // namespace
}  // namespace kavro::testing
