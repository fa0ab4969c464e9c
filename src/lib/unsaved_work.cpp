/*
 * Asks in a warning box whether to leave the page and reduces the button pressed to one bool for
 * the caller's callback.
 */
#include "src/lib/unsaved_work.h"

namespace kavro {

void confirm_leaving_page(platform::Dialogs& dialogs, const std::string& label,
                          std::function<void(bool leave)> answer) {
    // The position of "Leave" in `buttons` below; the two must change together.
    static constexpr size_t kLeave = 1;
    dialogs.show_message_box({.parent = label,
                              .title = "Leave this page?",
                              .message = "Changes you made may not be saved.",
                              .kind = platform::MessageKind::warning,
                              .buttons = {{"Stay"}, {"Leave"}}},
                             [answer = std::move(answer)](std::optional<size_t> pressed) {
                                 // An empty `pressed` equals no index, so it answers false, as
                                 // Stay (0) does.
                                 answer(pressed == kLeave);
                             });
}

}  // namespace kavro
