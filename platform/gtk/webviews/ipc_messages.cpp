#include "platform/gtk/webviews/ipc_messages.h"

#include <cstdint>

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

namespace kavro::platform::gtk {
namespace {

constexpr const char* kWorld = "kavro-bridge";
constexpr const char* kHandler = "ipc";

// How many texts a document may post before the shell has told it which
// document it is (a few milliseconds after its commit); the rest are
// dropped.
constexpr int kTextsBeforeCommit = 1000;

// Runs in the shell's world, where the page cannot replace `location`, the
// handler or the document id. The page's own listeners on the window see
// the event too; the text is the page's own. One string: the document id
// and the origin first (neither ever holds a line break); a string costs
// the engine less to carry over than an object.
//
// The document id is the shell's, told to this world once the document is
// committed (tell_document): the engine runs a popup's pages with its
// opener's scripts and message handler, so the handler alone does not say
// which web view's page posted. Texts posted before wait for it.
std::string forwarding_script() {
    return R"js((function () {
  var handler = window.webkit.messageHandlers.ipc;
  var documentId = null;
  var waiting = [];
  var send = function (origin, text) {
    handler.postMessage(documentId + '\n' + origin + '\n' + text);
  };
  window.__kavroDocument = function (id) {
    if (documentId !== null) return;
    documentId = String(id);
    var held = waiting;
    waiting = [];
    held.forEach(function (posted) { send(posted[0], posted[1]); });
  };
  if (window.__kavroDocumentId !== undefined) window.__kavroDocument(window.__kavroDocumentId);
  window.addEventListener()js" +
           std::string("'") + std::string(kIpcMessageEvent) + "'" + R"js(, function (event) {
    var text = event.detail;
    if (typeof text !== 'string') return;
    if (documentId !== null) {
      send(location.origin, text);
    } else if (waiting.length < )js" +
           std::to_string(kTextsBeforeCommit) + R"js() {
      waiting.push([location.origin, text]);
    }
  }, true);
})();)js";
}

}  // namespace

void install_ipc_message_handler(WebKitUserContentManager* content) {
    webkit_user_content_manager_register_script_message_handler_in_world(content, kHandler, kWorld);
    const std::string source = forwarding_script();
    WebKitUserScript* script = webkit_user_script_new_for_world(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

void uninstall_ipc_message_handler(WebKitUserContentManager* content) {
    webkit_user_content_manager_unregister_script_message_handler_in_world(content, kHandler, kWorld);
}

void tell_document(WebKitWebView* view, DocumentId document) {
    const std::string id = std::to_string(document);
    const std::string script =
        "window.__kavroDocumentId = " + id + "; if (window.__kavroDocument) window.__kavroDocument(" + id + ");";
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), kWorld, nullptr,
                                        nullptr, nullptr, nullptr);
}

std::optional<PostedMessage> read_posted_message(WebKitJavascriptResult* result) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!value || !jsc_value_is_string(value)) return std::nullopt;
    GText posted(jsc_value_to_string(value));
    std::string_view all = posted ? posted.get() : "";
    const size_t end_of_id = all.find('\n');
    if (end_of_id == std::string_view::npos) return std::nullopt;
    const size_t end_of_origin = all.find('\n', end_of_id + 1);
    if (end_of_origin == std::string_view::npos) return std::nullopt;
    DocumentId document = 0;
    for (char c : all.substr(0, end_of_id)) {
        if (c < '0' || c > '9' || document > (UINT64_MAX - 9) / 10) return std::nullopt;
        document = document * 10 + static_cast<DocumentId>(c - '0');
    }
    if (document == 0) return std::nullopt;
    return PostedMessage{std::string(all.substr(end_of_origin + 1)),
                         std::string(all.substr(end_of_id + 1, end_of_origin - end_of_id - 1)), document};
}

}  // namespace kavro::platform::gtk
