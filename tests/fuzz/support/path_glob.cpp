// Feeds the path glob matcher of the file-system scope, pattern and path
// both, in both letter cases. The verdict must equal that of a slow
// reference matcher written here from the rules in support/path_glob.h:
// "*" a run within one component, "**" as a whole component any number of
// whole components ("a/**" one or more characters, "**" alone anything), "?"
// and sets one character, never "/"; no wildcard takes a "." that begins a
// component; ASCII letters fold when case is ignored. Compilation must fail
// exactly for an unclosed set, a reversed range, or a "**" inside a
// component. The input is one byte (its low bit: ignore case), the pattern,
// a line break, and the path.
#include <optional>
#include <vector>

#include "support/path_glob.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::fuzz::shown;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

struct Set {
    size_t end = 0;
    bool negated = false;
    bool reversed = false;  // a range whose ends are the wrong way round
    std::vector<std::pair<unsigned char, unsigned char>> ranges;
};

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
            const auto high = static_cast<unsigned char>(pattern[i + 2]);
            set.reversed = set.reversed || low > high;
            set.ranges.emplace_back(low, high);
            i += 3;
        } else {
            set.ranges.emplace_back(low, low);
            ++i;
        }
    }
    return std::nullopt;
}

bool starts_component(std::string_view text, size_t at) { return at == 0 || text[at - 1] == '/'; }

// "**" at `at` standing as a whole component of the pattern.
bool is_tree(std::string_view pattern, size_t at) {
    return pattern.substr(at, 2) == "**" && starts_component(pattern, at) &&
           (at + 2 == pattern.size() || pattern[at + 2] == '/');
}

bool well_formed(std::string_view pattern) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '[') {
            auto set = read_set(pattern, i);
            if (!set || set->reversed) return false;
            i = set->end - 1;
        } else if (pattern.substr(i, 2) == "**") {
            if (!is_tree(pattern, i)) return false;
            ++i;
        }
    }
    return true;
}

class Reference {
public:
    Reference(std::string_view pattern, std::string_view path, bool fold)
        : pattern_(pattern), path_(path), fold_(fold), memo_((pattern.size() + 1) * (path.size() + 1), -1) {}

    bool matches(size_t p = 0, size_t s = 0) {
        signed char& known = memo_[p * (path_.size() + 1) + s];
        if (known < 0) known = compute(p, s);
        return known;
    }

private:
    // A wildcard takes neither "/" nor a component's leading ".".
    bool wildcard_takes(size_t s) const {
        return path_[s] != '/' && !(path_[s] == '.' && starts_component(path_, s));
    }
    // No component of path[from, to) begins with ".".
    bool hidden_free(size_t from, size_t to) const {
        for (size_t i = from; i < to; ++i)
            if (path_[i] == '.' && starts_component(path_, i)) return false;
        return true;
    }
    bool same(char a, char b) const { return a == b || (fold_ && lower(a) == lower(b)); }
    bool in_set(const Set& set, char c) const {
        auto has = [&](char x) {
            for (const auto& [low, high] : set.ranges)
                if (low <= static_cast<unsigned char>(x) && static_cast<unsigned char>(x) <= high) return true;
            return false;
        };
        const bool found = has(c) || (fold_ && (has(lower(c)) || has(upper(c))));
        return found != set.negated;
    }

    bool only_trees_before(size_t p) const {
        for (size_t i = 0; i < p; i += 3)
            if (pattern_.substr(i, 3) != "**/") return false;
        return true;
    }

    bool compute(size_t p, size_t s) {
        const size_t P = pattern_.size(), S = path_.size();
        if (p == P) return s == S;
        if (is_tree(pattern_, p)) {
            if (p + 2 == P) {
                // "**" alone (or after nothing but "**/") takes anything;
                // after anything else and its "/", one or more characters.
                return (only_trees_before(p) || s < S) && hidden_free(s, S);
            }
            // "**/": none or more whole components, each with its "/".
            if (matches(p + 3, s)) return true;
            for (size_t k = s + 1; k <= S; ++k)
                if (path_[k - 1] == '/' && hidden_free(s, k) && matches(p + 3, k)) return true;
            return false;
        }
        const char c = pattern_[p];
        if (c == '*') return matches(p + 1, s) || (s < S && wildcard_takes(s) && matches(p, s + 1));
        if (s == S) return false;
        if (c == '?') return wildcard_takes(s) && matches(p + 1, s + 1);
        if (c == '[') {
            const Set set = *read_set(pattern_, p);
            return wildcard_takes(s) && in_set(set, path_[s]) && matches(set.end, s + 1);
        }
        return same(c, path_[s]) && matches(p + 1, s + 1);
    }

    std::string_view pattern_, path_;
    bool fold_;
    std::vector<signed char> memo_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kavro::glob::LetterCase;
    using kavro::glob::PathPattern;
    kavro::fuzz::InputReader input(data, size);
    const bool fold = input.byte() & 1;
    const std::string_view pattern = input.until('\n');
    const std::string_view path = input.rest();

    const auto compiled = PathPattern::compile(pattern, fold ? LetterCase::insensitive : LetterCase::sensitive);
    KAVRO_FUZZ_CHECK(compiled.has_value() == well_formed(pattern),
                     "a pattern compiles exactly when its sets, ranges and \"**\" are sound: " + shown(pattern));
    if (!compiled) {
        KAVRO_FUZZ_CHECK(!compiled.error().empty() && compiled.error().find('\n') == std::string::npos,
                         "a refused pattern says why in one line: " + shown(pattern));
        return 0;
    }
    // On the whole input, however long: the matcher promises time linear in
    // pattern times path, which the fuzzer's limit per input holds it to.
    const bool verdict = compiled->matches(path);
    if (pattern.size() <= 200 && path.size() <= 200) {
        KAVRO_FUZZ_CHECK(verdict == Reference(pattern, path, fold).matches(),
                         "pattern " + shown(pattern) + (fold ? " (any case)" : "") + " against " + shown(path) +
                             " gives " + (verdict ? "a match" : "no match") + ", the reference the other");
    }
    return 0;
}
