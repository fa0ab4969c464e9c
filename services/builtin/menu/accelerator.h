// Keyboard accelerators as pages write them: modifiers and one key joined by
// "+", e.g. "CmdOrCtrl+Shift+S", "Alt+F4", "Ctrl+Plus".
#pragma once

#include <string_view>

#include "platform/menus.h"
#include "support/result.h"

namespace kavro::services::menu {

// Modifiers, in any letter case: "CmdOrCtrl", "CommandOrControl", "Ctrl",
// "Control" (all Ctrl on this desktop), "Shift", "Alt", "Option", and
// "Super", "Cmd", "Command", "Meta" (the Super key); each at most once. The
// key comes last: a letter or digit, "F1" to "F24", a name of
// platform::kAcceleratorKeyNames ("Esc" and "Return" too, "ArrowUp" for
// "Up", …) or one printable ASCII character ("Ctrl+=", "Ctrl++").
// Fails with "invalid accelerator `<text>`: <why>".
Result<platform::Accelerator> parse_accelerator(std::string_view text);

}  // namespace kavro::services::menu
