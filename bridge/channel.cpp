/*
 * Sends channel messages by evaluating scripts in one document of a webview, each script carrying
 * the callback id and a running index. Small bodies are written into the script itself. Larger
 * ones are parked in a process-wide table, and the script makes the page invoke the fetch command,
 * which answer_channel_fetch serves by taking the entry out again. Such a message reaches the
 * callback only after its fetch, so a later small one can overtake it; the index records the
 * sending order.
 */
#include "bridge/channel.h"

#include <limits>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

#include "bridge/args.h"
#include "bridge/bridge.h"

namespace kavro::bridge {

namespace {

constexpr std::string_view kRunCallback = "window.__BRIDGE_INTERNALS__.runCallback(";

}  // namespace

Channel::Channel(platform::Platform& platform, std::string webview_label, platform::DocumentId document,
                 uint32_t id)
    : state_(std::make_shared<State>(platform, std::move(webview_label), document, id)) {}

void Channel::send(const Json& message) {
    // Invalid UTF-8 is replaced, since the default handler would throw out of send.
    send_json_text(message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// A small body is pasted into the script unquoted, so the text must be one complete JSON value.
void Channel::send_json_text(std::string json) { deliver(std::move(json), false); }

void Channel::send_bytes(std::string bytes) { deliver(std::move(bytes), true); }

void Channel::deliver(std::string body, bool raw) {
    // fetch_add returns the old value, so the first message has index 0. Relaxed order is enough:
    // the counter only hands out distinct numbers and publishes no other data.
    const uint32_t index = state_->next_index.fetch_add(1, std::memory_order_relaxed);
    const std::string id = std::to_string(state_->id);
    const std::string index_text = std::to_string(index);
    std::string script;
    // The limits are exclusive: 8191 bytes of JSON go inline and 8192 are parked; for raw bytes
    // the border lies between 1023 and 1024.
    if (!raw && body.size() < kChannelJsonInlineLimit) {
        script.reserve(kRunCallback.size() + body.size() + 64);
        script.append(kRunCallback).append(id).append(", { message: ").append(body);
    } else if (raw && body.size() < kChannelRawInlineLimit) {
        // A byte takes at most four characters, three digits and a comma, so 1023 bytes need no
        // more than about 4 KB.
        script.reserve(kRunCallback.size() + body.size() * 4 + 80);
        script.append(kRunCallback).append(id).append(", { message: new Uint8Array(");
        append_byte_array(script, body);
        script.append(").buffer");
    } else {
        // Too large for a script literal: park it and let the page pull it
        // over the custom scheme with one fetch.
        const uint32_t data_id =
            ChannelDataQueue::instance().park(state_->webview_label, state_->document, {raw, std::move(body)});
        script.append("window.__BRIDGE_INTERNALS__.invoke('")
            .append(kChannelFetchKey)
            .append("', null, { headers: { 'Bridge-Channel-Id': '")
            .append(std::to_string(data_id))
            .append("' } }).then((response) => ")
            .append(kRunCallback)
            .append(id)
            .append(", { message: response, index: ")
            .append(index_text)
            .append(" })).catch(console.error)");
        state_->platform.evaluate_in_document(state_->webview_label, state_->document, std::move(script));
        return;
    }
    script.append(", index: ").append(index_text).append(" })");
    state_->platform.evaluate_in_document(state_->webview_label, state_->document, std::move(script));
}

void Channel::end() {
    // Reads the counter without advancing it: after messages 0, 1 and 2 the marker carries 3. Call
    // it once the last send has returned, or the count may miss a message.
    const uint32_t sent = state_->next_index.load(std::memory_order_relaxed);
    std::string script(kRunCallback);
    script.append(std::to_string(state_->id))
        .append(", { end: true, index: ")
        .append(std::to_string(sent))
        .append(" })");
    state_->platform.evaluate_in_document(state_->webview_label, state_->document, std::move(script));
}

std::optional<uint32_t> parse_channel_value(std::string_view text) {
    // "__CHANNEL__:7" gives 7; the bare prefix, "__CHANNEL__:-1" and "__CHANNEL__:4294967296" give
    // nothing.
    if (!text.starts_with(kChannelPrefix)) return std::nullopt;
    return parse_decimal_u32(text.substr(kChannelPrefix.size()));
}

// ------------------------------------------------------------ data queue --

struct ChannelDataQueue::Impl {
    struct Parked {
        std::string webview_label;
        platform::DocumentId document;
        Entry entry;
    };
    std::mutex mutex;
    std::unordered_map<uint32_t, Parked> entries;
    std::random_device random;  // the system's entropy source; guarded by `mutex`
};

ChannelDataQueue::ChannelDataQueue() : impl_(std::make_unique<Impl>()) {}

ChannelDataQueue& ChannelDataQueue::instance() {
    static ChannelDataQueue queue;
    return queue;
}

uint32_t ChannelDataQueue::park(const std::string& webview_label, platform::DocumentId document, Entry entry) {
    std::lock_guard lock(impl_->mutex);
    uint32_t id;
    // Draws again while the id is in use, since emplace would leave the existing entry in place
    // and drop the new one.
    do {
        id = static_cast<uint32_t>(impl_->random());
    } while (impl_->entries.contains(id));
    impl_->entries.emplace(id, Impl::Parked{webview_label, document, std::move(entry)});
    return id;
}

std::optional<ChannelDataQueue::Entry> ChannelDataQueue::take(const std::string& webview_label,
                                                              platform::DocumentId document, uint32_t id) {
    std::lock_guard lock(impl_->mutex);
    auto found = impl_->entries.find(id);
    // Another document's entry is answered as absent, and stays for its owner.
    if (found == impl_->entries.end() || found->second.webview_label != webview_label ||
        found->second.document != document)
        return std::nullopt;
    // The data is moved out before erase destroys the node. An entry can be taken once; a second
    // fetch of the same id finds nothing.
    Entry entry = std::move(found->second.entry);
    impl_->entries.erase(found);
    return entry;
}

void ChannelDataQueue::drop_webview(const std::string& webview_label) {
    // Declared before the lock, so it is destroyed after the mutex is released.
    std::vector<Entry> dropped;  // freed outside the lock
    std::lock_guard lock(impl_->mutex);
    std::erase_if(impl_->entries, [&](auto& item) {
        // Matches by label alone, so entries of every document of this webview go.
        if (item.second.webview_label != webview_label) return false;
        dropped.push_back(std::move(item.second.entry));
        return true;
    });
}

void answer_channel_fetch(const std::string& webview_label, platform::DocumentId document, const Headers& headers,
                          AnswerHandle& answer) {
    std::optional<uint32_t> data_id;
    // An absent header and one that is not a plain decimal number both leave data_id empty and get
    // the same failure.
    if (auto header = find_header(headers, "Bridge-Channel-Id")) data_id = parse_decimal_u32(*header);
    if (!data_id) {
        answer.reject("missing channel id header");
        return;
    }
    auto entry = ChannelDataQueue::instance().take(webview_label, document, *data_id);
    if (!entry) {
        answer.reject("data not found");
        return;
    }
    // The flag stored at parking picks the answer kind, so raw bytes come back as bytes and JSON
    // text is not serialised again.
    if (entry->raw)
        answer.resolve_bytes(std::move(entry->data));
    else
        answer.resolve_json_text(std::move(entry->data));
}

namespace args {

Result<Channel> channel(const Call& call, const std::string& key, platform::Platform& platform) {
    auto found = value(call, key);
    if (!found) return fail(std::move(found.error()));
    std::optional<uint32_t> id;
    if (found->is_string()) id = parse_channel_value(found->get_ref<const std::string&>());
    if (!id) {
        // A string is shown without quotes, any other value as its JSON text.
        const std::string shown =
            found->is_string() ? found->get<std::string>()
                               : found->dump(-1, ' ', false, Json::error_handler_t::replace);
        return fail(invalid_args(key, call.command,
                                 "invalid channel value `" + shown + "`, expected a string in the `" +
                                     std::string(kChannelPrefix) + "ID` format"));
    }
    // Label and document come from the call, not from the argument. Each conversion starts a new
    // counter at 0, so copy the Channel to share one sequence instead of converting the argument
    // twice.
    return Channel(platform, call.webview_label, call.document, *id);
}

}  // namespace args

}  // namespace kavro::bridge
