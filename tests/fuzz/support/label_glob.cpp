// Feeds the window-pattern matcher (capability window and webview patterns
// against labels), pattern and label both. The verdict must equal that of a
// slow reference matcher written here from the documented rules: "*" any
// run, "?" one character, "[set]", "[a-z]", "[!set]" (a "]" first in a set
// is a member), everything else itself, case-sensitive, over the whole
// label. The input is the pattern, a line break, and the label.
#include <optional>
#include <vector>

#include "support/glob.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::fuzz::shown;

struct Set {
    size_t end = 0;  // just past the closing "]"
    bool negated = false;
    std::vector<std::pair<unsigned char, unsigned char>> ranges;
};

// The set that opens at pattern[at] == '[', or none when it is not closed.
std::optional<Set> read_set(std::string_view pattern, size_t at) {
    Set set;
    size_t i = at + 1;
    if (i < pattern.size() && pattern[i] == '!') {
        set.negated = true;
        ++i;
    }
    const size_t first = i;
    while (i < pattern.size()) {
        if (pattern[i] == ']' && i != first) {
            set.end = i + 1;
            return set;
        }
        const auto low = static_cast<unsigned char>(pattern[i]);
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            set.ranges.emplace_back(low, static_cast<unsigned char>(pattern[i + 2]));
            i += 3;
        } else {
            set.ranges.emplace_back(low, low);
            ++i;
        }
    }
    return std::nullopt;
}

bool well_formed(std::string_view pattern) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '[') continue;
        auto set = read_set(pattern, i);
        if (!set) return false;
        i = set->end - 1;
    }
    return true;
}

// Plain recursion over (pattern position, label position), remembered so
// that the reference stays polynomial.
class Reference {
public:
    Reference(std::string_view pattern, std::string_view label)
        : pattern_(pattern), label_(label), memo_((pattern.size() + 1) * (label.size() + 1), -1) {}

    bool matches(size_t p = 0, size_t s = 0) {
        signed char& known = memo_[p * (label_.size() + 1) + s];
        if (known < 0) known = compute(p, s);
        return known;
    }

private:
    bool compute(size_t p, size_t s) {
        if (p == pattern_.size()) return s == label_.size();
        const char c = pattern_[p];
        if (c == '*') return matches(p + 1, s) || (s < label_.size() && matches(p, s + 1));
        if (s == label_.size()) return false;
        if (c == '?') return matches(p + 1, s + 1);
        if (c == '[') {
            const Set set = *read_set(pattern_, p);
            const auto ch = static_cast<unsigned char>(label_[s]);
            bool found = false;
            for (const auto& [low, high] : set.ranges) found = found || (low <= ch && ch <= high);
            return found != set.negated && matches(set.end, s + 1);
        }
        return c == label_[s] && matches(p + 1, s + 1);
    }

    std::string_view pattern_, label_;
    std::vector<signed char> memo_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavro::fuzz::InputReader input(data, size);
    const std::string_view pattern = input.until('\n');
    const std::string_view label = input.rest();

    std::string error;
    const auto compiled = kavro::glob::Pattern::compile(pattern, &error);
    KAVRO_FUZZ_CHECK(compiled.has_value() == well_formed(pattern),
                     "a pattern compiles exactly when every set is closed: " + shown(pattern));
    if (!compiled) {
        KAVRO_FUZZ_CHECK(!error.empty(), "a refused pattern says why: " + shown(pattern));
        return 0;
    }
    // On the whole input, however long: the matcher's time is bounded by the
    // fuzzer's time limit per input.
    const bool verdict = compiled->matches(label);
    if (pattern.size() <= 256 && label.size() <= 256) {
        KAVRO_FUZZ_CHECK(verdict == Reference(pattern, label).matches(),
                         "pattern " + shown(pattern) + " against " + shown(label) + " gives " +
                             (verdict ? "a match" : "no match") + ", the reference the other");
    }
    return 0;
}
