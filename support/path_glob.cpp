#include "support/path_glob.h"

#include <utility>

namespace kavro::glob {
namespace {

using Token = PathPattern::Token;
using Kind = Token::Kind;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

bool in_ranges(const Token& set, char c) {
    const auto byte = [](char x) { return static_cast<unsigned char>(x); };
    for (const auto& [low, high] : set.ranges)
        if (byte(low) <= byte(c) && byte(c) <= byte(high)) return true;
    return false;
}

// Reads "[...]" starting at text[at] == '['; `at` ends just past its "]".
Result<Token> read_set(std::string_view text, size_t& at) {
    Token set{.kind = Kind::set};
    size_t i = at + 1;
    if (i < text.size() && text[i] == '!') {
        set.negated = true;
        ++i;
    }
    for (bool first = true; i < text.size() && (first || text[i] != ']'); first = false) {
        const char low = text[i];
        if (i + 2 < text.size() && text[i + 1] == '-' && text[i + 2] != ']') {
            const char high = text[i + 2];
            if (static_cast<unsigned char>(low) > static_cast<unsigned char>(high))
                return fail("invalid range; '" + std::string(1, low) + "' > '" + std::string(1, high) + "'");
            set.ranges.emplace_back(low, high);
            i += 3;
        } else {
            set.ranges.emplace_back(low, low);
            ++i;
        }
    }
    if (i >= text.size()) return fail("unclosed character class; missing ']'");
    at = i + 1;
    return set;
}

// Turns a "**" component into its token. The "/" before a middle or trailing
// "**" belongs to the token: "a/**/b" also matches "a/b".
Result<> add_tree(std::string_view text, size_t& at, std::vector<Token>& tokens) {
    const bool at_start = at == 0;
    const bool at_end = at + 2 == text.size();
    if ((!at_start && text[at - 1] != '/') || (!at_end && text[at + 2] != '/'))
        return fail("invalid use of **; must be one path component");
    at += at_end ? 2 : 3;
    if (at_start) {
        tokens.push_back({.kind = at_end ? Kind::tree_all : Kind::tree_prefix});
        return {};
    }
    Token& previous = tokens.back();  // not at the start: something came before
    if (previous.kind == Kind::literal) {
        previous = {.kind = at_end ? Kind::tree_suffix : Kind::tree_middle};
    } else if (at_end) {
        // "**/**" or "/**/**": the earlier "**" took the "/" already.
        previous.kind = previous.kind == Kind::tree_prefix ? Kind::tree_all : Kind::tree_suffix;
    }
    return {};
}

}  // namespace

Result<PathPattern> PathPattern::compile(std::string_view text, LetterCase letter_case) {
    PathPattern pattern;
    pattern.text_ = std::string(text);
    pattern.case_ = letter_case;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '*' && i + 1 < text.size() && text[i + 1] == '*') {
            if (auto added = add_tree(text, i, pattern.tokens_); !added) return fail(added.error());
        } else if (c == '*') {
            pattern.tokens_.push_back({.kind = Kind::star});
            ++i;
        } else if (c == '?') {
            pattern.tokens_.push_back({.kind = Kind::any_char});
            ++i;
        } else if (c == '[') {
            auto set = read_set(text, i);
            if (!set) return fail(set.error());
            pattern.tokens_.push_back(std::move(*set));
        } else {
            pattern.tokens_.push_back({.kind = Kind::literal, .ch = c});
            ++i;
        }
    }
    return pattern;
}

bool PathPattern::matches(std::string_view path) const {
    const size_t T = tokens_.size(), S = path.size();
    const bool fold = case_ == LetterCase::insensitive;
    auto starts_component = [&](size_t s) { return s == 0 || path[s - 1] == '/'; };
    // A wildcard takes neither "/" nor a component's leading ".".
    auto wildcard_takes = [&](size_t s) {
        return path[s] != '/' && !(path[s] == '.' && starts_component(s));
    };
    // "**" spans whole components but none that begins with ".".
    auto tree_takes = [&](size_t s) { return !(path[s] == '.' && starts_component(s)); };
    auto same = [&](char a, char b) { return a == b || (fold && lower(a) == lower(b)); };
    auto in_set = [&](const Token& set, char c) {
        const bool found = in_ranges(set, c) || (fold && (in_ranges(set, lower(c)) || in_ranges(set, upper(c))));
        return found != set.negated;
    };

    // Reachability over (token, position) states: each state is visited once.
    std::vector<bool> seen((T + 1) * (S + 1), false);
    std::vector<std::pair<size_t, size_t>> work;
    auto reach = [&](size_t t, size_t s) {
        const size_t index = t * (S + 1) + s;
        if (!seen[index]) {
            seen[index] = true;
            work.emplace_back(t, s);
        }
    };
    reach(0, 0);
    while (!work.empty()) {
        const auto [t, s] = work.back();
        work.pop_back();
        if (t == T) {
            if (s == S) return true;
            continue;
        }
        const Token& token = tokens_[t];
        switch (token.kind) {
            case Kind::literal:
                if (s < S && same(token.ch, path[s])) reach(t + 1, s + 1);
                break;
            case Kind::any_char:
                if (s < S && wildcard_takes(s)) reach(t + 1, s + 1);
                break;
            case Kind::set:
                if (s < S && wildcard_takes(s) && in_set(token, path[s])) reach(t + 1, s + 1);
                break;
            case Kind::star:
                reach(t + 1, s);
                if (s < S && wildcard_takes(s)) reach(t, s + 1);
                break;
            case Kind::tree_prefix:  // "" or whole components, each with its "/"
                reach(t + 1, s);
                for (size_t k = s; k < S && tree_takes(k); ++k)
                    if (path[k] == '/') reach(t + 1, k + 1);
                break;
            case Kind::tree_middle:  // "/" or "/" + whole components + "/"
                if (s >= S || path[s] != '/') break;
                reach(t + 1, s + 1);
                for (size_t k = s + 1; k < S && tree_takes(k); ++k)
                    if (path[k] == '/') reach(t + 1, k + 1);
                break;
            case Kind::tree_suffix:  // "/" + one or more whole components
            case Kind::tree_all: {   // anything
                size_t k = s;
                if (token.kind == Kind::tree_suffix) {
                    if (s + 1 >= S || path[s] != '/') break;
                    k = s + 1;
                }
                while (k < S && tree_takes(k)) ++k;
                if (k == S) reach(t + 1, S);
                break;
            }
        }
    }
    return false;
}

std::string escape(std::string_view literal) {
    std::string out;
    out.reserve(literal.size());
    for (char c : literal) {
        if (c == '*' || c == '?' || c == '[') {
            out += '[';
            out += c;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace kavro::glob
