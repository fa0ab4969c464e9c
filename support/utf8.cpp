#include "support/utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kavro::utf8 {
namespace {

// Decodes the character at `pos` of valid UTF-8; returns its code point and
// advances `pos`.
char32_t decode_at(std::string_view text, size_t& pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return text[pos++] & 0x7F;
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t cp = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) cp = (cp << 6) | (byte(pos + i) & 0x3F);
    pos += length;
    return cp;
}

// The White_Space property of Unicode.
constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

bool is_white_space(char32_t cp) {
    return std::find(kWhiteSpace.begin(), kWhiteSpace.end(), cp) != kWhiteSpace.end();
}

}  // namespace

bool is_valid(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length;
        char32_t min;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { length = 2; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { length = 3; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { length = 4; min = 0x10000; }
        else return false;
        if (i + length > text.size()) return false;
        char32_t cp = c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

size_t floor_char_boundary(std::string_view text, size_t index) {
    if (index >= text.size()) return text.size();
    while (index > 0 && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80) --index;
    return index;
}

std::string_view trim(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t next = begin;
        if (!is_white_space(decode_at(text, next))) break;
        begin = next;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = floor_char_boundary(text, end - 1);
        size_t probe = start;
        if (!is_white_space(decode_at(text, probe))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace kavro::utf8
