// What pages may ask of the desktop beyond the bridge: the web application's
// own origin may show notifications (without asking); every other
// permission request, and any other origin's, is refused at once.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/gtk/notifications.h"

namespace kavro::platform::gtk {

class PagePermissions {
public:
    // `application_url` is the base URL, whose origin is the application's.
    // `bring_forward` shows the window of the view with that label in front
    // (a click on one of its notifications).
    PagePermissions(WebKitWebContext* context, const std::string& application_url, Notifications& notifications,
                    std::function<void(const std::string& label)> bring_forward);
    ~PagePermissions();
    PagePermissions(const PagePermissions&) = delete;
    PagePermissions& operator=(const PagePermissions&) = delete;

    // Answers the view's permission requests and shows its notifications
    // until `unwatch` (or until the view goes).
    void watch(WebKitWebView* view);
    void unwatch(WebKitWebView* view);

private:
    static void on_initialize_notification_permissions(WebKitWebContext* context, gpointer self);
    static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
    static gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification, gpointer self);

    bool is_application_page(WebKitWebView* view) const;

    WebKitWebContext* context_;
    std::string application_origin_;  // "https://host:port", as the engine writes origins
    Notifications& notifications_;
    std::function<void(const std::string& label)> bring_forward_;
};

}  // namespace kavro::platform::gtk
