// UTF-8 helpers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavro::utf8 {

bool is_valid(std::string_view text);

// The largest index <= `index` that does not fall inside a multi-byte
// character of valid UTF-8 `text`.
size_t floor_char_boundary(std::string_view text, size_t index);

// `bytes` read as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy(std::string bytes);

// `text` without leading and trailing Unicode white space.
std::string_view trim(std::string_view text);

}  // namespace kavro::utf8
