#include "support/glob.h"

namespace kavro::glob {
namespace {

// Checks that every "[" has its "]"; a "]" right after "[" or "[!" is a
// member of the set, as in the shell.
bool brackets_are_closed(std::string_view text, std::string* error) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '[') continue;
        size_t j = i + 1;
        if (j < text.size() && text[j] == '!') ++j;
        if (j < text.size() && text[j] == ']') ++j;
        while (j < text.size() && text[j] != ']') ++j;
        if (j >= text.size()) {
            if (error) *error = "unterminated `[` at offset " + std::to_string(i) + " in pattern `" +
                                std::string(text) + "`";
            return false;
        }
        i = j;
    }
    return true;
}

// Matches one bracketed set starting at pattern[at] == '['. Returns the index
// just after its "]" and whether `c` is selected.
size_t match_set(std::string_view pattern, size_t at, char c, bool& selected) {
    size_t i = at + 1;
    bool negated = false;
    if (i < pattern.size() && pattern[i] == '!') {
        negated = true;
        ++i;
    }
    bool found = false;
    bool first = true;
    while (i < pattern.size() && (first || pattern[i] != ']')) {
        first = false;
        const char low = pattern[i];
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            const char high = pattern[i + 2];
            if (static_cast<unsigned char>(low) <= static_cast<unsigned char>(c) &&
                static_cast<unsigned char>(c) <= static_cast<unsigned char>(high))
                found = true;
            i += 3;
        } else {
            if (c == low) found = true;
            ++i;
        }
    }
    selected = found != negated;
    return i + 1;  // past "]"; compile() guarantees it is there
}

}  // namespace

std::optional<Pattern> Pattern::compile(std::string_view text, std::string* error) {
    if (!brackets_are_closed(text, error)) return std::nullopt;
    Pattern pattern;
    pattern.text_ = std::string(text);
    return pattern;
}

// Iterative matcher with one backtrack point (the last "*"): linear in
// practice and never recursive, whatever the label.
bool Pattern::matches(std::string_view label) const {
    const std::string_view pattern = text_;
    size_t p = 0, s = 0;
    size_t star_p = std::string_view::npos, star_s = 0;
    while (s < label.size()) {
        if (p < pattern.size()) {
            const char pc = pattern[p];
            if (pc == '*') {
                star_p = p++;
                star_s = s;
                continue;
            }
            if (pc == '?') {
                ++p;
                ++s;
                continue;
            }
            if (pc == '[') {
                bool selected = false;
                const size_t next = match_set(pattern, p, label[s], selected);
                if (selected) {
                    p = next;
                    ++s;
                    continue;
                }
            } else if (pc == label[s]) {
                ++p;
                ++s;
                continue;
            }
        }
        if (star_p == std::string_view::npos) return false;
        p = star_p + 1;
        s = ++star_s;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace kavro::glob
