/*
 * Passes text from a web page to the host. A script injected into the page listens for a window
 * event and posts the event's text, with the page's origin, to a script message handler; the
 * handler's result is then unpacked into a PostedMessage. Script and handler must share one named
 * script world, since a handler is visible only in the world it was registered in.
 */
#include "platform/gtk/ipc_messages.h"

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

namespace kavro::platform::gtk {
namespace {

constexpr const char* kWorld = "kavro-bridge";
// The injected script spells this name out as messageHandlers.ipc, so both must change together.
constexpr const char* kHandler = "ipc";

// Runs in the shell's world, where the page cannot replace `location` or
// the handler. The page's own listeners on the window see the event too;
// the text is the page's own.
std::string forwarding_script() {
    // The event name lands inside a single-quoted literal, so it must hold no quote or backslash.
    // A detail that is not a string, such as {a: 1}, is dropped.
    return R"js((function () {
  var handler = window.webkit.messageHandlers.ipc;
  window.addEventListener()js" +
           std::string("'") + std::string(kIpcMessageEvent) + "'" + R"js(, function (event) {
    if (typeof event.detail === 'string') {
      handler.postMessage({ text: event.detail, origin: location.origin });
    }
  }, true);
})();)js";
}

// A missing or non-string property gives nullopt, while an empty string counts as a value.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
    GText text(jsc_value_to_string(value.get()));
    return std::string(text ? text.get() : "");
}

}  // namespace

void install_ipc_message_handler(WebKitUserContentManager* content) {
    webkit_user_content_manager_register_script_message_handler_in_world(content, kHandler, kWorld);
    const std::string source = forwarding_script();
    // Injected at document start, so the listener exists before the page's own scripts run; events
    // in subframes are not forwarded.
    WebKitUserScript* script = webkit_user_script_new_for_world(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The manager holds its own reference, so ours is released.
    webkit_user_script_unref(script);
}

void uninstall_ipc_message_handler(WebKitUserContentManager* content) {
    webkit_user_content_manager_unregister_script_message_handler_in_world(content, kHandler, kWorld);
}

// The JSCValue belongs to `result` and is not released here; the strings are copies that outlive
// it.
std::optional<PostedMessage> read_posted_message(WebKitJavascriptResult* result) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!value || !jsc_value_is_object(value)) return std::nullopt;
    auto text = string_property(value, "text");
    auto origin = string_property(value, "origin");
    if (!text || !origin) return std::nullopt;
    return PostedMessage{std::move(*text), std::move(*origin)};
}

}  // namespace kavro::platform::gtk
