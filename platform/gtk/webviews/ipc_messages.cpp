#include "platform/gtk/webviews/ipc_messages.h"

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

namespace kavro::platform::gtk {
namespace {

constexpr const char* kWorld = "kavro-bridge";
constexpr const char* kHandler = "ipc";

// Runs in the shell's world, where the page cannot replace `location` or
// the handler. The page's own listeners on the window see the event too;
// the text is the page's own. One string, the origin first: an origin never
// holds a line break, and a string costs the engine less to carry over than
// an object.
std::string forwarding_script() {
    return R"js((function () {
  var handler = window.webkit.messageHandlers.ipc;
  window.addEventListener()js" +
           std::string("'") + std::string(kIpcMessageEvent) + "'" + R"js(, function (event) {
    var text = event.detail;
    if (typeof text === 'string') {
      handler.postMessage(location.origin + '\n' + text);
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

std::optional<PostedMessage> read_posted_message(WebKitJavascriptResult* result) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!value || !jsc_value_is_string(value)) return std::nullopt;
    GText posted(jsc_value_to_string(value));
    std::string_view all = posted ? posted.get() : "";
    const size_t end_of_origin = all.find('\n');
    if (end_of_origin == std::string_view::npos) return std::nullopt;
    return PostedMessage{std::string(all.substr(end_of_origin + 1)), std::string(all.substr(0, end_of_origin))};
}

}  // namespace kavro::platform::gtk
