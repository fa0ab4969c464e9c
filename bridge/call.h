// The vocabulary of one page call, shared by the transports, the call
// dispatch, the authorization, the services and the command dispatcher.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/grants.h"
#include "platform/platform.h"
#include "support/json.h"
#include "support/result.h"

namespace kavro::bridge {

using platform::Headers;

// Raw bytes of a payload or an answer.
struct Bytes {
    std::string data;
};

// The payload of a call: a JSON value, or raw bytes.
using Body = std::variant<Json, Bytes>;

// One call, as either transport built it.
struct InvokeRequest {
    std::string command;  // command key
    uint32_t callback = 0;
    uint32_t error = 0;
    std::string origin;   // the calling document's origin
    platform::DocumentId document = 0;  // the webview's document the call came from
    Body body = Json::object();
    Headers headers;
    std::string invoke_key;
    // Set when the payload could not be taken in: once the key is checked,
    // the call is answered with this failure.
    std::optional<std::string> body_error;
};

// One answer: success with a JSON text, success with raw bytes, or failure
// with the JSON text of the failure value (always a JSON string here).
struct Answer {
    enum class Kind { json, bytes, failure };
    Kind kind = Kind::json;
    std::string data;
};

// Receives the one answer of a call; built by the transport.
using AnswerSink = std::function<void(Answer)>;

// Answers one call, once. Copies share the same call; the first answer wins
// and later ones are dropped. Usable from any thread.
class AnswerHandle {
public:
    AnswerHandle() = default;
    explicit AnswerHandle(AnswerSink sink);

    void resolve(const Json& value);          // success, JSON
    void resolve_json_text(std::string json);  // success, JSON already serialised
    void resolve_bytes(std::string bytes);     // success, raw bytes
    void reject(const std::string& text);      // failure with a text

    bool answered() const;
    // Unanswered, and no copy of this handle is left anywhere else: nobody
    // can answer the call any more. A handle that was moved from is not.
    bool abandoned() const;

private:
    struct State {
        AnswerSink sink;
        std::atomic<bool> answered{false};
    };
    void deliver(Answer answer);
    std::shared_ptr<State> state_;
};

// Answers `answer` with the exception being handled (call only inside a
// catch block): its text, or "Command <key> failed" for a non-standard one.
void reject_with_current_exception(AnswerHandle& answer, const std::string& key);

// The value of the first header named `name`, compared without regard to
// ASCII letter case.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

using kavro::json_error_text;

// An unsigned 32-bit decimal number, nothing else (no sign, no spaces).
std::optional<uint32_t> parse_decimal_u32(std::string_view text);

// Appends raw bytes as a JSON array of numbers ("[1,2,3]"): how bytes travel
// in scripts evaluated in a page.
void append_byte_array(std::string& out, std::string_view bytes);

// A call as a service or the command dispatcher receives it, after the
// authorization let it pass.
struct Call {
    std::string key;            // full command key
    std::string command;        // command name (service commands) or the key
    std::string window_label;
    std::string webview_label;
    // The calling document's origin, as the transport credited it
    // ("bridge://localhost", "https://host:port").
    std::string origin;
    // The document that made the call: what reaches the page later
    // (channel messages, event registrations) goes to it and no other.
    platform::DocumentId document = 0;
    Body body;
    Headers headers;
    // The grant entries that let the call pass; absent when the call was not
    // checked (application commands from local pages).
    std::optional<std::vector<config::GrantEntry>> grants;
    AnswerHandle answer;
};

// Runs `work`, which answers through `answer` or keeps a copy of it to
// answer later. An exception escaping `work` answers with its text
// (reject_with_current_exception), and work that ends with the answer
// neither given nor kept answers "Command <key> returned no answer": a
// failing command ends neither the process nor the page's wait.
void run_answering(AnswerHandle& answer, const std::string& key, const std::function<void()>& work);

// The same on a worker thread, for work that holds only the answer (a
// command's second half, after a dialog closed).
void post_answering(platform::Platform& platform, AnswerHandle answer, std::string key,
                    std::function<void(AnswerHandle&)> work);

// The same on a worker thread, with the call moved there (bodies can be
// large).
void run_on_worker(platform::Platform& platform, Call&& call, std::function<void(Call&)> work);

}  // namespace kavro::bridge
