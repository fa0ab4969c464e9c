// Unsaved work: a page whose "beforeunload" handler asks keeps its window
// until the user agrees to leave it.
#pragma once

#include <functional>
#include <string>

#include "platform/dialogs.h"

namespace kavro {

// Asks the user, in a box modal for the window: "Leave this page?", with
// Stay (the default, also what closing the box means) and Leave.
// `answer(true)` when the user chose Leave.
void confirm_leaving_page(platform::Dialogs& dialogs, const std::string& label,
                          std::function<void(bool leave)> answer);

}  // namespace kavro
