/*
 * Converts between groups of four bytes and groups of five base-85 digits, most significant first
 * in both. Each direction checks the length before it starts, and a failure part way through
 * decoding discards what was decoded so far. Empty input succeeds with an empty string.
 */
#include "support/z85.h"

#include <array>
#include <cstdint>

namespace kavro::z85 {
namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

constexpr std::array<int, 256> decode_table() {
    std::array<int, 256> table{};
    // Zero is a real digit, so characters outside the alphabet need a negative mark.
    table.fill(-1);
    for (size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
    return table;
}
constexpr auto kDecode = decode_table();

}  // namespace

std::optional<std::string> encode(std::string_view bytes) {
    if (bytes.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size() / 4 * 5);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t value = 0;
        for (size_t j = 0; j < 4; ++j) value = value * 256 + static_cast<unsigned char>(bytes[i + j]);
        char group[5];
        // Remainders come out lowest digit first, so the group is filled from the back: bytes 0 0
        // 0 86 give "00011".
        for (int j = 4; j >= 0; --j) {
            group[j] = kAlphabet[value % 85];
            value /= 85;
        }
        out.append(group, 5);
    }
    return out;
}

std::optional<std::string> decode(std::string_view text) {
    if (text.size() % 5 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 5 * 4);
    for (size_t i = 0; i < text.size(); i += 5) {
        // Five digits reach 85^5 - 1, which is more than 32 bits hold; the wider type lets the
        // check below see the excess.
        uint64_t value = 0;
        for (size_t j = 0; j < 5; ++j) {
            const int digit = kDecode[static_cast<unsigned char>(text[i + j])];
            if (digit < 0) return std::nullopt;
            value = value * 85 + static_cast<uint64_t>(digit);
        }
        if (value > 0xFFFFFFFFu) return std::nullopt;
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    return out;
}

}  // namespace kavro::z85
