// What every fuzz target shares: the entry point libFuzzer calls, the check
// that ends the run when the code breaks a promise, and a reader that cuts
// one input into the parts a target feeds.
//
// A target is one LLVMFuzzerTestOneInput in a file of its own. It checks
// what the code it feeds promises (one answer, an answer of the documented
// forms, a verdict equal to a slow reference), not only that it does not
// crash. A failed check prints what was promised and aborts, so that
// libFuzzer keeps the input and the corpus replay fails its test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace kavro::fuzz {

[[noreturn]] inline void broken_promise(const char* condition, const std::string& what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n  %s\n", file, line, condition, what.c_str());
    std::abort();
}

// Checks `condition`; `what` (any expression yielding text) says what was
// promised and is built only when the check fails.
#define KAVRO_FUZZ_CHECK(condition, what)                                                        \
    do {                                                                                           \
        if (!(condition)) ::kavro::fuzz::broken_promise(#condition, std::string(what), __FILE__, __LINE__); \
    } while (0)

// The input as text.
inline std::string_view as_text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Cuts an input into parts: single bytes for choices, and texts ended by a
// separator byte, so that the corpus files stay readable (one part a line).
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : rest_(as_text(data, size)) {}

    bool empty() const { return rest_.empty(); }
    // The next byte, or 0 at the end.
    uint8_t byte() {
        if (rest_.empty()) return 0;
        const auto value = static_cast<uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return value;
    }
    // Up to the next `separator` (taken off, not returned), or the rest.
    std::string_view until(char separator = '\n') {
        const size_t end = rest_.find(separator);
        std::string_view part = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return part;
    }
    std::string_view rest() {
        std::string_view all = rest_;
        rest_ = {};
        return all;
    }

private:
    std::string_view rest_;
};

// Strict UTF-8: the code points, or none for text that is not UTF-8.
inline std::optional<std::vector<char32_t>> code_points(std::string_view text) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return std::nullopt;
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (next & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        out.push_back(cp);
        i += length;
    }
    return out;
}

// Short, printable quoting of a text for a failure message.
inline std::string shown(std::string_view text, size_t limit = 200) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    if (text.size() > limit) out += "...";
    return out + "\"";
}

}  // namespace kavro::fuzz
