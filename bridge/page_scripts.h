// The scripts injected at the start of every document of every webview, in
// the main frame only, in this order: flag, invoke-init, metadata, core
// bundle, service scripts, global page API, the webview's own.
#pragma once

#include <string>
#include <vector>

namespace kavro::bridge {

struct PageScriptOptions {
    std::string invoke_key;
    std::string os_name;       // "linux", "macos", ...
    bool global_page_api = true;
};

class PageScripts {
public:
    // Renders the per-launch scripts once (the invoke-init template).
    explicit PageScripts(PageScriptOptions options);

    // The whole list for one webview.
    std::vector<std::string> for_webview(const std::string& window_label,
                                         const std::string& webview_label) const;

private:
    std::vector<std::string> before_metadata_;
    std::vector<std::string> after_metadata_;
};

}  // namespace kavro::bridge
