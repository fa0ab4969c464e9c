// Web views: the custom-scheme requests they deliver, the documents they
// commit, and scripts evaluated in their pages. A web view has the label of
// its window (windows.h).
//
// Threads: the evaluations may be called from any thread; each other member
// says where it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/windows.h"
#include "support/result.h"

namespace kavro::platform {

using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;

// The message-passing transport: the page scripts' `window.ipc.postMessage`
// hands its text to the platform by dispatching a DOM event of this name on
// the window, with the text as the event's detail. The platform's handler
// listens out of the page's reach, in the main frame only, and tells the
// host which document posted.
inline constexpr std::string_view kIpcMessageEvent = "__BRIDGE_IPC_MESSAGE__";

// Each document committed in a webview's main frame gets a new id, unique
// for the whole process (so also across windows that reuse a label); 0
// stands for none yet.
using DocumentId = uint64_t;

// One request of a custom URI scheme ("ipc" or "bridge"), as the webview
// delivered it. `body` holds raw bytes.
struct SchemeRequest {
    std::string method;
    std::string uri;
    Headers headers;
    std::string body;
    DocumentId document = 0;  // "ipc": the webview's document when the request arrived
};

struct SchemeResponse {
    int status = 200;
    std::string content_type;  // empty: none
    Headers headers;           // besides Content-Type
    std::string body;          // raw bytes
};

// Completes one scheme request. May be called from any thread, exactly once;
// the platform carries the response over to the event-loop thread.
using SchemeResponder = std::function<void(SchemeResponse)>;

class Webviews {
public:
    virtual ~Webviews() = default;

    // Evaluates `script` in the page of the webview with that label; does
    // nothing when the webview is gone. Any thread.
    virtual void evaluate_script(const std::string& webview_label, std::string script) = 0;
    // Evaluates `script` only if `document` is still the webview's document
    // when the evaluation would run: answers, channel messages and event
    // deliveries of a document that was replaced are dropped. Any thread.
    virtual void evaluate_in_document(const std::string& webview_label, DocumentId document,
                                      std::string script) = 0;

    // Loads `url` in the main frame of the window's webview, as a navigation
    // of the page would (links into the application). Event-loop thread;
    // fails with "window not found".
    virtual Result<> load_url(const std::string& label, const std::string& url) = 0;

    // The web view's place in its window's client area (below a menu bar)
    // and its size, physical pixels. Event-loop thread; "window not found".
    virtual Result<PixelRect> webview_bounds(const std::string& label) const = 0;
    // Opens the web view's developer tools, or closes them when open.
    // Event-loop thread; "window not found".
    virtual Result<> toggle_devtools(const std::string& label) = 0;
    // The page's zoom factor (1 is 100 %). Event-loop thread; "window not found".
    virtual Result<> set_webview_zoom(const std::string& label, double zoom) = 0;
    // Shows or hides the web view in its window; a hidden page is told it
    // is hidden (`document.visibilityState`). Event-loop thread; "window not
    // found".
    virtual Result<> set_webview_visible(const std::string& label, bool visible) = 0;
    // What shows where the page draws no background of its own; none:
    // opaque white. Event-loop thread; "window not found".
    virtual Result<> set_webview_background(const std::string& label, std::optional<Color> color) = 0;
    // Removes what the web views keep of every site (cookies, storage,
    // caches, service workers): they all share one store. `done` runs on the
    // event loop once it is gone, or with the engine's failure. Event-loop
    // thread.
    virtual void clear_browsing_data(std::function<void(Result<>)> done) = 0;
    // Shows the desktop's print dialog for the page, once the current event
    // is handled, and calls `done` when it closed: true when the page went
    // to the printer. Event-loop thread; "window not found" (then `done` is
    // never called).
    virtual Result<> print_page(const std::string& label, std::function<void(bool printed)> done) = 0;
};

}  // namespace kavro::platform
