#include "platform/gtk/gtk_platform_internal.h"

#include "platform/gtk/webviews/ipc_messages.h"

namespace kavro::platform::gtk {

// ------------------------------------------------------------- transports --

// The handler of a window's content manager also hears the pages of the
// popups it opened (the engine runs them with their opener's scripts): a
// message is credited to the window whose current document posted it, and
// dropped when no window shows that document any more.
void GtkPlatform::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    GtkPlatform& platform = *static_cast<NativeWindow*>(data)->owner;
    PlatformHost* host = platform.host_;
    if (!host) return;
    auto message = read_posted_message(result);
    if (!message) return;
    for (const auto& [label, window] : platform.windows_) {
        if (window->document != message->document) continue;
        host->on_ipc_message(label, message->document, std::move(message->text), std::move(message->origin));
        return;
    }
}

// The view's URI changes as soon as a navigation starts, while the old
// document still runs; only the commit replaces the document.
void GtkPlatform::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto& window = *static_cast<NativeWindow*>(data);
    window.document = ++window.owner->last_document_;
    tell_document(window.view.get(), window.document);
    if (PlatformHost* host = window.owner->host_) host->on_document_committed(window.label, window.document);
}

// The platform whose host answers a scheme request, or none (the request is

void GtkPlatform::evaluate_script(const std::string& webview_label, std::string script) {
    evaluate(webview_label, std::nullopt, std::move(script));
}

void GtkPlatform::evaluate_in_document(const std::string& webview_label, DocumentId document, std::string script) {
    evaluate(webview_label, document, std::move(script));
}

void GtkPlatform::evaluate(const std::string& webview_label, std::optional<DocumentId> document, std::string script) {
    auto evaluate = [](GtkPlatform& platform, const std::string& label, std::optional<DocumentId> document,
                       const std::string& script) {
        NativeWindow* window = platform.find(label);
        // Checked where documents change, on the event-loop thread.
        if (!window || (document && window->document != *document)) return;
        webkit_web_view_evaluate_javascript(
            window->view.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
            [](GObject* view, GAsyncResult* result, gpointer) {
                // Fire and forget: the value and any error are dropped.
                GErrorPtr error;
                auto value = GObjectPtr<JSCValue>::adopt(
                    webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
            },
            nullptr);
    };
    // On the event-loop thread the script goes at once (evaluation itself is
    // asynchronous); answers to posted messages save a turn of the loop.
    if (on_main_thread()) return evaluate(*this, webview_label, document, script);
    post_task([weak = std::weak_ptr<Liveness>(liveness_), label = webview_label, document, script = std::move(script),
               evaluate] {
        auto alive = weak.lock();
        if (alive && alive->platform) evaluate(*alive->platform, label, document, script);
    });
}

}  // namespace kavro::platform::gtk
