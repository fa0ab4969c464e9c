/*
 * Turns an optional program name into the argument list that opens a text. A name is looked up in
 * a fixed table, and the row found, or null for the default handler, then supplies the leading
 * words of the command. Rows live in static storage, so pointers to them stay valid while the
 * program runs.
 */
#include "services/shell_open/open_with.h"

#include <algorithm>
#include <array>

namespace kavro::services {

namespace {

// The desktop's default handler, found through the search path.
constexpr std::string_view kDefaultHandler[] = {"xdg-open"};
constexpr std::string_view kGio[] = {"gio", "open"};
constexpr std::string_view kGnomeOpen[] = {"gnome-open"};
constexpr std::string_view kKdeOpen[] = {"kde-open"};
constexpr std::string_view kWslview[] = {"wslview"};
constexpr std::string_view kFirefox[] = {"firefox"};
constexpr std::string_view kChrome[] = {"google-chrome"};
constexpr std::string_view kChromium[] = {"chromium"};

// "start" (Windows) and Safari (macOS) have no program here.
constexpr std::array<OpenWith, 12> kTable{{
    {"open", kDefaultHandler},
    {"start", {}},
    {"xdg-open", kDefaultHandler},
    {"gio", kGio},
    {"gnome-open", kGnomeOpen},
    {"kde-open", kKdeOpen},
    {"wslview", kWslview},
    {"firefox", kFirefox},
    {"chrome", kChrome},
    {"google chrome", kChrome},
    {"chromium", kChromium},
    {"safari", {}},
}};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Lengths must agree too, so "chrom" does not match "chromium".
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

std::span<const OpenWith> open_with_table() { return kTable; }

// A listed name without a program, such as "safari", still succeeds here; only open_command shows
// the gap, by returning an empty list.
Result<const OpenWith*> find_open_with(std::string_view name) {
    for (const OpenWith& row : kTable)
        if (equal_ignoring_case(row.name, name)) return &row;
    return fail("unknown program " + std::string(name));
}

std::vector<std::string> open_command(const OpenWith* with, const std::string& text) {
    std::span<const std::string_view> program = with ? with->command : std::span(kDefaultHandler);
    if (program.empty()) return {};
    std::vector<std::string> argv(program.begin(), program.end());
    // The text stays one argument even with spaces in it: the "gio" row and "a b" give {"gio",
    // "open", "a b"}.
    argv.push_back(text);
    return argv;
}

}  // namespace kavro::services
