// The open and save commands: which picker a call shows, where it starts,
// and how the picked entries answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call.h"
#include "platform/platform.h"
#include "support/json.h"
#include "support/result.h"

namespace kavro::services::dialog {

struct PickerRequest {
    platform::FilePickerSpec picker;
    bool multiple = false;   // answer an array
    bool recursive = false;  // picked folders grant their whole subtree
};

// Reads the `options` of an "open" or "save" call. Fails with the bridge's
// argument error text before anything is shown.
Result<PickerRequest> read_picker_request(const bridge::Call& call);

// Where a picker starts for `defaultPath`: an existing folder is the start
// folder; otherwise the final name is proposed and its parent (when there
// is one) is the start folder; a path with no final name is the start
// folder itself.
struct StartLocation {
    std::string folder;
    std::string file_name;
};
StartLocation start_location(std::string_view default_path);

// The answer: null when cancelled, else the one path, or all of them in the
// picker's order when the request allows several.
Json picked_answer(const PickerRequest& request, const std::optional<std::vector<platform::PickedEntry>>& picked);

}  // namespace kavro::services::dialog
