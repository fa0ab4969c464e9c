// The character rule shared by window labels and event names, and the rule
// of window labels.
#pragma once

#include <string_view>

namespace kavro {

// Whether every character of `text` is a Unicode letter or digit, or one of
// "-", "/", ":" and "_". True for the empty text; false for text that is not
// UTF-8.
bool has_only_name_characters(std::string_view text);

// A window label: not empty, and only characters of the rule above. Every
// way of creating a window (the shell's own window commands, a page's
// window service) checks it and fails with this text.
inline constexpr std::string_view kInvalidLabelText =
    "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.";
inline bool is_valid_label(std::string_view label) { return !label.empty() && has_only_name_characters(label); }

}  // namespace kavro
