/*
 * Copies an engine request into a plain SchemeRequest, hands it to the host and turns the host's
 * SchemeResponse into the engine's reply. on_scheme_bridge replies before it returns, while
 * on_scheme_ipc gives the host a responder that may be called later and from another thread. Both
 * start with platform_for_scheme_request, which ends the request with an error once the platform
 * or its host is gone. Replies are built on the event-loop thread, where a late one is posted if
 * needed.
 */
#include "platform/gtk/gtk_platform_internal.h"

#include <atomic>

namespace kavro::platform::gtk {

namespace {

// ---------------------------------------------------------- scheme requests --

SchemeRequest read_scheme_request(WebKitURISchemeRequest* request) {
    SchemeRequest out;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    out.method = method ? method : "GET";
    out.uri = webkit_uri_scheme_request_get_uri(request);
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, headers);
        const char *name, *value;
        while (soup_message_headers_iter_next(&iter, &name, &value)) out.headers.emplace_back(name, value);
    }
    // A request without a body gives a null stream and leaves `out.body` empty.
    if (auto body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request))) {
        char buffer[65536];
        for (;;) {
            gssize n = g_input_stream_read(body.get(), buffer, sizeof buffer, nullptr, nullptr);
            // 0 is the end of the stream and a negative count an error; both stop the loop with
            // what was read so far. Appending by count keeps zero bytes in the body.
            if (n <= 0) break;
            out.body.append(buffer, static_cast<size_t>(n));
        }
    }
    return out;
}

// Completes `request` with `response`; the body is handed over, not copied.
void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse response) {
    // The string moves to the heap because the GBytes only points at its characters. It is deleted
    // when the last reference to the bytes goes, which may be after this function returns, as the
    // stream holds one.
    auto* body = new std::string(std::move(response.body));
    GBytesPtr bytes(g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); },
                                               body));
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto reply = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (!response.content_type.empty()) {
        webkit_uri_scheme_response_set_content_type(reply.get(), response.content_type.c_str());
        soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
    }
    // Appending keeps repeated names as separate headers, where replacing would leave only the
    // last value.
    for (const auto& [name, value] : response.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

// One "ipc" request waiting for its answer. The responder may run on any
// thread, once; whoever drops the last copy of an unanswered responder only
// releases the request, on the event-loop thread (the page keeps waiting).
class PendingSchemeRequest {
public:
    explicit PendingSchemeRequest(WebKitURISchemeRequest* request)
        : request_(GObjectPtr<WebKitURISchemeRequest>::add_ref(request)) {}
    ~PendingSchemeRequest() {
        if (on_main_thread()) return;  // `request_` goes with us
        // The reference moves into the task, so the release happens on the event-loop thread and
        // not on the one running this destructor.
        post_task([request = std::move(request_)] {});
    }
    PendingSchemeRequest(const PendingSchemeRequest&) = delete;
    PendingSchemeRequest& operator=(const PendingSchemeRequest&) = delete;

    void answer(SchemeResponse response) {
        // The exchange lets exactly one caller through, even when two threads answer at once;
        // later answers are dropped without touching `request_`.
        if (answered_.exchange(true)) return;
        auto request = std::move(request_);
        if (on_main_thread()) {
            finish_scheme_request(request.get(), std::move(response));
            return;
        }
        // `mutable` lets the task move the response out of its capture, so a large body is not
        // copied on its way to the engine.
        post_task([request = std::move(request), response = std::move(response)]() mutable {
            finish_scheme_request(request.get(), std::move(response));
        });
    }

private:
    std::atomic<bool> answered_{false};
    GObjectPtr<WebKitURISchemeRequest> request_;
};

}  // namespace

// `route` points to a weak pointer, so a request arriving after the platform has gone is noticed
// without touching it. A null result means the request has already been finished with an error,
// and the caller must simply return.
GtkPlatform* GtkPlatform::platform_for_scheme_request(WebKitURISchemeRequest* request, gpointer route) {
    auto alive = static_cast<std::weak_ptr<Liveness>*>(route)->lock();
    GtkPlatform* platform = alive ? alive->platform : nullptr;
    if (platform && platform->host_) return platform;
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "the shell is shutting down"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return nullptr;
}

void GtkPlatform::on_scheme_ipc(WebKitURISchemeRequest* request, gpointer route) {
    GtkPlatform* platform = platform_for_scheme_request(request, route);
    if (!platform) return;
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const char* label = view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), "kavro-label")) : nullptr;
    SchemeRequest read = read_scheme_request(request);
    // Stamps the request with the document last committed in the window. Without a label or a
    // matching window, `read.document` keeps its initial value.
    if (const NativeWindow* window = label ? platform->find(label) : nullptr) read.document = window->document;
    // Copies of the responder share this one object, so its single-answer rule holds across all of
    // them, and the last copy to go releases the request.
    auto pending = std::make_shared<PendingSchemeRequest>(request);
    platform->host_->on_ipc_request(label ? label : "", std::move(read),
                         [pending](SchemeResponse response) { pending->answer(std::move(response)); });
}

void GtkPlatform::on_scheme_bridge(WebKitURISchemeRequest* request, gpointer route) {
    GtkPlatform* platform = platform_for_scheme_request(request, route);
    if (!platform) return;
    // The host's answer is the return value, so the request needs no extra reference and no
    // PendingSchemeRequest.
    finish_scheme_request(request, platform->host_->on_document_request(read_scheme_request(request)));
}

}  // namespace kavro::platform::gtk
