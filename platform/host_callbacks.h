// What the core provides to the platform: the platform calls it.
//
// Threads: the platform calls every member on the event-loop thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/webviews.h"
#include "platform/windows.h"

namespace kavro::platform {

class PlatformHost {
public:
    virtual ~PlatformHost() = default;

    // Scripts to run, in order, at the start of every document of the main
    // frame of the webview about to be created.
    virtual std::vector<std::string> init_scripts(const std::string& window_label,
                                                  const std::string& webview_label) = 0;

    // A request of the "ipc" scheme from the webview with that label.
    virtual void on_ipc_request(const std::string& webview_label, SchemeRequest request,
                                SchemeResponder respond) = 0;

    // A text posted to the "ipc" message handler by the document `document`
    // of the webview's main frame, whose origin (as the engine serialises
    // it, like an "Origin" header) is `origin`. Only the main frame's
    // document can post; frames inside it cannot reach the handler.
    virtual void on_ipc_message(const std::string& webview_label, DocumentId document,
                                std::string text, std::string origin) = 0;

    // A new document was committed in the webview's main frame: whatever
    // belonged to its earlier documents is stale.
    virtual void on_document_committed(const std::string& webview_label, DocumentId document) = 0;

    // A request for one of the shell's own documents ("bridge" scheme).
    virtual SchemeResponse on_document_request(const SchemeRequest& request) = 0;

    // Window lifecycle and changes. `on_window_created` runs once the window
    // and its webview exist but before the window is first shown, so that
    // its geometry can be set without the window jumping. `on_close_requested`
    // returns true when the close is held back (the window stays open);
    // otherwise the page is asked next (confirm_leaving_page) before the
    // window goes.
    virtual void on_window_created(const std::string& label) = 0;
    virtual void on_window_event(const std::string& label, const WindowEvent& event) = 0;
    virtual bool on_close_requested(const std::string& label) = 0;

    // New windows that pages ask for.
    // A page asked for a new window (`window.open`, a link with target
    // "_blank"). The answer is the label of a popup to open for the request
    // (a window related to its opener, which the engine then fills) or none:
    // the host took care of it itself (a window of the application, the
    // system browser) or refused it. Called again, with `unrelated` set, for
    // a request whose popup turned out to be out of its opener's reach
    // (`noopener`); that popup is dropped.
    virtual std::optional<std::string> on_new_window_requested(const NewWindowRequest& request) {
        (void)request;
        return std::nullopt;
    }
    // Where the popup `label` goes, from where its page asked for it; called
    // once, before the popup is created (`on_window_created`) and shown.
    virtual PopupPlacement place_popup(const std::string& label, const PopupFrame& requested) {
        (void)label;
        return {.inner_size = requested.inner_size};
    }
    // The title or the address of the page in a window changed (a new page,
    // a new title, a navigation within the page).
    virtual void on_page_changed(const std::string& label, const std::string& title, const std::string& url) {
        (void)label, (void)title, (void)url;
    }

    // Unsaved work.
    // The page in the window asks whether the user really wants to leave it
    // (its "beforeunload" handler asked, as a window closes or the
    // application quits). `answer(true)` lets the window go; `answer(false)`
    // keeps it. `answer` runs once, on the event-loop thread.
    virtual void confirm_leaving_page(const std::string& label, std::function<void(bool leave)> answer) {
        (void)label;
        answer(true);
    }

    // Links into the application.
    // The desktop asks the application to open `links` (the link texts as
    // the desktop passed them, in order), on behalf of the launch whose
    // startup-notification id is `startup_id` (may be empty). Event-loop
    // thread, only after `run`'s `on_ready` has run: links that come
    // earlier wait until then.
    virtual void on_open_links(const std::vector<std::string>& links, const std::string& startup_id) {
        (void)links, (void)startup_id;
    }
};

}  // namespace kavro::platform
