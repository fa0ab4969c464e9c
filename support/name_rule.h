// The character rule shared by window labels and event names.
#pragma once

#include <string_view>

namespace kavro {

// Whether every character of `text` is a Unicode letter or digit, or one of
// "-", "/", ":" and "_". True for the empty text; false for text that is not
// UTF-8.
bool has_only_name_characters(std::string_view text);

}  // namespace kavro
