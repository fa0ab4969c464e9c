// The shell's window commands: a window on any route of the web application,
// the three views of one analysis session, the Pro Studio view of a session.
// A label that is already open focuses that window instead of creating one.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "src/lib/app_handle.h"
#include "support/result.h"

namespace kavro {

inline constexpr std::string_view kInvalidLabelText =
    "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.";

inline constexpr std::string_view kPopupLabelText =
    "Window labels beginning with `popup-` are reserved for the windows pages open themselves.";

// Letters, digits, "-", "/", ":" and "_" only.
bool is_valid_label(std::string_view label);

// The first 8 bytes of the session id, cut back to a character boundary.
std::string session_prefix(std::string_view session_id);

// Creates a window after checking its label (not a popup's) and its address.
Result<> create_window(AppHandle app, const platform::WindowSpec& spec);

Result<> open_window(AppHandle app, const std::string& label, const std::string& title,
                     const std::string& route, double width, double height);
Result<> open_multi_display(AppHandle app, const std::string& session_id);
Result<> open_pro_studio(AppHandle app, const std::string& session_id);

}  // namespace kavro
