#include "platform/gtk/gtk_platform_internal.h"

#include <algorithm>

namespace kavro::platform::gtk {

// Windows pages ask for. The engine asks through "create"; the host decides
// what becomes of each request (PlatformHost::on_new_window_requested), and
// this file carries it out:
//
// - A followed link (target "_blank") opens no popup: the engine's request
//   is declined, and the host opens what the link leads to itself.
// - A script's request gets a popup: a window of its own whose web view is
//   related to the opener's (one web process, one session), with its own
//   label, so that the bridge credits its calls to the popup (the engine
//   runs its pages with the opener's scripts and message handler; see
//   ipc_messages.h for how a posted message is still credited to it).
//   It stays hidden until the engine's "ready-to-show", when the shell
//   looks, in a script world of its own, whether the new page is within
//   its opener's reach: `window.open(url, name, "noopener")` (or an opener
//   that let go of it at once) makes an unrelated page, which goes to the
//   host again as a link would; any other popup is placed where its page
//   asked and shown. Its first navigation is held meanwhile, so that
//   nothing loads in a window that will not be. A form sent into a new
//   window always gets a popup: only a page the engine loads gets its body.

namespace {

constexpr const char* kShellWorld = "kavro-shell";

// Looks from the shell's own world, which the page cannot change, whether
// the new page has an opener.
constexpr const char* kOpenerCheck = "window.opener !== null";

// What a later turn needs to find a pending popup again, if the platform
// and the popup are still there.
struct PopupRoute {
    std::weak_ptr<GtkPlatform::Liveness> liveness;
    unsigned id;

    GtkPlatform* platform() const {
        auto alive = liveness.lock();
        return alive ? alive->platform : nullptr;
    }
};

bool is_file_uri(const char* uri) { return uri && g_str_has_prefix(uri, "file:"); }

}  // namespace

GtkWidget* GtkPlatform::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto& opener = *static_cast<NativeWindow*>(data);
    GtkPlatform& platform = *opener.owner;
    if (!platform.host_) return nullptr;
    WebKitURIRequest* uri_request = webkit_navigation_action_get_request(action);
    const char* uri = uri_request ? webkit_uri_request_get_uri(uri_request) : nullptr;
    const char* method = uri_request ? webkit_uri_request_get_http_method(uri_request) : nullptr;
    const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
    NewWindowRequest request{
        .opener = opener.label,
        .url = uri ? uri : "",
        .unrelated = type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
        .user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
    };
    const bool sends_data = type == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
                            type == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED ||
                            (method && g_ascii_strcasecmp(method, "GET") != 0);
    if (request.unrelated) {
        // On a later turn: whatever the host opens must not be made while
        // the engine waits for this signal (a view related to the opener
        // made now would be taken for the new page).
        post_task([weak = std::weak_ptr<Liveness>(platform.liveness_), request = std::move(request)] {
            auto alive = weak.lock();
            GtkPlatform* platform = alive ? alive->platform : nullptr;
            if (platform && platform->host_) (void)platform->host_->on_new_window_requested(request);
        });
        return nullptr;
    }
    std::optional<std::string> label = platform.host_->on_new_window_requested(request);
    // The host may have closed the opener meanwhile; the engine still holds its view.
    if (!label || platform.find(request.opener) != &opener) return nullptr;
    if (platform.windows_.contains(*label)) return nullptr;
    return platform.build_popup(opener, request, *label, sends_data);
}

GtkWidget* GtkPlatform::build_popup(NativeWindow& opener, const NewWindowRequest& request, const std::string& label,
                                    bool sends_data) {
    auto pending = std::make_unique<PendingPopup>();
    pending->owner = this;
    pending->id = ++popup_count_;
    pending->request = request;
    pending->sends_data = sends_data;

    pending->window = std::make_unique<NativeWindow>();
    NativeWindow& window = *pending->window;
    window.owner = this;
    window.label = label;
    window.popup = true;
    const WindowSpec spec{.label = label, .url = request.url, .title = "", .inner_size = opener.inner_size};
    window.inner_size = spec.inner_size;
    build_webview(window, spec, opener.view.get());
    build_toplevel(window, spec);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    if (GtkWidget* menu_bar = build_menu_bar(window)) gtk_box_pack_start(GTK_BOX(box), menu_bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(window.view.get()), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window.window.get()), box);
    gtk_widget_show_all(box);

    PendingPopup* record = pending.get();
    WebKitWebView* view = window.view.get();
    g_signal_connect(view, "ready-to-show", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                         auto* popup = static_cast<PendingPopup*>(data);
                         popup->owner->popup_ready(popup->id);
                     }),
                     record);
    g_signal_connect(view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) -> gboolean {
                         if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
                         static_cast<PendingPopup*>(data)->held.push_back(
                             GObjectPtr<WebKitPolicyDecision>::add_ref(decision));
                         return TRUE;
                     }),
                     record);
    // Closed by its page before it showed.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                         auto* popup = static_cast<PendingPopup*>(data);
                         post_task([route = PopupRoute{popup->owner->liveness_, popup->id}] {
                             if (GtkPlatform* platform = route.platform())
                                 platform->settle_popup(route.id, PopupOutcome::dropped);
                         });
                     }),
                     record);
    pending_popups_.emplace(record->id, std::move(pending));
    return GTK_WIDGET(view);
}

void GtkPlatform::popup_ready(unsigned id) {
    auto it = pending_popups_.find(id);
    if (it == pending_popups_.end()) return;
    if (it->second->sends_data) return settle_popup(id, PopupOutcome::shown);
    auto* route = new PopupRoute{liveness_, id};
    webkit_web_view_evaluate_javascript(
        it->second->window->view.get(), kOpenerCheck, -1, kShellWorld, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<PopupRoute> route(static_cast<PopupRoute*>(data));
            GErrorPtr error;
            auto value = GObjectPtr<JSCValue>::adopt(
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
            GtkPlatform* platform = route->platform();
            if (!platform) return;
            // A page the shell cannot look into is treated as within reach:
            // the engine made it for the opener.
            const bool reachable = !value || !jsc_value_is_boolean(value.get()) || jsc_value_to_boolean(value.get());
            platform->settle_popup(route->id, reachable ? PopupOutcome::shown : PopupOutcome::unrelated);
        },
        route);
}

// Shows the popup where its page asked for it, or lets it go: an
// unreachable page goes on to the host as a link would.
void GtkPlatform::settle_popup(unsigned id, PopupOutcome outcome) {
    auto it = pending_popups_.find(id);
    if (it == pending_popups_.end()) return;
    std::unique_ptr<PendingPopup> pending = std::move(it->second);
    pending_popups_.erase(it);
    NativeWindow& window = *pending->window;
    WebKitWebView* view = window.view.get();
    g_signal_handlers_disconnect_by_data(view, pending.get());

    if (outcome != PopupOutcome::shown || !host_ || windows_.contains(window.label)) {
        for (auto& decision : pending->held) webkit_policy_decision_ignore(decision.get());
        pending->held.clear();
        NewWindowRequest request = pending->request;
        window.recovery.reset();  // nothing else of the window was tied to it yet
        gtk_widget_destroy(GTK_WIDGET(window.window.get()));
        if (outcome == PopupOutcome::unrelated && host_) {
            request.unrelated = true;
            (void)host_->on_new_window_requested(request);
        }
        return;
    }

    // The engine's frame for the new window: the features' position and
    // page size, and the opener window's where they name none.
    GdkRectangle asked{};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &asked);
    const PopupFrame requested{
        .x = static_cast<double>(asked.x),
        .y = static_cast<double>(asked.y),
        .inner_size = {static_cast<double>(std::max(0, asked.width)), static_cast<double>(std::max(0, asked.height))},
    };
    const PopupPlacement placement = host_->place_popup(window.label, requested);
    window.inner_size = placement.inner_size;
    GtkWindow* gtk_window = window.window.get();
    gtk_window_set_default_size(gtk_window, static_cast<int>(placement.inner_size.width),
                                static_cast<int>(placement.inner_size.height) + window.menu_bar_height);
    if (placement.position) gtk_window_move(gtk_window, placement.position->first, placement.position->second);

    const std::string label = window.label;
    NativeWindow& shown = *windows_.emplace(label, std::move(pending->window)).first->second;
    connect_window_signals(shown);
    host_->on_page_changed(label, "", pending->request.url);
    host_->on_window_created(label);
    if (find(label) != &shown) return;  // closed by the host meanwhile
    gtk_widget_show(GTK_WIDGET(gtk_window));
    gtk_widget_grab_focus(GTK_WIDGET(view));
    for (auto& decision : pending->held) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision.get()));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (is_file_uri(uri))
            webkit_policy_decision_ignore(decision.get());
        else
            webkit_policy_decision_use(decision.get());
    }
}

void GtkPlatform::on_page_heading(GObject* view, GParamSpec*, gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    PlatformHost* host = window.owner->host_;
    if (!host) return;
    const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
    const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view));
    host->on_page_changed(window.label, title ? title : "", uri ? uri : "");
}

}  // namespace kavro::platform::gtk
