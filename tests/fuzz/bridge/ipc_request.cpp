// Feeds the custom-scheme request reader (method, path, headers, body) and
// the call dispatch behind it. Every request gets exactly one response, of
// the documented forms, except a call that presents a wrong invoke key,
// which gets none: OPTIONS an empty 200; another method than POST a 405;
// a request the reader refuses a plain-text 500 with one of its step texts
// and no Bridge-Response; an answer a 200 with Bridge-Response "ok" (JSON or
// raw bytes) or "error" (a JSON string). Every response carries the CORS
// headers. The input: the method, the URI and "Name: value" header lines,
// each ended by a line break, an empty line, and the body.
#include <optional>
#include <vector>

#include "support/json.h"
#include "tests/fuzz/bridge/bridge_under_test.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::Json;
using kavro::bridge::find_header;
using kavro::fuzz::shown;
using kavro::platform::SchemeRequest;
using kavro::platform::SchemeResponse;

kavro::platform::SchemeRequest read_request(const uint8_t* data, size_t size) {
    kavro::fuzz::InputReader input(data, size);
    SchemeRequest request;
    request.method = input.until('\n');
    request.uri = input.until('\n');
    for (std::string_view line = input.until('\n'); !line.empty(); line = input.until('\n')) {
        const size_t colon = line.find(':');
        std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
        if (value.starts_with(' ')) value.remove_prefix(1);
        request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    request.body = input.rest();
    return request;
}

// The texts a refused request is answered with, besides the content-type
// and JSON reader texts.
bool is_step_text(const std::string& text) {
    static const std::vector<std::string> texts = {
        "failed to acquire webview reference",
        "unknown content type",
        "missing Bridge-Invoke-Key header",
        "Bridge invoke key header value must be a string",
        "missing Origin header",
        "Origin header value must be a string",
        "Origin header is not a valid URL",
        "missing Bridge-Callback header",
        "Bridge callback header value must be a string",
        "Bridge callback header value must be a numeric string",
        "missing Bridge-Error header",
        "Bridge error header value must be a string",
        "Bridge error header value must be a numeric string",
        kavro::json_too_deep_text(),
    };
    for (const auto& known : texts)
        if (text == known) return true;
    if (text.starts_with("content type ") && text.ends_with(" is not implemented")) return true;
    // The JSON reader's: a syntax error, or a number too large for it.
    return text.starts_with("parse error") || text.starts_with("number overflow parsing");
}

void check_cors(const SchemeResponse& response) {
    KAVRO_FUZZ_CHECK(find_header(response.headers, "Access-Control-Allow-Origin") == "*",
                     "every response allows every origin");
    KAVRO_FUZZ_CHECK(find_header(response.headers, "Access-Control-Expose-Headers") == "Bridge-Response",
                     "every response exposes Bridge-Response");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const SchemeRequest request = read_request(data, size);
    const auto presented_key = find_header(request.headers, "Bridge-Invoke-Key");
    const bool right_key = presented_key && *presented_key == kavro::fuzz::kInvokeKey;

    kavro::fuzz::BridgeUnderTest under_test;
    std::vector<SchemeResponse> responses;
    under_test.bridge.handle_ipc_request("main", request,
                                         [&](SchemeResponse response) { responses.push_back(std::move(response)); });

    KAVRO_FUZZ_CHECK(responses.size() <= 1, "a request gets at most one response");
    if (responses.empty()) {
        KAVRO_FUZZ_CHECK(request.method == "POST" && presented_key && !right_key,
                         "only a call with a wrong invoke key goes unanswered");
        return 0;
    }
    const SchemeResponse& response = responses.front();
    check_cors(response);
    const auto bridge_response = find_header(response.headers, "Bridge-Response");

    if (request.method == "OPTIONS") {
        KAVRO_FUZZ_CHECK(response.status == 200 && response.body.empty() &&
                             find_header(response.headers, "Access-Control-Allow-Headers") == "*",
                         "OPTIONS gets an empty, permissive 200");
        return 0;
    }
    if (request.method != "POST") {
        KAVRO_FUZZ_CHECK(response.status == 405 && response.body == "only POST and OPTIONS are allowed" &&
                             response.content_type == "text/plain" && !bridge_response,
                         "method " + shown(request.method) + " gets the 405");
        return 0;
    }
    if (response.status == 500) {
        KAVRO_FUZZ_CHECK(response.content_type == "text/plain" && !bridge_response,
                         "a refused request gets plain text without Bridge-Response");
        KAVRO_FUZZ_CHECK(is_step_text(response.body), "a refused request gets a step's text, not " +
                                                           shown(response.body));
        return 0;
    }
    KAVRO_FUZZ_CHECK(response.status == 200, "an answered call gets 200, not " + std::to_string(response.status));
    KAVRO_FUZZ_CHECK(right_key, "only a call with the launch key is answered");
    KAVRO_FUZZ_CHECK(bridge_response == "ok" || bridge_response == "error", "an answer says ok or error");
    if (bridge_response == "error") {
        KAVRO_FUZZ_CHECK(response.content_type == "application/json", "a failure is JSON");
        const Json failure = Json::parse(response.body, nullptr, false);
        KAVRO_FUZZ_CHECK(failure.is_string() && !failure.get<std::string>().empty(),
                         "a failure is a JSON string with a text: " + shown(response.body));
    } else if (response.content_type == "application/json") {
        KAVRO_FUZZ_CHECK(!Json::parse(response.body, nullptr, false).is_discarded(),
                         "a JSON answer is JSON: " + shown(response.body));
    } else {
        KAVRO_FUZZ_CHECK(response.content_type == "application/octet-stream",
                         "an answer is JSON or raw bytes, not " + shown(response.content_type));
    }
    return 0;
}
