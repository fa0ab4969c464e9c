/*
 * Answers the failure signals of a WebKitWebView with a page of the shell's own and arranges the
 * way back. Failed loads, refused certificates and lost web processes all end in show(), which
 * picks the state, arms the retry timer and loads the page. on_load_changed is the counterpart: a
 * commit that is not our own page resets the state and the counters. Since our page raises the
 * same load signals as a real one, loading_own_page_ tells the two apart. ErrorPages keeps the set
 * of live recoveries, so that one network signal can retry them all.
 */
#include "platform/gtk/gtk_error_page.h"

#include <utility>

namespace kavro::platform::gtk {

namespace {

// A web process that crashes again and again while the page comes back is
// left alone after this many tries, rather than restarted without end.
constexpr unsigned crashes_before_giving_up = 3;

// Failures that are not the page being unreachable: a navigation given up
// for another one, a policy decision (a download, a refused file: address),
// a plug-in failure.
bool is_unreachable_failure(const GError* error) {
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return false;
    return error->domain != WEBKIT_POLICY_ERROR && error->domain != WEBKIT_PLUGIN_ERROR &&
           error->domain != WEBKIT_DOWNLOAD_ERROR;
}

PageTrouble trouble_of(const GError* error, bool network_available) {
    // Asked first, so a failed name lookup while offline counts as no_network, not as
    // name_not_found.
    if (!network_available) return PageTrouble::no_network;
    if (error->domain == G_RESOLVER_ERROR) return PageTrouble::name_not_found;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_CONNECTION_CLOSED:  // also G_IO_ERROR_BROKEN_PIPE
            return PageTrouble::server_not_answering;
        case G_IO_ERROR_TIMED_OUT:
            return PageTrouble::timed_out;
        default:
            break;
        }
    }
    return PageTrouble::other_load_failure;
}

}  // namespace

// ------------------------------------------------------------ ErrorPages --

ErrorPages::~ErrorPages() {
    // The monitor is GLib's shared default and can outlive this object, so a handler left
    // connected would run on a dead pointer.
    if (monitor_) g_signal_handlers_disconnect_by_data(monitor_.get(), this);
}

std::unique_ptr<PageRecovery> ErrorPages::watch(WebKitWebView* view) {
    return std::make_unique<PageRecovery>(*this, view);
}

bool ErrorPages::network_available() {
    if (!monitor_) {
        monitor_ = GObjectPtr<GNetworkMonitor>::add_ref(g_network_monitor_get_default());
        g_signal_connect(monitor_.get(), "network-changed", G_CALLBACK(on_network_changed), this);
    }
    return g_network_monitor_get_network_available(monitor_.get());
}

void ErrorPages::on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    if (!available) return;
    auto& pages = *static_cast<ErrorPages*>(data);
    // A retry may fail at once and reschedule; walk a copy.
    const std::set<PageRecovery*> watching = pages.watching_;
    // A retry may also destroy other recoveries. Their destructors leave watching_, so the lookup
    // skips a stale pointer from the copy before it is used.
    for (PageRecovery* recovery : watching)
        if (pages.watching_.contains(recovery)) recovery->retry_unreachable();
}

// ----------------------------------------------------------- PageRecovery --

PageRecovery::PageRecovery(ErrorPages& pages, WebKitWebView* view)
    : pages_(pages), view_(GObjectPtr<WebKitWebView>::add_ref(view)) {
    pages_.watching_.insert(this);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_ended), this);
}

PageRecovery::~PageRecovery() {
    // Both timers and the signal handlers carry a raw pointer to this object, so all of them must
    // be gone before its memory is.
    cancel_retry();
    cancel_load_timeout();
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    pages_.watching_.erase(this);
}

void PageRecovery::cancel_retry() {
    if (retry_source_) g_source_remove(retry_source_);
    retry_source_ = 0;
}

void PageRecovery::cancel_load_timeout() {
    if (load_timeout_source_) g_source_remove(load_timeout_source_);
    load_timeout_source_ = 0;
}

gboolean PageRecovery::on_load_timed_out(gpointer data) {
    auto& recovery = *static_cast<PageRecovery*>(data);
    // Returning G_SOURCE_REMOVE ends this source. The id is cleared first so that a later cancel
    // does not name a source that is gone.
    recovery.load_timeout_source_ = 0;
    const char* uri = webkit_web_view_get_uri(recovery.view_.get());
    recovery.timed_out_address_ = uri ? uri : "";
    // Ends in "load-failed" (cancelled), which shows the page.
    webkit_web_view_stop_loading(recovery.view_.get());
    return G_SOURCE_REMOVE;
}

void PageRecovery::retry_unreachable() {
    if (showing_ != Showing::unreachable) return;
    // When the network's return triggers the retry, the timer is still pending and would load the
    // address a second time. showing_ stays unreachable during the attempt, which lets show()
    // count another failure as one in a row.
    cancel_retry();
    webkit_web_view_load_uri(view_.get(), failed_address_.c_str());
}

gboolean PageRecovery::on_retry_due(gpointer data) {
    auto& recovery = *static_cast<PageRecovery*>(data);
    recovery.retry_source_ = 0;
    recovery.retry_unreachable();
    return G_SOURCE_REMOVE;
}

void PageRecovery::show(PageTrouble trouble, const std::string& address, const std::string& detail) {
    cancel_retry();
    cancel_load_timeout();
    ErrorPage page{.trouble = trouble, .product_name = pages_.product_name_, .address = address, .detail = detail};
    if (trouble == PageTrouble::page_crashed) {
        showing_ = Showing::crashed;
    } else {
        // Compares with the previous state, so it must run before showing_ and failed_address_ are
        // overwritten. If address A fails twice the count goes 1, 2; a failure of B then starts at
        // 1 again, as does the first failure after a crash page.
        failures_ = showing_ == Showing::unreachable && address == failed_address_ ? failures_ + 1 : 1;
        showing_ = Showing::unreachable;
        page.retry_in = retry_delay(failures_);
        retry_source_ = g_timeout_add_seconds(static_cast<guint>(page.retry_in->count()), on_retry_due, this);
    }
    failed_address_ = address;
    // Must be set before the load below: otherwise the commit of our own page would pass for a
    // real one, cancel the retry just armed and reset the counters.
    loading_own_page_ = true;
    // Shown in place of the address; "Try again" loads the address.
    const std::optional<std::string> base = error_page_base(address);
    webkit_web_view_load_alternate_html(view_.get(), error_page_html(page).c_str(), address.c_str(),
                                        base ? base->c_str() : nullptr);
}

gboolean PageRecovery::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto& recovery = *static_cast<PageRecovery*>(data);
    recovery.cancel_load_timeout();
    // A load stopped by our timer reports the same "cancelled" error as one the user gave up; only
    // the stored address tells them apart. Taking it out with exchange keeps the next ordinary
    // cancellation from being shown as a timeout.
    if (!recovery.timed_out_address_.empty() &&
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        const std::string address = std::exchange(recovery.timed_out_address_, {});
        recovery.show(PageTrouble::timed_out, address, "");
        return TRUE;
    }
    if (!is_unreachable_failure(error)) {
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
            recovery.loading_own_page_ = false;  // our page may have been the load given up
        // FALSE leaves the failure to WebKit's default handling, while TRUE elsewhere in these
        // handlers keeps WebKit from putting its own error page over ours.
        return FALSE;
    }
    const PageTrouble trouble = trouble_of(error, recovery.pages_.network_available());
    recovery.show(trouble, uri ? uri : "", error->message ? error->message : "");
    return TRUE;
}

// show() treats a refused certificate like an unreachable page, so it too is retried by the timer
// and when the network returns.
gboolean PageRecovery::on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                     gpointer data) {
    // Shown, never let through: the certificate is not allowed here.
    static_cast<PageRecovery*>(data)->show(PageTrouble::certificate_refused, uri ? uri : "", "");
    return TRUE;
}

void PageRecovery::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& recovery = *static_cast<PageRecovery*>(data);
    // The timer runs from the start of a load to its commit. Redirects do not restart it, so a
    // chain of them shares one time limit. Our own page gets no timer.
    if (event == WEBKIT_LOAD_STARTED && !recovery.loading_own_page_) {
        recovery.cancel_load_timeout();
        recovery.timed_out_address_.clear();
        recovery.load_timeout_source_ = g_timeout_add_seconds(
            static_cast<guint>(recovery.pages_.load_timeout_.count()), on_load_timed_out, &recovery);
        return;
    }
    if (event != WEBKIT_LOAD_COMMITTED) return;
    // The server answered.
    recovery.cancel_load_timeout();
    recovery.timed_out_address_.clear();
    // Our page arriving is not a recovery: the state, the counters and the pending retry stay as
    // show() left them.
    if (recovery.loading_own_page_) {
        recovery.loading_own_page_ = false;
        return;
    }
    // A page of the application (or any other) came up.
    recovery.cancel_retry();
    recovery.showing_ = Showing::page;
    recovery.failures_ = 0;
    recovery.crashes_ = 0;
}

void PageRecovery::on_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto& recovery = *static_cast<PageRecovery*>(data);
    recovery.cancel_load_timeout();
    // A process ended through the API was ended on purpose, so it neither counts as a crash nor
    // brings up a page.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    // Counted before comparing: with a limit of 3, crashes 1 to 3 show the crash page and the
    // fourth only cancels any retry. A commit of a page other than ours sets the count back to 0.
    if (++recovery.crashes_ > crashes_before_giving_up) {
        recovery.cancel_retry();
        return;
    }
    const char* uri = webkit_web_view_get_uri(view);
    std::string address = uri ? uri : recovery.failed_address_;
    recovery.show(PageTrouble::page_crashed, address, "");
}

}  // namespace kavro::platform::gtk
