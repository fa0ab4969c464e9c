// The native end of the message-passing transport, out of the page's reach.
//
// The message handler is registered in a script world of its own, which only
// the shell's scripts enter: no page script, and no script of a frame inside
// the page, can call it. A script in that world, injected into the main
// frame's documents only, forwards the texts the page scripts hand over
// (kIpcMessageEvent) together with the origin of the document it runs in,
// as the engine knows it, and the id the shell gave that document when it
// was committed. So a posted message is credited to the document that
// posted it: not to a frame inside it, not to a document the webview is
// navigating to, and not to the opener of a popup, whose scripts and
// handler the engine gives the popup's pages.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/webviews.h"

namespace kavro::platform::gtk {

// Registers the "ipc" handler and its forwarding script on a webview's
// content manager; connect "script-message-received::ipc" to receive.
void install_ipc_message_handler(WebKitUserContentManager* content);
void uninstall_ipc_message_handler(WebKitUserContentManager* content);

// Tells the forwarding script of the view's committed document its id.
void tell_document(WebKitWebView* view, DocumentId document);

struct PostedMessage {
    std::string text;
    std::string origin;
    DocumentId document = 0;  // the shell's id of the document that posted
};

// What the forwarding script posted, or nothing for any other value.
std::optional<PostedMessage> read_posted_message(WebKitJavascriptResult* result);

}  // namespace kavro::platform::gtk
