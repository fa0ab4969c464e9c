// The message, ask and confirm commands: what box a call shows, and how each
// outcome answers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bridge/call.h"
#include "platform/platform.h"
#include "support/json.h"
#include "support/result.h"

namespace kavro::services::dialog {

struct MessageRequest {
    enum class Answer {
        pressed_label,  // message: the label of the pressed button
        affirmative,    // ask, confirm: whether the first (Yes or Ok) button was pressed
    };
    platform::MessageBoxSpec box;  // its texts cut to what a person reads (readable.h)
    Answer answer = Answer::pressed_label;
    // The buttons' labels as the page gave them, which is how the page knows
    // them when one is pressed.
    std::vector<std::string> labels;
};

// Reads a "message", "ask" or "confirm" call; the title defaults to
// `app_name`. Fails with the bridge's argument error text before anything
// is shown.
Result<MessageRequest> read_message_request(const bridge::Call& call, const std::string& app_name);

// The answer for an outcome. A box closed without a button answers as its
// last button would (Cancel, No, or the only one): the choice that commits
// to nothing.
Json message_answer(const MessageRequest& request, std::optional<size_t> pressed);

}  // namespace kavro::services::dialog
