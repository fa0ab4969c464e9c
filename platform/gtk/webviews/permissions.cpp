/*
 * Decides what a page may ask of the desktop by comparing the origin of the view's current URI
 * with the application's origin, which the constructor works out once. A watched view's permission
 * requests are allowed or denied inside the signal handler, so none is left pending. A page
 * notification that passes the same origin test becomes a NotificationSpec for the notification
 * service, and a ShownNotification links the two so that a click or a close on one side reaches
 * the other. The context's signal is connected on construction and a view's signals in watch, both
 * with `this` as their data, which is what unwatch and the destructor disconnect by.
 */
#include "platform/gtk/webviews/permissions.h"

#include <memory>

#include "platform/gtk/gobject_ptr.h"

namespace kavro::platform::gtk {
namespace {

// The name a refused request is logged under, by its kind.
struct PermissionKind {
    gboolean (*is)(gpointer request);
    const char* name;
};

// GType values are known only at run time, so the template takes the function that returns the
// type and calls it on each check.
template <GType (*type)()>
gboolean is_a(gpointer request) {
    return G_TYPE_CHECK_INSTANCE_TYPE(request, type());
}

// The type test comes first because the device query is valid only on a user media request. One
// request may ask for several devices, so this and is_microphone can both hold for it.
gboolean is_camera(gpointer request) {
    return WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) &&
           webkit_user_media_permission_is_for_video_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request));
}

gboolean is_microphone(gpointer request) {
    return WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) &&
           webkit_user_media_permission_is_for_audio_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request));
}

gboolean is_display(gpointer request) {
    return WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) &&
           webkit_user_media_permission_is_for_display_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request));
}

// Searched from the top, and the first match wins. The three device checks therefore stand before
// the plain user media type, which would match their requests too. A request for camera and
// microphone together is logged as "camera".
const PermissionKind permission_kinds[] = {
    {is_a<webkit_notification_permission_request_get_type>, "notifications"},
    {is_a<webkit_geolocation_permission_request_get_type>, "geolocation"},
    {is_display, "screen capture"},
    {is_camera, "camera"},
    {is_microphone, "microphone"},
    {is_a<webkit_user_media_permission_request_get_type>, "media devices"},
    {is_a<webkit_device_info_permission_request_get_type>, "device information"},
    {is_a<webkit_clipboard_permission_request_get_type>, "clipboard"},
    {is_a<webkit_pointer_lock_permission_request_get_type>, "pointer lock"},
    {is_a<webkit_media_key_system_permission_request_get_type>, "media keys"},
    {is_a<webkit_website_data_access_permission_request_get_type>, "website data access"},
    {is_a<webkit_install_missing_media_plugins_permission_request_get_type>, "media plugins"},
};

const char* permission_name(WebKitPermissionRequest* request) {
    for (const auto& kind : permission_kinds)
        if (kind.is(request)) return kind.name;
    // A kind outside the table is logged under its GObject type name, which the type system owns,
    // so callers never free the result.
    return G_OBJECT_TYPE_NAME(request);
}

// The origin of `uri` as the engine writes it ("https://host:port"), or "null".
std::string origin_of(const char* uri) {
    if (!uri) return "null";
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
    if (!origin) return "null";
    GText text(webkit_security_origin_to_string(origin));
    webkit_security_origin_unref(origin);
    return text ? text.get() : "null";
}

// The text belongs to the view, so a caller that outlives the view must copy it.
const char* label_of(WebKitWebView* view) {
    const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), "kavro-label"));
    return label ? label : "";
}

// One page notification on the desktop. The desktop's handlers own it; the
// page's "closed" reaches it through a weak pointer, so that neither keeps
// the other alive.
struct ShownNotification {
    GObjectPtr<WebKitNotification> notification;
    Notifications* notifications = nullptr;
    // 0 until the notification service reports the id.
    uint32_t id = 0;
    // Remembers a close that came before the id was known, so it can be carried out once the id
    // arrives.
    bool closed_by_page = false;
};

}  // namespace

// The context is kept as a plain pointer and the service as a reference, so both must outlive this
// object; the destructor still uses the context.
PagePermissions::PagePermissions(WebKitWebContext* context, const std::string& application_url,
                                 Notifications& notifications, std::function<void(const std::string&)> bring_forward)
    : context_(context), application_origin_(origin_of(application_url.c_str())), notifications_(notifications),
      bring_forward_(std::move(bring_forward)) {
    // Before the first web process starts: the application's pages find
    // notifications granted and never ask.
    g_signal_connect(context, "initialize-notification-permissions",
                     G_CALLBACK(on_initialize_notification_permissions), this);
}

PagePermissions::~PagePermissions() { g_signal_handlers_disconnect_by_data(context_, this); }

// The destructor disconnects only from the context, so a view that outlives this object must be
// passed to unwatch first.
void PagePermissions::watch(WebKitWebView* view) {
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), this);
    g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), this);
}

void PagePermissions::unwatch(WebKitWebView* view) { g_signal_handlers_disconnect_by_data(view, this); }

bool PagePermissions::is_application_page(WebKitWebView* view) const {
    // Without the first test, an application URL that has no origin would match every page that
    // has none either.
    return application_origin_ != "null" && origin_of(webkit_web_view_get_uri(view)) == application_origin_;
}

void PagePermissions::on_initialize_notification_permissions(WebKitWebContext* context, gpointer data) {
    auto& self = *static_cast<PagePermissions*>(data);
    if (self.application_origin_ == "null") return;
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(self.application_origin_.c_str());
    if (!origin) return;
    GList* allowed = g_list_append(nullptr, origin);
    webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
    // The list holds the only reference taken here, so this frees the list and the origin
    // together.
    g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

gboolean PagePermissions::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                                gpointer data) {
    auto& self = *static_cast<PagePermissions*>(data);
    const std::string origin = origin_of(webkit_web_view_get_uri(view));
    // Both conditions are needed: another origin's notification request, and any other kind from
    // the application's own page, go on to the refusal below.
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) && self.is_application_page(view)) {
        webkit_permission_request_allow(request);
        return TRUE;
    }
    // Guards the desktop: no page gets the camera, the microphone, the
    // location or anything else the engine would ask the user about.
    g_message("permission refused: %s for %s", permission_name(request), origin.c_str());
    webkit_permission_request_deny(request);
    return TRUE;
}

// Returns TRUE whether shown or refused, which stops the engine from showing the notification
// itself.
gboolean PagePermissions::on_show_notification(WebKitWebView* view, WebKitNotification* notification,
                                               gpointer data) {
    auto& self = *static_cast<PagePermissions*>(data);
    if (!self.is_application_page(view)) {
        g_message("notification refused for %s", origin_of(webkit_web_view_get_uri(view)).c_str());
        return TRUE;  // not shown
    }
    auto shown = std::make_shared<ShownNotification>();
    shown->notification = GObjectPtr<WebKitNotification>::add_ref(notification);
    shown->notifications = &self.notifications_;

    NotificationSpec spec;
    const char* title = webkit_notification_get_title(notification);
    const char* body = webkit_notification_get_body(notification);
    spec.summary = title ? title : "";
    spec.body = body ? body : "";
    spec.actions = {{kDefaultAction, "Open"}};
    NotificationHandlers handlers;
    // The label and the function are copied, so a click that comes late reads neither the view nor
    // `self`.
    handlers.on_action = [shown, label = std::string(label_of(view)),
                          bring_forward = self.bring_forward_](const std::string& action) {
        if (action != kDefaultAction) return;
        webkit_notification_clicked(shown->notification.get());
        bring_forward(label);
    };
    handlers.on_closed = [shown] { shown->notification.reset(); };

    // The signal needs a plain pointer, so the weak pointer lives on the heap. The closure's
    // destroy function deletes it when the handler is disconnected or the notification is
    // finalized.
    auto* weak = new std::weak_ptr<ShownNotification>(shown);
    g_signal_connect_data(
        notification, "closed", G_CALLBACK(+[](WebKitNotification*, gpointer data) {
            auto shown = static_cast<std::weak_ptr<ShownNotification>*>(data)->lock();
            // The desktop's handlers are already gone, so there is nothing left to close.
            if (!shown) return;
            shown->closed_by_page = true;
            if (shown->id) shown->notifications->close(shown->id);  // drops the handlers, and `shown`
        }),
        weak, [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<ShownNotification>*>(data); },
        GConnectFlags(0));
    // The id may come before or after the page's "closed". If 7 comes first, it is stored and
    // "closed" closes 7 later. If "closed" comes first, it finds id 0 and only sets the flag, and
    // this callback closes 7. An id of 0 is never passed to close.
    self.notifications_.show(spec, std::move(handlers), [weak_shown = std::weak_ptr(shown)](uint32_t id) {
        auto shown = weak_shown.lock();
        if (!shown) return;
        shown->id = id;
        if (shown->closed_by_page && id) shown->notifications->close(id);
    });
    return TRUE;
}

}  // namespace kavro::platform::gtk
