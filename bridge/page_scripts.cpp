/*
 * Builds the list of JavaScript texts for a web view out of script sources linked into the
 * executable. The constructor renders what does not depend on the web view once and keeps it in
 * two lists, split at the point where the metadata script belongs. for_webview then renders only
 * that script, joins the pieces and, where asked, swaps in the second form of the shell-open
 * script. Values reach the scripts through render_template, and those that are data first pass
 * through js_string_literal, which supplies their quotes.
 */
#include "bridge/page_scripts.h"

#include "bridge/bridge.h"
#include "support/json.h"

// The page scripts, linked in from bridge/scripts/ (see bridge/CMakeLists.txt).
#define KAVRO_EMBEDDED_SCRIPT(symbol) extern "C" const char symbol[], symbol##_end[];
// Each line declares two symbols, the first byte of a script and the position just past its last.
// C linkage keeps the names unmangled, so they must match the linked-in symbols exactly.
KAVRO_EMBEDDED_SCRIPT(kavro_script_webview_ipc)
KAVRO_EMBEDDED_SCRIPT(kavro_script_flag)
KAVRO_EMBEDDED_SCRIPT(kavro_script_invoke_init)
KAVRO_EMBEDDED_SCRIPT(kavro_script_payload_encoder)
KAVRO_EMBEDDED_SCRIPT(kavro_script_metadata)
KAVRO_EMBEDDED_SCRIPT(kavro_script_core_pattern)
KAVRO_EMBEDDED_SCRIPT(kavro_script_core_router)
KAVRO_EMBEDDED_SCRIPT(kavro_script_core_core)
KAVRO_EMBEDDED_SCRIPT(kavro_script_core_listeners)
KAVRO_EMBEDDED_SCRIPT(kavro_script_services_shell_open)
KAVRO_EMBEDDED_SCRIPT(kavro_script_services_dialog)
KAVRO_EMBEDDED_SCRIPT(kavro_script_services_path)
KAVRO_EMBEDDED_SCRIPT(kavro_script_services_event)
KAVRO_EMBEDDED_SCRIPT(kavro_script_services_window)
KAVRO_EMBEDDED_SCRIPT(kavro_script_services_webview)
KAVRO_EMBEDDED_SCRIPT(kavro_script_api_core)
KAVRO_EMBEDDED_SCRIPT(kavro_script_api_dialog)
KAVRO_EMBEDDED_SCRIPT(kavro_script_api_fs)
KAVRO_EMBEDDED_SCRIPT(kavro_script_api_shell)
KAVRO_EMBEDDED_SCRIPT(kavro_script_api_window_state)
#undef KAVRO_EMBEDDED_SCRIPT

namespace kavro::bridge {
namespace {

// The arrays have no known bound, so the length is the distance between the two symbols and no
// terminating zero is relied on. `symbol` must be the bare name, because "_end" is pasted onto it.
#define KAVRO_SCRIPT(symbol) std::string_view(symbol, static_cast<size_t>(symbol##_end - symbol))

// A name ends at the first "__" after the prefix, so it may hold single underscores, as "os_name"
// does, but not two in a row.
constexpr std::string_view kTemplatePrefix = "__TEMPLATE_";
constexpr std::string_view kTemplateSuffix = "__";

// The function scope keeps the script's own declarations out of the global scope. The closing part
// lands on the script's last line, so a script ending in a "//" comment must end with a newline.
std::string wrapped(std::string_view script) {
    std::string out = "(function () { ";
    out += script;
    out += " })();";
    return out;
}

// The core bundle: one function scope holding the pattern, the router, the
// call function with its callback table, and event delivery.
std::string core_bundle(const PageScriptOptions& options) {
    const std::string os = js_string_literal(options.os_name);
    std::string out = "(function () {\n";
    // Placed ahead of the bundle's other code, so all of that already runs with the prototype
    // frozen.
    if (options.freeze_prototype) out += "Object.freeze(Object.prototype);\n";
    out += KAVRO_SCRIPT(kavro_script_core_pattern);
    // The newline between two pieces keeps a "//" comment at the end of one from swallowing the
    // start of the next.
    out += "\n";
    out += KAVRO_SCRIPT(kavro_script_core_router);
    out += "\n";
    out += render_template(KAVRO_SCRIPT(kavro_script_core_core),
                           {{"os_name", os},
                            {"protocol_scheme",
                             js_string_literal(options.secure_scheme ? "https" : "http")}});
    out += "\n";
    out += KAVRO_SCRIPT(kavro_script_core_listeners);
    out += "\n})();\n";
    return out;
}

}  // namespace

std::string js_string_literal(std::string_view text) {
    // Bytes that are not valid UTF-8 become U+FFFD instead of making dump throw. Non-ASCII text is
    // left raw, which is why the loop below has to look for the line separators as three-byte
    // sequences.
    const std::string json =
        Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string out;
    out.reserve(json.size());
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        // In JavaScript "\/" is just "/", so the string keeps its value while an HTML parser no
        // longer sees an end tag: </b> comes out as <\/b>. The extra increment skips the slash
        // already written.
        if (c == '<' && i + 1 < json.size() && json[i + 1] == '/') {
            out += "<\\/";
            ++i;
        } else if (json.compare(i, 3, "\xE2\x80\xA8") == 0) {
            out += "\\u2028";
            i += 2;
        } else if (json.compare(i, 3, "\xE2\x80\xA9") == 0) {
            out += "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string render_template(std::string_view text,
                            const std::vector<std::pair<std::string_view, std::string>>& values) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find(kTemplatePrefix, pos);
        if (start == std::string_view::npos) break;
        const size_t name_start = start + kTemplatePrefix.size();
        const size_t end = text.find(kTemplateSuffix, name_start);
        if (end == std::string_view::npos) break;
        const std::string_view name = text.substr(name_start, end - name_start);
        out += text.substr(pos, start - pos);
        const std::string* value = nullptr;
        // The search does not stop at a match, so with a repeated key the last value wins.
        for (const auto& [key, replacement] : values) {
            if (key == name) value = &replacement;
        }
        if (value) {
            out += *value;
        } else {
            out += text.substr(start, end + kTemplateSuffix.size() - start);
        }
        // Continues behind the closing "__" in `text`, never in the output. With x = 1,
        // "a__TEMPLATE_x__b" has its prefix at 1, its name at 12 and its suffix at 13, so pos
        // becomes 15 and the tail adds "b".
        pos = end + kTemplateSuffix.size();
    }
    // Also copies a prefix that has no closing "__" unchanged, since the loop breaks there without
    // moving pos.
    out += text.substr(pos);
    return out;
}

PageScripts::PageScripts(PageScriptOptions options) {
    const std::string os = js_string_literal(options.os_name);

    before_metadata_.push_back(render_template(KAVRO_SCRIPT(kavro_script_webview_ipc),
                                               {{"ipc_message_event", js_string_literal(platform::kIpcMessageEvent)}}));
    before_metadata_.emplace_back(KAVRO_SCRIPT(kavro_script_flag));
    // The encoder is inserted as source code, without quotes, while the other three values become
    // string literals.
    before_metadata_.push_back(render_template(
        KAVRO_SCRIPT(kavro_script_invoke_init),
        {{"process_ipc_message_fn", std::string(KAVRO_SCRIPT(kavro_script_payload_encoder))},
         {"os_name", os},
         {"fetch_channel_data_command", js_string_literal(kChannelFetchKey)},
         {"invoke_key", js_string_literal(options.invoke_key)}}));

    after_metadata_.push_back(core_bundle(options));

    // Service scripts, in service registration order: shell-open, dialog,
    // then the built-in path, event, window and webview services.
    auto shell_open = [](bool opens_links) {
        return wrapped(render_template(KAVRO_SCRIPT(kavro_script_services_shell_open),
                                       {{"opens_links", opens_links ? "true" : "false"}}));
    };
    // Taken before the push, so it is the position the script is about to get: 1, right behind the
    // core bundle. Inserting anything ahead of it later would make the index wrong.
    shell_open_index_ = after_metadata_.size();
    shell_open_opening_links_ = shell_open(true);
    after_metadata_.push_back(shell_open(false));
    // The array order is the order in which the scripts run.
    const std::string service_scripts[] = {
        std::string(KAVRO_SCRIPT(kavro_script_services_dialog)),
        std::string(KAVRO_SCRIPT(kavro_script_services_path)),
        std::string(KAVRO_SCRIPT(kavro_script_services_event)),
        render_template(KAVRO_SCRIPT(kavro_script_services_window), {{"os_name", os}}),
        std::string(KAVRO_SCRIPT(kavro_script_services_webview)),
    };
    for (const std::string& script : service_scripts) after_metadata_.push_back(wrapped(script));

    // These are added as linked, without a function scope or template values, and at the end,
    // which leaves shell_open_index_ valid.
    if (options.global_page_api) {
        after_metadata_.emplace_back(KAVRO_SCRIPT(kavro_script_api_core));
        after_metadata_.emplace_back(KAVRO_SCRIPT(kavro_script_api_dialog));
        after_metadata_.emplace_back(KAVRO_SCRIPT(kavro_script_api_fs));
        after_metadata_.emplace_back(KAVRO_SCRIPT(kavro_script_api_shell));
        after_metadata_.emplace_back(KAVRO_SCRIPT(kavro_script_api_window_state));
    }
}

std::vector<std::string> PageScripts::for_webview(const std::string& window_label,
                                                  const std::string& webview_label, bool opens_links) const {
    std::vector<std::string> scripts;
    scripts.reserve(before_metadata_.size() + 1 + after_metadata_.size());
    scripts.insert(scripts.end(), before_metadata_.begin(), before_metadata_.end());
    scripts.push_back(render_template(KAVRO_SCRIPT(kavro_script_metadata),
                                      {{"window_label", js_string_literal(window_label)},
                                       {"webview_label", js_string_literal(webview_label)}}));
    // Three scripts and the metadata come first, so this is 4 and the shell-open script sits at 4
    // + 1 = 5.
    const size_t first_after = scripts.size();
    scripts.insert(scripts.end(), after_metadata_.begin(), after_metadata_.end());
    // Replaces the entry in this call's copy only; the stored list keeps the other form for the
    // next web view.
    if (opens_links) scripts[first_after + shell_open_index_] = shell_open_opening_links_;
    return scripts;
}

}  // namespace kavro::bridge
