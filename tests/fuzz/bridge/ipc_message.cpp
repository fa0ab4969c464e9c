// Feeds the posted-message reader and the call dispatch behind it. A
// message the reader refuses shows the reader's text on the page's console
// (one "console.error(<JSON string>)"); a call is answered by exactly one
// runCallback of its success or failure id with an answer literal of the
// documented forms (JSON text, an array of byte values, or JSON.parse of a
// quoted JSON text); a call with a wrong invoke key gets nothing. The
// input: the posting document's origin, a line break, and the message.
#include <optional>
#include <string>

#include "support/json.h"
#include "tests/fuzz/bridge/bridge_under_test.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::Json;
using kavro::fuzz::shown;

constexpr std::string_view kConsoleError = "console.error(";
constexpr std::string_view kRunCallback = "window.__BRIDGE_INTERNALS__.runCallback(";

// The text JSON.parse('...') hands the page's JSON reader: the quoted text
// with its backslash escapes undone.
std::optional<std::string> unquoted(std::string_view quoted_text) {
    std::string out;
    for (size_t i = 0; i < quoted_text.size(); ++i) {
        char c = quoted_text[i];
        if (c == '\'') return std::nullopt;  // would end the quoted text early
        if (c == '\\') {
            if (++i == quoted_text.size()) return std::nullopt;
            c = quoted_text[i];
            if (c == 'n') c = '\n';
            else if (c == 'r') c = '\r';
            else if (c != '\\' && c != '\'') return std::nullopt;
        } else if (c == '\n' || c == '\r') {
            return std::nullopt;  // a line break ends a quoted text in a script
        }
        out += c;
    }
    return out;
}

bool is_json(std::string_view text) { return !Json::parse(text, nullptr, false).is_discarded(); }

// The ids the message names, read the slow way, when it names both.
std::optional<std::pair<uint64_t, uint64_t>> named_ids(std::string_view text) {
    const Json message = Json::parse(text, nullptr, false);
    if (!message.is_object()) return std::nullopt;
    const auto callback = message.find("callback"), error = message.find("error");
    if (callback == message.end() || error == message.end() || !callback->is_number_unsigned() ||
        !error->is_number_unsigned())
        return std::nullopt;
    return std::pair{callback->get<uint64_t>(), error->get<uint64_t>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavro::fuzz::InputReader input(data, size);
    const std::string origin(input.until('\n'));
    const std::string text(input.rest());

    kavro::fuzz::BridgeUnderTest under_test;
    under_test.bridge.handle_ipc_message("main", 0, text, origin);
    const auto evaluations = under_test.platform.evaluations();
    KAVRO_FUZZ_CHECK(evaluations.size() <= 1, "a message gets at most one script");
    if (evaluations.empty()) {
        const Json message = Json::parse(text, nullptr, false);
        const auto key = message.is_object() ? message.find("__BRIDGE_INVOKE_KEY__") : message.end();
        KAVRO_FUZZ_CHECK(message.is_object() && key != message.end() && key->is_string() &&
                             key->get<std::string>() != kavro::fuzz::kInvokeKey,
                         "only a call with a wrong invoke key goes unanswered: " + shown(text));
        return 0;
    }
    const std::string& script = evaluations.front().script;
    KAVRO_FUZZ_CHECK(script.ends_with(')'), "the script is one call: " + shown(script));

    if (script.starts_with(kConsoleError)) {
        const std::string_view console_text =
            std::string_view(script).substr(kConsoleError.size(), script.size() - kConsoleError.size() - 1);
        const Json shown_text = Json::parse(console_text, nullptr, false);
        KAVRO_FUZZ_CHECK(shown_text.is_string() && !shown_text.get<std::string>().empty(),
                         "the console shows the reader's text as a JSON string: " + shown(script));
        return 0;
    }

    KAVRO_FUZZ_CHECK(script.starts_with(kRunCallback), "an answer is a runCallback: " + shown(script));
    std::string_view rest = std::string_view(script).substr(kRunCallback.size());
    rest.remove_suffix(1);
    const size_t comma = rest.find(", ");
    KAVRO_FUZZ_CHECK(comma != std::string_view::npos, "runCallback gets an id and an answer: " + shown(script));
    const std::string_view id = rest.substr(0, comma), literal = rest.substr(comma + 2);
    const auto ids = named_ids(text);
    KAVRO_FUZZ_CHECK(ids && (id == std::to_string(ids->first) || id == std::to_string(ids->second)),
                     "the answer goes to the call's own success or failure id: " + shown(script));

    if (literal.starts_with("JSON.parse('")) {
        KAVRO_FUZZ_CHECK(literal.ends_with("')"), "JSON.parse of one quoted text: " + shown(literal));
        const auto json = unquoted(literal.substr(12, literal.size() - 14));
        KAVRO_FUZZ_CHECK(json && is_json(*json) && (json->front() == '{' || json->front() == '['),
                         "JSON.parse gets a quoted object or array: " + shown(literal));
        KAVRO_FUZZ_CHECK(json->size() > 10 * 1024, "only a large answer takes the JSON.parse form");
    } else {
        KAVRO_FUZZ_CHECK(is_json(literal), "the answer is a JSON literal: " + shown(literal));
    }
    return 0;
}
