// The application's command dispatcher: the single entry for page calls to
// the shell's own commands, after they passed the authorization.
#pragma once

#include "bridge/call.h"
#include "src/lib/app_handle.h"

namespace kavro {

// Runs the command named by `call.key` and answers the call; returns false,
// without answering, when the name is not one of the shell's commands.
bool dispatch_app_command(AppHandle app, bridge::Call& call);

}  // namespace kavro
