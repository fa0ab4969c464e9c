#include "bridge/bridge.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "bridge/args.h"
#include "bridge/channel.h"
#include "bridge/service.h"
#include "support/media_type.h"
#include "support/url.h"
#include "support/utf8.h"
#include "support/z85.h"

namespace kavro::bridge {

namespace {

using platform::SchemeRequest;
using platform::SchemeResponse;

constexpr std::string_view kRunCallback = "window.__BRIDGE_INTERNALS__.runCallback(";

// Answer literals of message passing above this size that are objects or
// arrays are embedded as JSON.parse('...'), which engines parse faster than
// the equivalent literal, unless that form would reach the engines' string
// length limit.
constexpr size_t kJsonParseFormThreshold = 10 * 1024;
constexpr size_t kJsonParseFormLimit = 1073741822;

// Header values the transport accepts as text: visible ASCII, space and tab.
bool is_visible_ascii(std::string_view text) {
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return false;
    }
    return true;
}

// An unsigned 32-bit decimal number with an optional leading "+".
std::optional<uint32_t> parse_callback_id(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    return parse_decimal_u32(text);
}

// The URL path of a request URI, without the leading "/".
std::string_view uri_path(std::string_view uri) {
    if (size_t scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
        uri.remove_prefix(scheme_end + 3);
        uri.remove_prefix(std::min(uri.find_first_of("/?#"), uri.size()));
    }
    uri = uri.substr(0, uri.find_first_of("?#"));
    if (uri.starts_with('/')) uri.remove_prefix(1);
    return uri;
}

void add_cors_headers(SchemeResponse& response) {
    response.headers.emplace_back("Access-Control-Allow-Origin", "*");
    response.headers.emplace_back("Access-Control-Expose-Headers", "Bridge-Response");
}

// A failure the transport itself produces: plain text, no Bridge-Response,
// so the page hands the text to the failure callback.
SchemeResponse shell_failure(int status, std::string text) {
    SchemeResponse response;
    response.status = status;
    response.content_type = "text/plain";
    response.body = std::move(text);
    add_cors_headers(response);
    return response;
}

// A header read as text: absent -> `missing`, not text -> `not_text`.
Result<std::string_view> text_header(const platform::Headers& headers, std::string_view name,
                                     std::string_view missing, std::string_view not_text) {
    auto value = find_header(headers, name);
    if (!value) return fail(std::string(missing));
    if (!is_visible_ascii(*value)) return fail(std::string(not_text));
    return *value;
}

Result<uint32_t> callback_header(const platform::Headers& headers, std::string_view name,
                                 std::string_view missing, std::string_view not_text,
                                 std::string_view not_number) {
    auto text = text_header(headers, name, missing, not_text);
    if (!text) return fail(std::move(text.error()));
    auto id = parse_callback_id(*text);
    if (!id) return fail(std::string(not_number));
    return *id;
}

// Builds the invoke request of one "ipc" POST; the first failing step gives
// the text of the 500 response.
Result<InvokeRequest> read_ipc_request(SchemeRequest& request) {
    InvokeRequest call;
    const platform::Headers& headers = request.headers;

    call.command = utf8::lossy(url::percent_decode(uri_path(request.uri)));

    std::optional<media_type::MediaType> content_type;
    if (auto header = find_header(headers, "Content-Type"); header && is_visible_ascii(*header)) {
        content_type = media_type::parse(*header);
        if (!content_type) return fail("unknown content type");
    }

    auto invoke_key = text_header(headers, "Bridge-Invoke-Key", "missing Bridge-Invoke-Key header",
                                  "Bridge invoke key header value must be a string");
    if (!invoke_key) return fail(std::move(invoke_key.error()));
    call.invoke_key = *invoke_key;

    auto origin = text_header(headers, "Origin", "missing Origin header",
                              "Origin header value must be a string");
    if (!origin) return fail(std::move(origin.error()));
    if (!url::parse_absolute(*origin)) return fail("Origin header is not a valid URL");
    call.origin = *origin;

    auto callback = callback_header(headers, "Bridge-Callback", "missing Bridge-Callback header",
                                    "Bridge callback header value must be a string",
                                    "Bridge callback header value must be a numeric string");
    if (!callback) return fail(std::move(callback.error()));
    call.callback = *callback;

    auto error = callback_header(headers, "Bridge-Error", "missing Bridge-Error header",
                                 "Bridge error header value must be a string",
                                 "Bridge error header value must be a numeric string");
    if (!error) return fail(std::move(error.error()));
    call.error = *error;

    // Types compare without regard to case (parsing lowers them); a type
    // with parameters, such as a charset, is neither of the two.
    auto is = [&](std::string_view type, std::string_view subtype) {
        return !content_type || (content_type->type == type && content_type->subtype == subtype &&
                                 content_type->parameters.empty());
    };
    if (!content_type || is("application", "octet-stream")) {
        call.body = Bytes{std::move(request.body)};
    } else if (is("application", "json")) {
        if (request.body.empty()) {
            call.body = Json::object();
        } else {
            auto body = parse_json(request.body);
            if (!body) return fail(std::move(body.error()));
            call.body = std::move(*body);
        }
    } else {
        return fail("content type " + content_type->to_string() + " is not implemented");
    }

    call.headers = std::move(request.headers);
    call.document = request.document;
    return call;
}

// The response of one answer over the custom scheme. The body is moved, not
// copied: raw answers can be many megabytes.
SchemeResponse answer_response(Answer answer) {
    SchemeResponse response;
    response.status = 200;
    response.content_type =
        answer.kind == Answer::Kind::bytes ? "application/octet-stream" : "application/json";
    add_cors_headers(response);
    response.headers.emplace_back("Bridge-Response",
                                  answer.kind == Answer::Kind::failure ? "error" : "ok");
    response.body = std::move(answer.data);
    return response;
}

// The script that hands one answer to the page's callback table.
std::string callback_script(Answer answer, uint32_t callback, uint32_t error) {
    const uint32_t id = answer.kind == Answer::Kind::failure ? error : callback;
    std::string script(kRunCallback);
    script.append(std::to_string(id)).append(", ");

    if (answer.kind == Answer::Kind::bytes) {
        append_byte_array(script, answer.data);
        script += ')';
        return script;
    }

    const std::string& json = answer.data;
    if (json.size() > kJsonParseFormThreshold && (json.front() == '{' || json.front() == '[')) {
        size_t escapes = 0;
        for (char c : json) escapes += c == '\\' || c == '\'' || c == '\n' || c == '\r';
        constexpr std::string_view open = "JSON.parse('", close = "')";
        const size_t form = open.size() + json.size() + escapes + close.size();
        if (form < kJsonParseFormLimit) {
            script.reserve(script.size() + form + 1);
            script.append(open);
            for (char c : json) {
                switch (c) {
                    case '\\': script += "\\\\"; break;
                    case '\'': script += "\\'"; break;
                    // Line breaks end a quoted text in a script; JSON.parse
                    // reads the escaped form as the same white space.
                    case '\n': script += "\\n"; break;
                    case '\r': script += "\\r"; break;
                    default: script += c;
                }
            }
            script.append(close).append(")");
            return script;
        }
    }
    script.append(json).append(")");
    return script;
}

// A posted call message: the fields of the invoke request it carries.
struct Message {
    std::string cmd;
    uint32_t callback = 0;
    uint32_t error = 0;
    Json payload;
    platform::Headers headers;
    std::string invoke_key;
    bool too_deep = false;  // the payload nests too deeply and was left out
};

Result<Message> parse_message(const std::string& text) {
    Message message;
    auto parsed = parse_json_pruned(text, message.too_deep);
    if (!parsed) return fail(std::move(parsed.error()));
    Json& root = *parsed;
    if (!root.is_object()) return fail(args::type_mismatch(root, "an IPC message"));

    auto field_error = [](std::string_view field, const Json& value, std::string_view expected) {
        return "invalid field `" + std::string(field) + "`: " + args::type_mismatch(value, expected);
    };
    auto required = [&](std::string_view field) -> Result<const Json*> {
        auto it = root.find(field);
        if (it == root.end()) return fail("missing field `" + std::string(field) + "`");
        return &*it;
    };
    auto text_field = [&](std::string_view field) -> Result<std::string> {
        auto value = required(field);
        if (!value) return fail(std::move(value.error()));
        if (!(*value)->is_string()) return fail(field_error(field, **value, "a string"));
        return (*value)->get<std::string>();
    };
    auto id_field = [&](std::string_view field) -> Result<uint32_t> {
        auto value = required(field);
        if (!value) return fail(std::move(value.error()));
        const Json& id = **value;
        if (!id.is_number_unsigned() || id.get<uint64_t>() > std::numeric_limits<uint32_t>::max())
            return fail(field_error(field, id, "u32"));
        return static_cast<uint32_t>(id.get<uint64_t>());
    };

    auto cmd = text_field("cmd");
    if (!cmd) return fail(std::move(cmd.error()));
    message.cmd = std::move(*cmd);
    auto callback = id_field("callback");
    if (!callback) return fail(std::move(callback.error()));
    message.callback = *callback;
    auto error = id_field("error");
    if (!error) return fail(std::move(error.error()));
    message.error = *error;
    if (auto it = root.find("payload"); it != root.end()) message.payload = std::move(*it);

    if (auto options = root.find("options"); options != root.end() && !options->is_null()) {
        if (!options->is_object()) return fail(field_error("options", *options, "an options object"));
        if (auto headers = options->find("headers"); headers != options->end() && !headers->is_null()) {
            if (!headers->is_object()) return fail(field_error("headers", *headers, "a map"));
            for (auto& [name, value] : headers->items()) {
                if (!value.is_string()) return fail(field_error(name, value, "a string"));
                message.headers.emplace_back(name, value.get<std::string>());
            }
        }
        if (auto blocked = options->find("customProtocolIpcBlocked");
            blocked != options->end() && !blocked->is_null() && !blocked->is_boolean())
            return fail(field_error("customProtocolIpcBlocked", *blocked, "a boolean"));
    }

    auto key = text_field("__BRIDGE_INVOKE_KEY__");
    if (!key) return fail(std::move(key.error()));
    message.invoke_key = std::move(*key);
    return message;
}

// Keys are compared in time independent of where they differ, so a page
// cannot find the launch key byte by byte.
bool same_key(std::string_view presented, std::string_view expected) {
    if (presented.size() != expected.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(presented[i] ^ expected[i]);
    return difference == 0;
}

// How much of a wrong key the mismatch line shows: a launch key is 20
// characters, and any frame can present megabytes.
constexpr size_t kShownKeyLimit = 64;

void report_key_mismatch(std::string_view received) {
    // One short line, whatever the page sent: control characters are
    // dropped and a long key is cut.
    std::string line = "bridge: call refused, invoke key mismatch; received key \"";
    size_t shown = 0;
    for (char c : received.substr(0, kShownKeyLimit)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) line += c;
        ++shown;
    }
    line += '"';
    if (shown < received.size()) line += " (first " + std::to_string(shown) + " of " + std::to_string(received.size()) + " bytes)";
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

std::string generate_invoke_key() {
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(),
                                    "reading the entropy source for the invoke key");
        }
        filled += static_cast<size_t>(got);
    }
    return *z85::encode(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

Bridge::Bridge(platform::Platform& platform, std::string invoke_key, const Authorizer& authorizer,
               Routes routes)
    : platform_(platform),
      invoke_key_(std::move(invoke_key)),
      authorizer_(authorizer),
      routes_(std::move(routes)) {}

Bridge::~Bridge() = default;

void Bridge::on_webview_destroyed(const std::string& webview_label) {
    ChannelDataQueue::instance().drop_webview(webview_label);
}

void Bridge::on_document_committed(const std::string& webview_label, platform::DocumentId) {
    // Parked data belongs to the document it was parked for, which is gone.
    ChannelDataQueue::instance().drop_webview(webview_label);
}

void Bridge::handle_ipc_request(const std::string& webview_label, SchemeRequest request,
                                platform::SchemeResponder respond) {
    if (request.method == "OPTIONS") {
        SchemeResponse response;
        response.headers.emplace_back("Access-Control-Allow-Headers", "*");
        add_cors_headers(response);
        respond(std::move(response));
        return;
    }
    if (request.method != "POST") {
        respond(shell_failure(405, "only POST and OPTIONS are allowed"));
        return;
    }
    if (!platform_.has_window(webview_label)) {
        respond(shell_failure(500, "failed to acquire webview reference"));
        return;
    }
    auto call = read_ipc_request(request);
    if (!call) {
        respond(shell_failure(500, std::move(call.error())));
        return;
    }
    dispatch(webview_label, std::move(*call),
             [respond = std::move(respond)](Answer answer) { respond(answer_response(std::move(answer))); });
}

void Bridge::handle_ipc_message(const std::string& webview_label, platform::DocumentId document,
                                std::string text, std::string origin) {
    if (!platform_.has_window(webview_label)) return;
    auto message = parse_message(text);
    if (!message) {
        platform_.evaluate_in_document(
            webview_label, document,
            "console.error(" + Json(message.error()).dump(-1, ' ', false, Json::error_handler_t::replace) + ")");
        return;
    }
    InvokeRequest call;
    call.command = std::move(message->cmd);
    call.callback = message->callback;
    call.error = message->error;
    call.origin = std::move(origin);
    call.document = document;
    call.body = std::move(message->payload);
    call.headers = std::move(message->headers);
    call.invoke_key = std::move(message->invoke_key);
    if (message->too_deep) call.body_error = json_too_deep_text();
    dispatch(webview_label, std::move(call),
             [&platform = platform_, webview_label, document, callback = message->callback,
              error = message->error](Answer answer) {
                 platform.evaluate_in_document(webview_label, document,
                                               callback_script(std::move(answer), callback, error));
             });
}

void Bridge::dispatch(const std::string& webview_label, InvokeRequest request, AnswerSink sink) {
    const OriginKind origin = classify_origin(request.origin);

    // Only the page scripts this process injected know the launch key; a call
    // without it gets no answer at all.
    if (!same_key(request.invoke_key, invoke_key_)) {
        report_key_mismatch(request.invoke_key);
        return;
    }

    Call call;
    call.answer = AnswerHandle(std::move(sink));
    if (request.body_error) {
        call.answer.reject(*request.body_error);
        return;
    }

    // The channel-data fetch only hands back what this process parked for
    // the page; it is never subject to the authorization.
    if (request.command == kChannelFetchKey) {
        answer_channel_fetch(webview_label, request.document, request.headers, call.answer);
        return;
    }

    config::CommandKey key = config::split_command_key(request.command);
    try {
        // One web view per window: the window label is the webview label.
        Authorization grants = authorizer_.authorize(request.command, webview_label, webview_label,
                                                     request.origin, origin);
        if (!grants) {
            call.answer.reject(grants.error());
            return;
        }
        call.key = request.command;
        call.command = std::move(key.command);
        call.window_label = webview_label;
        call.webview_label = webview_label;
        call.origin = request.origin;
        call.document = request.document;
        call.body = std::move(request.body);
        call.headers = std::move(request.headers);
        call.grants = std::move(*grants);

        if (key.is_service) {
            Service* service = routes_.find_service ? routes_.find_service(key.service) : nullptr;
            if (!service || !service->handle(call)) call.answer.reject("Command " + call.command + " not found");
        } else if (!routes_.app_commands || !routes_.app_commands(call)) {
            call.answer.reject("Command " + call.key + " not found");
        }
    } catch (...) {
        // Exceptions never cross the event loop; the page gets the text.
        reject_with_current_exception(call.answer, request.command);
    }
}

}  // namespace kavro::bridge
