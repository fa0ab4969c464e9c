// The values of the commands on a window's look, the pointer over it and
// the application's launcher entry, as the page API sends them: colours,
// cursor names, resize edges, themes, title-bar styles and progress.
#pragma once

#include <optional>
#include <string>

#include "bridge/call.h"
#include "platform/windows.h"
#include "support/json.h"
#include "support/result.h"

namespace kavro::services::window {

// A colour: [r, g, b] or [r, g, b, a] with each part from 0 to 255,
// { red, green, blue, alpha? } likewise, or a CSS hex text ("#rgb",
// "#rgba", "#rrggbb", "#rrggbbaa"); alpha absent is opaque. The failure is
// the detail of the argument failure.
Result<platform::Color> decode_color(const Json& value);

// The CSS cursor name for one of the page API's cursor icons ("Crosshair"
// → "crosshair", "Hand" → "pointer"); "Default" gives the empty name, the
// page's own cursors.
Result<std::string> css_cursor(const Json& value);

// "North", "NorthEast", … "NorthWest".
Result<platform::WindowEdge> decode_edge(const Json& value);

// "light", "dark", or null for the desktop's own.
Result<platform::ThemeChoice> decode_theme(const Json& value);

// What a page asks of the launcher entry: { status?, progress?,
// desktopFilename? }, or null (no progress). `status` is "none", "normal",
// "indeterminate", "paused" or "error"; absent, it is "normal" with a
// `progress` (0 to 100) and "none" without.
struct ProgressRequest {
    platform::LauncherProgress progress;
    std::optional<std::string> desktop_filename;
};
Result<ProgressRequest> decode_progress(const Json& value);

enum class TitleBarStyle { visible, transparent, overlay };
Result<TitleBarStyle> decode_title_bar_style(const Json& value);

// Argument fields over these decoders; failures are the full argument
// failure "invalid args `<key>` for command `<name>`: <detail>".
struct OptionalColorArg {
    using Value = std::optional<platform::Color>;  // null: none
    std::string key;
    Result<Value> read(const bridge::Call& call) const;
};
struct CursorIconArg {
    using Value = std::string;
    std::string key;
    Result<Value> read(const bridge::Call& call) const;
};
struct EdgeArg {
    using Value = platform::WindowEdge;
    std::string key;
    Result<Value> read(const bridge::Call& call) const;
};
struct ThemeArg {
    using Value = platform::ThemeChoice;
    std::string key;
    Result<Value> read(const bridge::Call& call) const;
};
struct ProgressArg {
    using Value = ProgressRequest;
    std::string key;
    Result<Value> read(const bridge::Call& call) const;
};
struct TitleBarStyleArg {
    using Value = TitleBarStyle;
    std::string key;
    Result<Value> read(const bridge::Call& call) const;
};

}  // namespace kavro::services::window
