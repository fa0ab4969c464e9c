#include "support/utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kavro::utf8 {
namespace {

// The White_Space property of Unicode.
constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

bool is_white_space(char32_t cp) {
    return std::find(kWhiteSpace.begin(), kWhiteSpace.end(), cp) != kWhiteSpace.end();
}

}  // namespace

// Decodes the character at `pos` of valid UTF-8; returns its code point and
// advances `pos`.
char32_t decode_at(std::string_view text, size_t& pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return text[pos++] & 0x7F;
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // The shift leaves just the payload bits of the lead byte. For E2 80 83 the length is 3 and
    // the mask 0x0F, so cp starts at 2 and the two continuation bytes bring it to 0x2003.
    char32_t cp = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) cp = (cp << 6) | (byte(pos + i) & 0x3F);
    pos += length;
    return cp;
}

bool is_reordering_mark(char32_t cp) {
    return cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
           cp == 0x061C;
}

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
        // A sequence cut off by the end of the text is invalid; testing this here keeps the loop
        // below within bounds.
        if (i + length > text.size()) return false;
        char32_t cp = c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Well-formed bits can still be forbidden: C0 80 decodes to 0, below the minimum of 0x80
        // for two bytes, and F4 90 80 80 gives 0x110000, past the last code point. Surrogates are
        // refused as well.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

size_t floor_char_boundary(std::string_view text, size_t index) {
    // The end counts as a boundary; returning here also covers empty text and keeps text[index] in
    // range below.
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
    // Goes backwards a character at a time: end - 1 is the last byte of a character and start its
    // first. If the text is all white space, begin has already reached the end and the result is
    // an empty view.
    while (end > begin) {
        size_t start = floor_char_boundary(text, end - 1);
        size_t probe = start;
        if (!is_white_space(decode_at(text, probe))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string lossy(std::string bytes) {
    auto is_ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (std::all_of(bytes.begin(), bytes.end(), is_ascii)) return bytes;
    std::string out;
    out.reserve(bytes.size() + 8);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        unsigned char lead = p[i];
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        size_t length = 0;
        // The narrower ranges exclude overlong forms (E0, F0), surrogates (ED) and values above
        // 0x10FFFF (F4). A lead that matches no case keeps length 0 and is invalid by itself.
        unsigned char low = 0x80, high = 0xBF;  // range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) length = 2;
        else if (lead == 0xE0) length = 3, low = 0xA0;
        else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
        else if (lead == 0xED) length = 3, high = 0x9F;
        else if (lead >= 0xEE && lead <= 0xEF) length = 3;
        else if (lead == 0xF0) length = 4, low = 0x90;
        else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
        else if (lead == 0xF4) length = 4, high = 0x8F;
        size_t valid = length ? 1 : 0;
        while (valid && valid < length && i + valid < n) {
            unsigned char next = p[i + valid];
            unsigned char lo = valid == 1 ? low : 0x80, hi = valid == 1 ? high : 0xBF;
            if (next < lo || next > hi) break;
            ++valid;
        }
        if (length && valid == length) {
            out.append(bytes, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Skips just the well-formed start of the broken sequence, so the byte that broke it
            // is read again as a possible lead. E2 82 41 becomes one U+FFFD followed by "A".
            i += valid ? valid : 1;
        }
    }
    return out;
}

}  // namespace kavro::utf8
