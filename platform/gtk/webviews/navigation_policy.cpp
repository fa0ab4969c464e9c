#include "platform/gtk/gtk_platform_internal.h"

namespace kavro::platform::gtk {

gboolean GtkPlatform::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A file dropped where the page does not take it would replace the page
    // with the file; the shell's windows never show local files.
    if (uri && g_str_has_prefix(uri, "file:")) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// A link into the application, checked by the core, loads as the page's
// own navigation would.
Result<> GtkPlatform::load_url(const std::string& label, const std::string& url) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    webkit_web_view_load_uri(window->view.get(), url.c_str());
    return {};
}

}  // namespace kavro::platform::gtk
