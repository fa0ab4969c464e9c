// Channels: ordered streams of messages from the shell to one page callback,
// and the process-wide queue that holds messages too large to be evaluated
// directly until the page fetches them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/call.h"
#include "platform/platform.h"
#include "support/json.h"
#include "support/result.h"

namespace kavro::bridge {

// The wire form of a channel argument is this prefix followed by the
// decimal callback id.
inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// Messages at or above these sizes are parked in the channel data queue and
// fetched by the page instead of being evaluated as script literals.
inline constexpr size_t kChannelJsonInlineLimit = 8192;
inline constexpr size_t kChannelRawInlineLimit = 1024;

// Sends messages to one page callback of one document of a webview; once
// that document is replaced, messages go nowhere. Copies share the same
// message counter; usable from any thread.
class Channel {
public:
    Channel(platform::Platform& platform, std::string webview_label, platform::DocumentId document,
            uint32_t id);

    uint32_t id() const { return state_->id; }
    const std::string& webview_label() const { return state_->webview_label; }
    platform::DocumentId document() const { return state_->document; }

    void send(const Json& message);          // serialised here
    void send_json_text(std::string json);   // JSON already serialised
    void send_bytes(std::string bytes);      // raw bytes (an ArrayBuffer in the page)
    // The end marker, carrying the number of messages sent.
    void end();

private:
    struct State {
        platform::Platform& platform;
        std::string webview_label;
        platform::DocumentId document;
        uint32_t id;
        std::atomic<uint32_t> next_index{0};
    };
    void deliver(std::string body, bool raw);
    std::shared_ptr<State> state_;
};

// "__CHANNEL__:<id>" -> the callback id; nothing for any other text.
std::optional<uint32_t> parse_channel_value(std::string_view text);

// The process-wide table of parked channel messages, keyed by data id. Each
// entry belongs to the document of the webview it was parked for: only that
// document can fetch it, and ids are random, so a page can neither take
// another page's messages nor guess their ids.
class ChannelDataQueue {
public:
    struct Entry {
        bool raw = false;
        std::string data;  // JSON text, or raw bytes
    };

    static ChannelDataQueue& instance();

    // Stores `entry` for a webview's document under a new data id and
    // returns the id.
    uint32_t park(const std::string& webview_label, platform::DocumentId document, Entry entry);
    // Removes and returns the entry stored under `id` for that document.
    std::optional<Entry> take(const std::string& webview_label, platform::DocumentId document, uint32_t id);
    // Drops every entry of the webview (it is gone, or its document is).
    void drop_webview(const std::string& webview_label);

private:
    struct Impl;
    ChannelDataQueue();
    std::unique_ptr<Impl> impl_;
};

// Answers the channel-data fetch command of a webview's document: reads
// "Bridge-Channel-Id" from the headers and answers with the entry parked
// under it for that document.
void answer_channel_fetch(const std::string& webview_label, platform::DocumentId document,
                          const Headers& headers, AnswerHandle& answer);

namespace args {

// A channel argument: "__CHANNEL__:<id>", bound to the calling document.
Result<Channel> channel(const Call& call, const std::string& key, platform::Platform& platform);

}  // namespace args

}  // namespace kavro::bridge
