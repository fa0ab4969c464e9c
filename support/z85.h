// Z85, the ZeroMQ base-85 encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavro::z85 {

// `bytes.size()` must be a multiple of 4; nothing otherwise.
std::optional<std::string> encode(std::string_view bytes);
// `text.size()` must be a multiple of 5 and use the Z85 alphabet.
std::optional<std::string> decode(std::string_view text);

}  // namespace kavro::z85
