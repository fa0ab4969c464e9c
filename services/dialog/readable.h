// How much of a page's text a dialog shows: what a person reads, not what a
// page can send. A message of a few megabytes keeps the desktop laying it out
// for a minute, with every window frozen meanwhile.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace kavro::services::dialog {

inline constexpr size_t kMessageChars = 2000;
inline constexpr size_t kMessageLines = 40;
inline constexpr size_t kTitleChars = 200;
inline constexpr size_t kLabelChars = 64;  // buttons, and file types in a picker

// `text` as a dialog shows it: at most `max_chars` characters (code points)
// on at most `max_lines` lines. A longer text is cut on a character boundary
// and ends in "…", which counts as one of the characters.
std::string readable(std::string text, size_t max_chars,
                     size_t max_lines = std::numeric_limits<size_t>::max());

}  // namespace kavro::services::dialog
