// Downloads the engine starts (a link's `download` attribute, a blob URL, an
// attachment response): saved in the user's Downloads folder under a safe
// name that replaces nothing, written to a partial file first, and the user
// told through the notification service when each ends.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/notifications.h"

namespace kavro::platform::gtk {

class Downloads {
public:
    // `folder` is the Downloads folder as read at start-up; empty when it
    // could not be resolved (downloads are then refused). Watches every
    // download of `context` until destroyed.
    Downloads(WebKitWebContext* context, std::string folder, Notifications& notifications, SessionBus* bus);
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    struct Transfer;

private:
    static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
    static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self);
    static void on_failed(WebKitDownload* download, GError* error, gpointer self);
    static void on_finished(WebKitDownload* download, gpointer self);
    static gboolean on_progress_tick(gpointer transfer);

    Transfer* find(WebKitDownload* download);
    void show_progress(Transfer& transfer);
    void end(WebKitDownload* download);

    GObjectPtr<WebKitWebContext> context_;
    std::string folder_;
    Notifications& notifications_;
    SessionBus* bus_;  // for the file manager; none: the folder is opened instead
    std::map<WebKitDownload*, std::unique_ptr<Transfer>> transfers_;
};

}  // namespace kavro::platform::gtk
