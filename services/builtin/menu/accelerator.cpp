/*
 * Parses a text such as "Ctrl+Shift+S" in one pass without shared state: it finds the "+" that
 * separates the key, splits what precedes it into modifiers, then resolves the key. Names are
 * matched in any letter case, but the result carries the table's spelling, so later code sees one
 * form. The first problem found ends the parse with a reason, and no partly filled accelerator is
 * returned.
 */
#include "services/builtin/menu/accelerator.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "support/utf8.h"

namespace kavro::services::menu {
namespace {

// Longer than any accelerator anybody writes, and short enough to quote in
// an error.
constexpr size_t kLongestAccelerator = 64;

// The casts are needed because std::tolower is undefined for negative values, which non-ASCII
// bytes are where char is signed. The size test keeps std::equal from reading past the end of `b`.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

enum class Modifier { ctrl, shift, alt, super };

struct ModifierName {
    std::string_view name;
    Modifier modifier;
};
// Several names share one modifier, and "CmdOrCtrl" is ctrl while "Cmd" is super.
constexpr ModifierName kModifiers[] = {
    {"CmdOrCtrl", Modifier::ctrl}, {"CommandOrControl", Modifier::ctrl}, {"Ctrl", Modifier::ctrl},
    {"Control", Modifier::ctrl},   {"Shift", Modifier::shift},           {"Alt", Modifier::alt},
    {"Option", Modifier::alt},     {"Super", Modifier::super},           {"Cmd", Modifier::super},
    {"Command", Modifier::super},  {"Meta", Modifier::super},
};

struct KeyAlias {
    std::string_view alias;
    std::string_view key;
};
// The right-hand name is returned without being looked up in platform::kAcceleratorKeyNames, so a
// new row must spell it the way the platform does.
constexpr KeyAlias kKeyAliases[] = {
    {"Return", "Enter"},    {"Esc", "Escape"},       {"Del", "Delete"},   {"Ins", "Insert"},
    {"ArrowUp", "Up"},      {"ArrowDown", "Down"},   {"ArrowLeft", "Left"}, {"ArrowRight", "Right"},
    {"PgUp", "PageUp"},     {"PgDn", "PageDown"},
};

// The key as platform::Accelerator names it, or nothing.
std::optional<std::string> key_name(std::string_view text) {
    if (text.size() == 1) {
        const auto c = static_cast<unsigned char>(text[0]);
        // Accepts printable ASCII except the space and makes letters upper case, so "s" and "S"
        // give the same key. A non-ASCII character in UTF-8 takes several bytes and so never gets
        // here whole.
        if (c > ' ' && c < 0x7F) return std::string(1, static_cast<char>(std::toupper(c)));
        return std::nullopt;
    }
    for (std::string_view name : platform::kAcceleratorKeyNames)
        if (equal_ignoring_case(text, name)) return std::string(name);
    for (const auto& [alias, key] : kKeyAliases)
        if (equal_ignoring_case(text, alias)) return std::string(key);
    // The caller has refused an empty key and one-character keys returned above, so one or two
    // digits follow the F and std::stoi can neither throw nor overflow.
    if ((text[0] == 'F' || text[0] == 'f') && text.size() <= 3 &&
        std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        const int number = std::stoi(std::string(text.substr(1)));
        // "F24" passes and "F25" does not; "F05" is refused for its leading zero although it reads
        // as 5.
        if (number >= 1 && number <= 24 && text[1] != '0') return "F" + std::to_string(number);
    }
    return std::nullopt;
}

}  // namespace

Result<platform::Accelerator> parse_accelerator(std::string_view text) {
    auto invalid = [&](const std::string& why) -> Result<platform::Accelerator> {
        // Cut on a character boundary: the page reads the text it wrote.
        std::string quoted(text.substr(0, utf8::floor_char_boundary(text, kLongestAccelerator)));
        if (text.size() > kLongestAccelerator) quoted += "…";
        return fail("invalid accelerator `" + quoted + "`: " + why);
    };
    if (text.empty()) return invalid("it is empty");
    // The number in this text repeats kLongestAccelerator and has to change with it.
    if (text.size() > kLongestAccelerator) return invalid("it is longer than 64 bytes");

    // The key comes after the last "+"; in "Ctrl++" the key is "+" itself.
    std::string_view key_text = text;
    std::vector<std::string_view> modifiers;
    // Being optional, it tells "F4", which has no modifiers, from "+S", whose modifier text is
    // empty and must fail.
    std::optional<std::string_view> modifier_text;
    // A lone "+" is a key without modifiers; splitting it would leave an empty key.
    if (text != "+") {
        if (text.ends_with("++")) {
            key_text = "+";
            // Drops both the separator and the key: "Ctrl++" leaves "Ctrl", and "++" leaves an
            // empty text that is refused below.
            modifier_text = text.substr(0, text.size() - 2);
        } else if (const size_t last = text.rfind('+'); last != std::string_view::npos) {
            key_text = text.substr(last + 1);
            modifier_text = text.substr(0, last);
        }
    }
    if (modifier_text) {
        for (size_t start = 0;;) {
            const size_t plus = modifier_text->find('+', start);
            // For "Ctrl+Shift" this takes 4 characters from 0, then everything from 5, as a count
            // of npos means the rest. Empty parts are kept so that "Ctrl++S" is refused below.
            modifiers.push_back(modifier_text->substr(start, plus == std::string_view::npos ? plus : plus - start));
            if (plus == std::string_view::npos) break;
            start = plus + 1;
        }
    }

    platform::Accelerator accelerator;
    for (std::string_view part : modifiers) {
        const ModifierName* found = nullptr;
        for (const auto& row : kModifiers)
            if (equal_ignoring_case(part, row.name)) found = &row;
        if (!found) return invalid(part.empty() ? "a \"+\" with nothing before it" : "unknown modifier `" + std::string(part) + "`");
        bool* flag = found->modifier == Modifier::ctrl    ? &accelerator.ctrl
                     : found->modifier == Modifier::shift ? &accelerator.shift
                     : found->modifier == Modifier::alt   ? &accelerator.alt
                                                          : &accelerator.super;
        // Repeats are judged by modifier, not by name, so "Cmd+Super+K" fails too.
        if (*flag) return invalid("a modifier given twice");
        *flag = true;
    }
    // Reached by "Ctrl+". Modifiers are checked first, so "Foo+" is reported as an unknown
    // modifier.
    if (key_text.empty()) return invalid("no key after the modifiers");
    auto key = key_name(key_text);
    if (!key) return invalid("unknown key `" + std::string(key_text) + "`");
    accelerator.key = *key;
    return accelerator;
}

}  // namespace kavro::services::menu
