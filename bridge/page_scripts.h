// The scripts injected at the start of every document of every webview, in
// the main frame only, in this order: the webview layer's `window.ipc`, flag,
// invoke-init, metadata, core bundle, service scripts, global page API.
// (Scripts of one webview's own, such as zoom shortcuts, follow; no window of
// this application has any.)
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavro::bridge {

struct PageScriptOptions {
    std::string invoke_key;
    std::string os_name;            // "linux", "macos", "windows", "android"
    bool global_page_api = true;
    bool freeze_prototype = false;  // "Object.freeze(Object.prototype)" first in the core bundle
    bool secure_scheme = false;     // convertFileSrc on "windows"/"android": https instead of http
};

class PageScripts {
public:
    // Renders the per-launch scripts once (the invoke-init template).
    explicit PageScripts(PageScriptOptions options);

    // The whole list for one webview. `opens_links`: the shell's own pages
    // in it may call "plugin:shell|open", so the shell-open script sends
    // their external "_blank" links there itself.
    std::vector<std::string> for_webview(const std::string& window_label, const std::string& webview_label,
                                         bool opens_links = false) const;

private:
    std::vector<std::string> before_metadata_;
    std::vector<std::string> after_metadata_;
    // The shell-open script, the first of the service scripts in
    // `after_metadata_`, in its other form (`opens_links` true; the list
    // holds it false).
    size_t shell_open_index_ = 0;
    std::string shell_open_opening_links_;
};

// A JavaScript string literal of `text`: its JSON form, with "</" and the two
// line separators U+2028/U+2029 escaped as well, so the literal stays one
// token wherever it is embedded.
std::string js_string_literal(std::string_view text);

// Replaces every `__TEMPLATE_<name>__` of `text` with its value, in one pass:
// a value is never scanned for further names. Names without a value stay.
std::string render_template(std::string_view text,
                            const std::vector<std::pair<std::string_view, std::string>>& values);

}  // namespace kavro::bridge
