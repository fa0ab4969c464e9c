// Windows that pages create ("plugin:window|create",
// "plugin:webview|create_webview_window"): the options the page API sends,
// where such a window may go, and the creation itself under the same label
// rules as the shell's own window commands.
#pragma once

#include <optional>
#include <string>

#include "bridge/call.h"
#include "platform/platform.h"
#include "support/result.h"

namespace kavro::services::window {

// Logical pixels, as the page API's options give them.
struct WindowOptions {
    std::string label;
    std::optional<std::string> url, title;
    std::optional<double> width, height, x, y, min_width, min_height, max_width, max_height;
    bool center = false;
    std::optional<bool> resizable, decorations, always_on_top, always_on_bottom, maximized, fullscreen, visible,
        closable, maximizable, minimizable, skip_taskbar, visible_on_all_workspaces;
};

// The argument field `options`: a JSON object; members this shell has no
// use for (a user agent, a theme) are left alone, those it reads are checked
// for type and range ("invalid args `options` for command `create`:
// width: ...").
struct WindowOptionsArg {
    using Value = WindowOptions;
    std::string key;
    Result<Value> read(const bridge::Call& call) const;
};

// Where a page's new window goes: `url` as the page gave it, absolute or a
// path on the calling page's origin; none gives that origin's root. Guards
// the bridge: a window opened by a page gets the page scripts and whatever
// the capability grants its label, so it may only show the calling page's
// own origin. Another origin (a remote page opening the shell's own
// documents, a local page opening a stranger's site), and addresses without
// an origin (data:, about:, javascript:), are refused.
Result<std::string> page_window_address(const std::optional<std::string>& url, const std::string& caller_origin);

// Checks the label (kInvalidLabelText) and the address, creates the window
// ("a window with label `L` already exists" for a label in use), then
// applies what the window spec does not carry (size limits, flags,
// maximized, fullscreen, hidden).
Result<> create_page_window(platform::Platform& platform, const WindowOptions& options,
                            const std::string& caller_origin, const std::string& default_title);

}  // namespace kavro::services::window
