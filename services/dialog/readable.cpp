/*
 * Cuts text to a limit of characters and lines in one pass over its UTF-8 bytes.
 */
#include "services/dialog/readable.h"

#include <string_view>

namespace kavro::services::dialog {

std::string readable(std::string text, size_t max_chars, size_t max_lines) {
    constexpr std::string_view ellipsis = "…";
    if (max_chars == 0) return {};
    size_t chars = 0;
    size_t lines = 1;
    size_t last_kept_end = 0;  // where the character before the would-be ellipsis ends
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80) continue;  // inside a character
        // Room for the ellipsis is noted before it is known to be needed: with max_chars 3, "abcd"
        // is cut after "ab" and gives "ab…", while "abc" returns whole.
        if (chars == max_chars - 1) last_kept_end = i;
        if (chars == max_chars || (byte == '\n' && lines == max_lines)) {
            text.resize(byte == '\n' && chars < max_chars ? i : last_kept_end);
            text += ellipsis;
            return text;
        }
        ++chars;
        if (byte == '\n') ++lines;
    }
    return text;
}

}  // namespace kavro::services::dialog
