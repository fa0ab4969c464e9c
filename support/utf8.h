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

// The code point of the character at `pos` of valid UTF-8 `text`; `pos`
// moves past it.
char32_t decode_at(std::string_view text, size_t& pos);

// The marks that reorder the text around them (the directional marks,
// embeddings, overrides and isolates): among other text they can make it
// read as another, "exe.txt" for "txt.exe", or a page's title ahead of the
// host it names.
bool is_reordering_mark(char32_t cp);

}  // namespace kavro::utf8
