#include "platform/gtk/gtk_platform_internal.h"

namespace kavro::platform::gtk {

// Unsaved work. A window the user closes (the window manager, File › Close
// Window, Window › Close Window, the pages' own close of a window), and
// every window at the user's Quit, first asks its page: the engine runs the
// page's "beforeunload" handlers (webkit_web_view_try_close), and when one
// asks, the engine's "script-dialog" of type before-unload-confirm has the
// host ask the user (PlatformHost::confirm_leaving_page). The page that
// lets go answers with the view's "close"; the user's Stay keeps the window
// (and, for Quit, the application). The host's hold of a close request
// (a page that subscribed to it) comes first; SIGTERM, SIGINT and SIGHUP
// end the loop without asking (request_exit).
//
// A page that does not answer does not keep its window for good: a web
// process that the engine finds unresponsive is not asked, and a second
// request while a page has not answered (and no box is up) lets the window
// go.

void GtkPlatform::ask_page_to_leave(NativeWindow& window, std::function<void(bool leave)> done) {
    LeaveQuestion& leaving = window.leaving;
    if (leaving.asking) {
        if (done) leaving.waiting.push_back(std::move(done));
        if (!leaving.box_shown) answer_leave_question(window, true);
        return;
    }
    if (!webkit_web_view_get_is_web_process_responsive(window.view.get())) {
        if (done) done(true);
        return;
    }
    leaving.asking = true;
    if (done) leaving.waiting.push_back(std::move(done));
    // The engine answers through "close", at once when there is no page to
    // ask (its process is gone).
    webkit_web_view_try_close(window.view.get());
}

void GtkPlatform::answer_leave_question(NativeWindow& window, bool leave) {
    LeaveQuestion& leaving = window.leaving;
    if (!leaving.asking) return;
    auto waiting = std::move(leaving.waiting);
    leaving = {};
    for (auto& done : waiting) done(leave);
}

void GtkPlatform::destroy_soon(NativeWindow& window) {
    // On a later turn: not within the engine's signal, nor within the
    // window's own delete-event.
    post_task([weak = std::weak_ptr<Liveness>(liveness_), label = window.label, record = &window] {
        auto alive = weak.lock();
        GtkPlatform* platform = alive ? alive->platform : nullptr;
        if (!platform || platform->find(label) != record) return;
        gtk_widget_destroy(GTK_WIDGET(record->window.get()));
    });
}

gboolean GtkPlatform::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    GtkPlatform& platform = *window.owner;
    PlatformHost* host = platform.host_;
    if (!host) return FALSE;
    if (host->on_close_requested(window.label)) return TRUE;  // held: a page will decide
    platform.ask_page_to_leave(window, [&platform, label = window.label, record = &window](bool leave) {
        if (leave && platform.find(label) == record) platform.destroy_soon(*record);
    });
    return TRUE;
}

// The page let go: its window goes if the shell asked, and a popup also
// when its page closed it (window.close()). Other windows stay when their
// page calls window.close(): the user opened them.
void GtkPlatform::on_view_close(WebKitWebView*, gpointer data) {
    auto& window = *static_cast<NativeWindow*>(data);
    GtkPlatform& platform = *window.owner;
    if (window.leaving.asking) {
        platform.answer_leave_question(window, true);
        return;
    }
    if (window.popup) platform.destroy_soon(window);
}

gboolean GtkPlatform::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
    auto& window = *static_cast<NativeWindow*>(data);
    GtkPlatform& platform = *window.owner;
    if (!platform.host_) return FALSE;
    if (window.leaving.asking) window.leaving.box_shown = true;
    // The engine waits for the answer; the dialog is kept until it is given.
    webkit_script_dialog_ref(dialog);
    platform.host_->confirm_leaving_page(
        window.label, [weak = std::weak_ptr<Liveness>(platform.liveness_), label = window.label, record = &window,
                       dialog](bool leave) {
            webkit_script_dialog_confirm_set_confirmed(dialog, leave);
            webkit_script_dialog_close(dialog);
            webkit_script_dialog_unref(dialog);
            auto alive = weak.lock();
            GtkPlatform* platform = alive ? alive->platform : nullptr;
            if (!platform || platform->find(label) != record) return;
            // Leave: the waiting close or Quit goes on now; the engine's
            // "close" that follows finds nothing more to do.
            platform->answer_leave_question(*record, leave);
        });
    return TRUE;
}

// ------------------------------------------------------------------ quit --

void GtkPlatform::request_quit() {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    if (quitting_) {
        // Asked again: a page that has not answered does not keep the
        // application (a page whose box is up still decides).
        NativeWindow* window = find(quitting_->asking);
        if (window && window->leaving.asking) ask_page_to_leave(*window, nullptr);
        return;
    }
    quitting_ = Quitting{.labels = window_labels(), .serial = ++quit_serial_};
    quit_next();
}

void GtkPlatform::quit_next() {
    while (quitting_ && !quitting_->labels.empty()) {
        const std::string label = quitting_->labels.front();
        quitting_->labels.erase(quitting_->labels.begin());
        NativeWindow* window = find(label);
        if (!window) continue;
        quitting_->asking = label;
        const unsigned serial = quitting_->serial;
        ask_page_to_leave(*window, [this, weak = std::weak_ptr<Liveness>(liveness_), serial](bool leave) {
            auto alive = weak.lock();
            if (!alive || !alive->platform || !quitting_ || quitting_->serial != serial) return;
            if (!leave) {
                quitting_.reset();  // Stay: the application stays
                return;
            }
            // On a later turn: the answer may come within the engine's signal.
            post_task([this, weak, serial] {
                auto alive = weak.lock();
                if (alive && alive->platform && quitting_ && quitting_->serial == serial) quit_next();
            });
        });
        return;
    }
    if (!quitting_) return;
    quitting_.reset();
    request_exit(0);
}

}  // namespace kavro::platform::gtk
