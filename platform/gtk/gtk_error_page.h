// Keeps a window from showing a blank or frozen page: when its page cannot be
// loaded, or its web process ends unexpectedly, the window shows the shell's
// own page (error_page.h) in its place, and brings the page back — after a
// failed load by itself (at once when the desktop reports the network back,
// otherwise after a growing delay), after a crash when the user asks, since
// reloading on its own could loop. TLS failures are shown, never bypassed.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>

#include "platform/gtk/error_page.h"
#include "platform/gtk/gobject_ptr.h"

namespace kavro::platform::gtk {

class PageRecovery;

// What the watched web views share: the product's name for the page, how
// long a server may take to answer, and the desktop's network monitor (asked
// for only once a load has failed).
class ErrorPages {
public:
    ErrorPages(std::string product_name, std::chrono::seconds load_timeout)
        : product_name_(std::move(product_name)), load_timeout_(load_timeout) {}
    ~ErrorPages();
    ErrorPages(const ErrorPages&) = delete;
    ErrorPages& operator=(const ErrorPages&) = delete;

    // Watches `view` until the returned owner goes (before the view does).
    std::unique_ptr<PageRecovery> watch(WebKitWebView* view);

private:
    friend class PageRecovery;
    bool network_available();
    static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);

    std::string product_name_;
    std::chrono::seconds load_timeout_;
    GObjectPtr<GNetworkMonitor> monitor_;  // adds a reference to the desktop's one
    std::set<PageRecovery*> watching_;
};

class PageRecovery {
public:
    PageRecovery(ErrorPages& pages, WebKitWebView* view);
    ~PageRecovery();
    PageRecovery(const PageRecovery&) = delete;
    PageRecovery& operator=(const PageRecovery&) = delete;

    // Loads the failed address again now, if the window shows that it
    // could not be reached.
    void retry_unreachable();

private:
    enum class Showing { page, unreachable, crashed };

    void show(PageTrouble trouble, const std::string& address, const std::string& detail);
    void cancel_retry();
    void cancel_load_timeout();

    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean on_retry_due(gpointer self);
    static gboolean on_load_timed_out(gpointer self);

    ErrorPages& pages_;
    GObjectPtr<WebKitWebView> view_;  // adds a reference: the handlers are cut before it goes
    Showing showing_ = Showing::page;
    std::string failed_address_;
    unsigned failures_ = 0;         // failed loads of `failed_address_` in a row
    unsigned crashes_ = 0;          // crashes since a page last came up
    bool loading_own_page_ = false; // our page is on its way in
    unsigned retry_source_ = 0;
    // The engine waits for a server without end; a load not answered in
    // time is stopped and shown as such.
    unsigned load_timeout_source_ = 0;
    std::string timed_out_address_;  // set while the stopped load's failure is on its way
};

}  // namespace kavro::platform::gtk
