// What the core provides to the platform: the platform calls it.
//
// Threads: the platform calls every member on the event-loop thread.
#pragma once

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
    // returns true when the close is held back (the window stays open).
    virtual void on_window_created(const std::string& label) = 0;
    virtual void on_window_event(const std::string& label, const WindowEvent& event) = 0;
    virtual bool on_close_requested(const std::string& label) = 0;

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
