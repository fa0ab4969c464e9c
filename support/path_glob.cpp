#include "support/path_glob.h"

#include <algorithm>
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
    // "**" tokens whose run ends only with the path, and those that hand on
    // after each "/" they take.
    auto runs_to_end = [](Kind kind) { return kind == Kind::tree_suffix || kind == Kind::tree_all; };

    // The pattern as an automaton fed one character at a time, so that
    // memory stays with the pattern however long the path. After position
    // s: at[t] — the text so far matches the tokens before t; inside[t] — a
    // "**" token t has taken part of its components and may take more.
    std::vector<char> at(T + 1, 0), inside(T, 0), next_at(T + 1, 0), next_inside(T, 0);
    // The moves that take no character, at position s. They only go from a
    // token to the next, so one pass in order reaches them all.
    auto settle = [&](size_t s) {
        for (size_t t = 0; t < T; ++t) {
            const Kind kind = tokens_[t].kind;
            if (at[t] && (kind == Kind::star || kind == Kind::tree_prefix)) at[t + 1] = 1;
            if (at[t] && (kind == Kind::tree_prefix || kind == Kind::tree_all)) inside[t] = 1;
            if (inside[t] && s == S && runs_to_end(kind)) at[t + 1] = 1;
        }
    };
    at[0] = 1;
    settle(0);
    for (size_t s = 0; s < S; ++s) {
        std::fill(next_at.begin(), next_at.end(), 0);
        std::fill(next_inside.begin(), next_inside.end(), 0);
        const char c = path[s];
        const bool wildcard = wildcard_takes(s), tree = tree_takes(s);
        bool alive = false;
        for (size_t t = 0; t < T; ++t) {
            const Token& token = tokens_[t];
            if (at[t]) {
                switch (token.kind) {
                    case Kind::literal:
                        if (same(token.ch, c)) next_at[t + 1] = alive = true;
                        break;
                    case Kind::any_char:
                        if (wildcard) next_at[t + 1] = alive = true;
                        break;
                    case Kind::set:
                        if (wildcard && in_set(token, c)) next_at[t + 1] = alive = true;
                        break;
                    case Kind::star:
                        if (wildcard) next_at[t] = alive = true;
                        break;
                    case Kind::tree_middle:  // "/", then whole components each ending in "/"
                        if (c == '/') next_at[t + 1] = next_inside[t] = alive = true;
                        break;
                    case Kind::tree_suffix:  // "/" and at least one more character
                        if (c == '/' && s + 1 < S) next_inside[t] = alive = true;
                        break;
                    case Kind::tree_prefix:  // both start inside (settle)
                    case Kind::tree_all:
                        break;
                }
            }
            if (inside[t] && tree) {
                next_inside[t] = alive = true;
                if (c == '/' && !runs_to_end(token.kind)) next_at[t + 1] = 1;
            }
        }
        if (!alive) return false;
        std::swap(at, next_at);
        std::swap(inside, next_inside);
        settle(s + 1);
    }
    return at[T];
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

std::optional<std::string> literal_text(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        const bool quoted = c == '[' && i + 2 < pattern.size() && pattern[i + 2] == ']' &&
                            (pattern[i + 1] == '*' || pattern[i + 1] == '?' || pattern[i + 1] == '[');
        if (quoted) {
            out += pattern[i + 1];
            i += 2;
        } else if (c == '*' || c == '?' || c == '[') {
            return std::nullopt;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace kavro::glob
