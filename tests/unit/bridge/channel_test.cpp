// Channels: the argument form, the scripts of messages below and above the
// inline thresholds, and the fetch of parked messages.
#include "bridge/channel.h"

#include <set>
#include <thread>

#include "bridge/args.h"
#include "tests/unit/bridge/bridge_fixture.h"

namespace kavro::testing {
namespace {

using bridge::Channel;

TEST(ChannelArgument, IsReadFromThePrefixedCallbackId) {
    FakePlatform platform;
    // Sets just what reading a channel needs: the command for the failure text, the webview that
    // the channel will send to, and the argument itself.
    auto call_with = [](Json value) {
        bridge::Call call;
        call.command = "listen";
        call.webview_label = "main";
        call.body = Json{{"handler", std::move(value)}};
        return call;
    };
    // 4294967295 is the largest id that fits in 32 bits.
    auto channel = bridge::args::channel(call_with("__CHANNEL__:4294967295"), "handler", platform);
    ASSERT_TRUE(channel) << channel.error();
    EXPECT_EQ(channel->id(), 4294967295u);
    EXPECT_EQ(channel->webview_label(), "main");

    // In turn: no digits, no prefix, a sign, a trailing letter, one past the 32-bit range, and a
    // number instead of text.
    for (Json bad : {Json("__CHANNEL__:"), Json("7"), Json("__CHANNEL__:-1"), Json("__CHANNEL__:7x"),
                     Json("__CHANNEL__:4294967296"), Json(7)}) {
        SCOPED_TRACE(bad.dump());
        auto refused = bridge::args::channel(call_with(bad), "handler", platform);
        ASSERT_FALSE(refused);
        // Text is shown without its quotes, so the string "7" and the number 7 lead to the same
        // message.
        const std::string shown = bad.is_string() ? bad.get<std::string>() : bad.dump();
        EXPECT_EQ(refused.error(), "invalid args `handler` for command `listen`: invalid channel value `" +
                                       shown + "`, expected a string in the `__CHANNEL__:ID` format");
    }
}

struct ChannelTest : BridgeFixture {
    // Fetches a parked message through the bridge, as the page would.
    bridge::Answer fetch(const std::string& data_id, const std::string& webview = "main",
                         platform::DocumentId document = 0) {
        bridge::InvokeRequest request;
        request.command = std::string(bridge::kChannelFetchKey);
        // A remote origin is used on purpose: the fetch must work for pages that have no grant.
        request.origin = kRemoteOrigin;
        request.invoke_key = kTestKey;
        request.document = document;
        request.body = nullptr;
        request.headers = {{"bridge-channel-id", data_id}};
        // Stays in place if dispatch does not answer, so the test fails on the text instead of
        // reading nothing. The callback writes to this local, so the answer has to arrive before
        // dispatch returns.
        bridge::Answer out{bridge::Answer::Kind::failure, "no answer"};
        bridge.dispatch(webview, std::move(request), [&out](bridge::Answer answer) { out = std::move(answer); });
        return out;
    }

    // The data id in a parked message's fetch script.
    static std::string data_id_of(const std::string& script) {
        const std::string marker = "'Bridge-Channel-Id': '";
        size_t start = script.find(marker);
        // No marker means that the message was sent inline; callers take the empty id as the sign
        // of that.
        if (start == std::string::npos) return {};
        start += marker.size();
        // Cuts up to the closing quote: from "'Bridge-Channel-Id': '42' }" it returns "42".
        return script.substr(start, script.find('\'', start) - start);
    }
};

// Document 0 fits because the fake has no entry for "main", which it takes as 0. Values, bytes and
// the end mark all draw from one index, so the page can put them back in order.
TEST_F(ChannelTest, SmallMessagesAreEvaluatedWithIncreasingIndexesThenTheEnd) {
    Channel channel(platform, "main", 0, 9);
    channel.send(Json{{"a", 1}});
    channel.send_bytes(std::string("\x00\x7f\xff", 3));
    channel.end();
    EXPECT_EQ(scripts(), (std::vector<std::string>{
                             "window.__BRIDGE_INTERNALS__.runCallback(9, { message: {\"a\":1}, index: 0 })",
                             "window.__BRIDGE_INTERNALS__.runCallback(9, { message: new "
                             "Uint8Array([0,127,255]).buffer, index: 1 })",
                             "window.__BRIDGE_INTERNALS__.runCallback(9, { end: true, index: 2 })",
                         }));
}

// The thresholds differ by kind: JSON is parked from 8,192 bytes of text and raw bytes from 1,024.
// Each kind is sent once just below and once at its limit.
TEST_F(ChannelTest, MessagesAtTheThresholdsAreParkedAndFetchedOnce) {
    const std::string json_below = "\"" + std::string(8189, 'j') + "\"";  // 8,191 bytes
    const std::string json_at = "\"" + std::string(8190, 'j') + "\"";     // 8,192 bytes
    const std::string raw_below(1023, '\x01'), raw_at(1024, '\x02');
    Channel channel(platform, "main", 0, 3);
    // Takes text that is already JSON, which lets the test set the exact length, quotes included.
    channel.send_json_text(json_below);
    channel.send_json_text(json_at);
    channel.send_bytes(raw_below);
    channel.send_bytes(raw_at);

    const auto out = scripts();
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(data_id_of(out[0]), "");
    EXPECT_EQ(data_id_of(out[2]), "");
    const std::string json_id = data_id_of(out[1]), raw_id = data_id_of(out[3]);
    ASSERT_FALSE(json_id.empty());
    ASSERT_FALSE(raw_id.empty());
    EXPECT_NE(json_id, raw_id);
    // A parked message still uses up its index when sent, here 1, so the page can order it even if
    // its fetch finishes later than its neighbours.
    EXPECT_EQ(out[1], "window.__BRIDGE_INTERNALS__.invoke('plugin:__BRIDGE_CHANNEL__|fetch', null, "
                      "{ headers: { 'Bridge-Channel-Id': '" + json_id +
                          "' } }).then((response) => window.__BRIDGE_INTERNALS__.runCallback(3, "
                          "{ message: response, index: 1 })).catch(console.error)");

    auto json = fetch(json_id);
    EXPECT_EQ(json.kind, bridge::Answer::Kind::json);
    EXPECT_EQ(json.data, json_at);
    auto raw = fetch(raw_id);
    EXPECT_EQ(raw.kind, bridge::Answer::Kind::bytes);
    EXPECT_EQ(raw.data, raw_at);
    // The first fetch took the data out, so the same id now finds nothing.
    EXPECT_EQ(fetch(json_id).data, "\"data not found\"");
}

TEST_F(ChannelTest, ParkedDataBelongsToItsDocumentAndGoesWithIt) {
    // Well above the limit for raw bytes, so each message is parked.
    const std::string big(9000, 'b');
    platform.documents["main"] = 5;
    Channel channel(platform, "main", 5, 3);
    channel.send_bytes(big);
    channel.send_bytes(big);
    const auto out = scripts();
    ASSERT_EQ(out.size(), 2u);
    const std::string first = data_id_of(out[0]), second = data_id_of(out[1]);
    ASSERT_FALSE(first.empty());
    // An id seen by a page must not reveal the next one.
    EXPECT_NE(std::stoull(second), std::stoull(first) + 1) << "ids do not count up";

    // The two refused fetches must not use up the message, which the third then proves by getting
    // it.
    EXPECT_EQ(fetch(first, "charts_x", 5).data, "\"data not found\"") << "another webview";
    EXPECT_EQ(fetch(first, "main", 6).data, "\"data not found\"") << "another document of the webview";
    EXPECT_EQ(fetch(first, "main", 5).data, big) << "the owner still gets it";

    // The fake's own record and the bridge are told separately: the first decides which scripts
    // are recorded, the second drops what was parked.
    platform.documents["main"] = 6;
    bridge.on_document_committed("main", 6);
    // Asks as document 5, the owner, so a mismatch of documents cannot be the reason for the
    // refusal.
    EXPECT_EQ(fetch(second, "main", 5).data, "\"data not found\"") << "dropped with its document";

    // The channel is a temporary and is gone before the fetch; the parked data does not depend on
    // it.
    Channel(platform, "main", 6, 4).send_bytes(big);
    const std::string third = data_id_of(scripts().back());
    bridge.on_webview_destroyed("main");
    EXPECT_EQ(fetch(third, "main", 6).data, "\"data not found\"") << "dropped with its webview";
}

// The channel belongs to document 7 while the webview shows 8. Neither the message nor the end
// mark may reach the new page, where callback 1 could be something else.
TEST_F(ChannelTest, MessagesForAReplacedDocumentAreDropped) {
    platform.documents["main"] = 8;
    Channel old_document(platform, "main", 7, 1);
    old_document.send(Json(1));
    old_document.end();
    EXPECT_TRUE(scripts().empty());
}

// Covers an empty id, letters, a sign and one past the 32-bit range. These fail as a missing
// header, unlike a well-formed id that is not parked, which gives "data not found".
TEST_F(ChannelTest, FetchWithoutAUsableIdFails) {
    for (const char* id : {"", "abc", "-1", "4294967296"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(fetch(id).data, "\"missing channel id header\"");
    }
}

TEST_F(ChannelTest, CopiesShareOneCounterAcrossThreads) {
    Channel channel(platform, "main", 0, 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([copy = channel]() mutable {
            for (int i = 0; i < 50; ++i) copy.send(Json(i));
        });
    for (auto& thread : threads) thread.join();
    std::set<std::string> indexes;
    // Keeps the tail from the last "index: " on, which differs only by the number.
    for (const auto& script : scripts()) indexes.insert(script.substr(script.rfind("index: ")));
    // Four threads send 50 messages each. The set merges equal indexes, so a number handed out
    // twice would leave fewer than 200.
    EXPECT_EQ(indexes.size(), 200u);
}

}  // namespace
}  // namespace kavro::testing
