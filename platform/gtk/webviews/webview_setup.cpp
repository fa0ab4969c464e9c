#include "platform/gtk/gtk_platform_internal.h"

namespace kavro::platform::gtk {

// The web view of a new window: the host's scripts for its documents, the
// web process it runs in, the label it answers to, and its error pages.
void GtkPlatform::build_webview(NativeWindow& window, const WindowSpec& spec, WebKitWebView* related) {
    window.content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    for (const std::string& source : host_->init_scripts(spec.label, spec.label)) {
        WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                          nullptr, nullptr);
        webkit_user_content_manager_add_script(window.content.get(), script);
        webkit_user_script_unref(script);
    }

    // A window on the origin of one already open shares its web process (a
    // related view): an extra window of the web application then costs a
    // page, not a whole engine. Scripts, message handler and label stay the
    // view's own; a crash of the shared process reaches every view in it.
    // (A related view takes its web context from the other view; naming
    // both is an error.)
    // A popup's view is related to its opener's, as the engine requires.
    if (!related) related = view_on_origin_of(spec.url);
    window.view = GObjectPtr<WebKitWebView>::add_ref(WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, related ? "related-view" : "web-context",
        related ? static_cast<gpointer>(related) : static_cast<gpointer>(web_context_.get()),
        "user-content-manager", window.content.get(), "settings", web_settings_.get(), nullptr)));
    // The label travels with the view, for scheme requests that arrive late.
    g_object_set_data_full(G_OBJECT(window.view.get()), "kavro-label", g_strdup(spec.label.c_str()), g_free);
    window.recovery = error_pages_.watch(window.view.get());
}

}  // namespace kavro::platform::gtk
