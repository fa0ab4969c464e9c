// The shell's window commands: a window on any route of the web application,
// the three views of one analysis session, the Pro Studio view of a session.
// A label that is already open focuses that window instead of creating one.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "src/lib/app_handle.h"
#include "support/name_rule.h"  // is_valid_label, kInvalidLabelText
#include "support/result.h"

namespace kavro {

// The first 8 bytes of the session id, cut back to a character boundary.
std::string session_prefix(std::string_view session_id);

// Creates a window after checking its label and its address.
Result<> create_window(AppHandle app, const platform::WindowSpec& spec);

Result<> open_window(AppHandle app, const std::string& label, const std::string& title,
                     const std::string& route, double width, double height);
Result<> open_multi_display(AppHandle app, const std::string& session_id);
Result<> open_pro_studio(AppHandle app, const std::string& session_id);

}  // namespace kavro
