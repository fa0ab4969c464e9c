#include "services/builtin/window/appearance.h"

#include <array>
#include <cmath>
#include <span>
#include <string_view>
#include <utility>

#include "bridge/args.h"

namespace kavro::services::window {
namespace {

using bridge::args::type_mismatch;

// A name a page sent, as an error text shows it: a long one by its length
// only, so that a megabyte of text is not sent back.
std::string shown(const std::string& name) {
    constexpr size_t kLongestShown = 64;
    if (name.size() > kLongestShown) return "(a text of " + std::to_string(name.size()) + " bytes)";
    return "`" + name + "`";
}

template <class T, size_t N>
Result<T> decode_variant(const Json& value, const std::array<std::pair<std::string_view, T>, N>& names,
                         std::string_view what) {
    if (!value.is_string()) return fail(type_mismatch(value, what));
    const std::string& name = value.get_ref<const std::string&>();
    for (const auto& [known, variant] : names)
        if (known == name) return variant;
    std::string expected;
    for (const auto& [known, variant] : names)
        expected += (expected.empty() ? "`" : ", `") + std::string(known) + "`";
    return fail("unknown variant " + shown(name) + ", expected one of " + expected);
}

// The page API's cursor icons and the CSS names the desktop shows them by.
constexpr std::array<std::pair<std::string_view, std::string_view>, 35> kCursors{{
    {"Default", ""},  // the page's own cursors
    {"Crosshair", "crosshair"},
    {"Hand", "pointer"},
    {"Arrow", "default"},
    {"Move", "move"},
    {"Text", "text"},
    {"Wait", "wait"},
    {"Help", "help"},
    {"Progress", "progress"},
    {"NotAllowed", "not-allowed"},
    {"ContextMenu", "context-menu"},
    {"Cell", "cell"},
    {"VerticalText", "vertical-text"},
    {"Alias", "alias"},
    {"Copy", "copy"},
    {"NoDrop", "no-drop"},
    {"Grab", "grab"},
    {"Grabbing", "grabbing"},
    {"AllScroll", "all-scroll"},
    {"ZoomIn", "zoom-in"},
    {"ZoomOut", "zoom-out"},
    {"EResize", "e-resize"},
    {"NResize", "n-resize"},
    {"NeResize", "ne-resize"},
    {"NwResize", "nw-resize"},
    {"SResize", "s-resize"},
    {"SeResize", "se-resize"},
    {"SwResize", "sw-resize"},
    {"WResize", "w-resize"},
    {"EwResize", "ew-resize"},
    {"NsResize", "ns-resize"},
    {"NeswResize", "nesw-resize"},
    {"NwseResize", "nwse-resize"},
    {"ColResize", "col-resize"},
    {"RowResize", "row-resize"},
}};

using platform::WindowEdge;
constexpr std::array<std::pair<std::string_view, WindowEdge>, 8> kEdges{{
    {"East", WindowEdge::east},
    {"North", WindowEdge::north},
    {"NorthEast", WindowEdge::north_east},
    {"NorthWest", WindowEdge::north_west},
    {"South", WindowEdge::south},
    {"SouthEast", WindowEdge::south_east},
    {"SouthWest", WindowEdge::south_west},
    {"West", WindowEdge::west},
}};

using platform::ThemeChoice;
constexpr std::array<std::pair<std::string_view, ThemeChoice>, 2> kThemes{{
    {"light", ThemeChoice::light},
    {"dark", ThemeChoice::dark},
}};

using State = platform::LauncherProgress::State;
constexpr std::array<std::pair<std::string_view, State>, 5> kProgressStates{{
    {"none", State::none},
    {"normal", State::normal},
    {"indeterminate", State::indeterminate},
    {"paused", State::paused},
    {"error", State::error},
}};

constexpr std::array<std::pair<std::string_view, TitleBarStyle>, 3> kTitleBarStyles{{
    {"visible", TitleBarStyle::visible},
    {"transparent", TitleBarStyle::transparent},
    {"overlay", TitleBarStyle::overlay},
}};

Result<uint8_t> decode_channel(const Json& value, const std::string& where) {
    if (!value.is_number()) return fail(where + ": " + type_mismatch(value, "u8"));
    const double number = value.get<double>();
    if (!(number >= 0 && number <= 255) || std::trunc(number) != number)
        return fail(where + ": invalid value: `" + value.dump() + "`, expected an integer from 0 to 255");
    return static_cast<uint8_t>(number);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Result<platform::Color> decode_hex_color(const std::string& text) {
    const auto invalid = [&] {
        return fail("invalid value: " + shown(text) + ", expected a colour \"#rgb\", \"#rgba\", \"#rrggbb\" or \"#rrggbbaa\"");
    };
    const size_t digits = text.size() - 1;
    if (!text.starts_with('#') || (digits != 3 && digits != 4 && digits != 6 && digits != 8)) return invalid();
    const bool short_form = digits <= 4;
    std::array<uint8_t, 4> parts{0, 0, 0, 255};
    for (size_t part = 0; part < (short_form ? digits : digits / 2); ++part) {
        if (short_form) {
            const int d = hex_digit(text[1 + part]);
            if (d < 0) return invalid();
            parts[part] = static_cast<uint8_t>(d * 17);
        } else {
            const int high = hex_digit(text[1 + 2 * part]), low = hex_digit(text[2 + 2 * part]);
            if (high < 0 || low < 0) return invalid();
            parts[part] = static_cast<uint8_t>(high * 16 + low);
        }
    }
    return platform::Color{parts[0], parts[1], parts[2], parts[3]};
}

template <class Decoded, class Decode>
Result<Decoded> read_with(const bridge::Call& call, const std::string& key, Decode decode) {
    auto found = bridge::args::value(call, key);
    if (!found) return fail(found.error());
    auto decoded = decode(*found);
    if (!decoded) return fail(bridge::args::invalid_args(key, call.command, decoded.error()));
    return std::move(*decoded);
}

}  // namespace

Result<platform::Color> decode_color(const Json& value) {
    if (value.is_string()) return decode_hex_color(value.get_ref<const std::string&>());
    std::array<uint8_t, 4> parts{0, 0, 0, 255};
    if (value.is_array()) {
        if (value.size() != 3 && value.size() != 4)
            return fail("invalid length " + std::to_string(value.size()) + ", expected [r, g, b] or [r, g, b, a]");
        for (size_t i = 0; i < value.size(); ++i) {
            auto part = decode_channel(value[i], "at index " + std::to_string(i));
            if (!part) return fail(part.error());
            parts[i] = *part;
        }
        return platform::Color{parts[0], parts[1], parts[2], parts[3]};
    }
    if (value.is_object()) {
        const char* names[] = {"red", "green", "blue", "alpha"};
        for (size_t i = 0; i < 4; ++i) {
            auto member = value.find(names[i]);
            if (member == value.end()) {
                if (i == 3) break;
                return fail(std::string("missing field `") + names[i] + "`");
            }
            auto part = decode_channel(*member, names[i]);
            if (!part) return fail(part.error());
            parts[i] = *part;
        }
        return platform::Color{parts[0], parts[1], parts[2], parts[3]};
    }
    return fail(type_mismatch(value, "a colour: [r, g, b, a?], { red, green, blue, alpha? } or \"#rrggbb\""));
}

Result<std::string> css_cursor(const Json& value) {
    auto name = decode_variant(value, kCursors, "a cursor icon name");
    if (!name) return fail(name.error());
    return std::string(*name);
}

Result<WindowEdge> decode_edge(const Json& value) { return decode_variant(value, kEdges, "a resize direction"); }

Result<ThemeChoice> decode_theme(const Json& value) {
    if (value.is_null()) return ThemeChoice::desktop;
    return decode_variant(value, kThemes, "a theme");
}

Result<TitleBarStyle> decode_title_bar_style(const Json& value) {
    return decode_variant(value, kTitleBarStyles, "a title bar style");
}

Result<ProgressRequest> decode_progress(const Json& value) {
    ProgressRequest request;
    if (value.is_null()) return request;
    if (!value.is_object()) return fail(type_mismatch(value, "a progress { status?, progress?, desktopFilename? }"));
    if (auto progress = value.find("progress"); progress != value.end() && !progress->is_null()) {
        if (!progress->is_number()) return fail("progress: " + type_mismatch(*progress, "f64"));
        const double percent = progress->get<double>();
        if (!(percent >= 0 && percent <= 100))
            return fail("progress: invalid value: `" + progress->dump() + "`, expected a number from 0 to 100");
        request.progress.fraction = percent / 100;
        request.progress.state = State::normal;
    }
    if (auto status = value.find("status"); status != value.end() && !status->is_null()) {
        auto state = decode_variant(*status, kProgressStates, "a progress status");
        if (!state) return fail("status: " + state.error());
        request.progress.state = *state;
    }
    if (auto name = value.find("desktopFilename"); name != value.end() && !name->is_null()) {
        if (!name->is_string()) return fail("desktopFilename: " + type_mismatch(*name, "a string"));
        request.desktop_filename = name->get<std::string>();
    }
    return request;
}

Result<OptionalColorArg::Value> OptionalColorArg::read(const bridge::Call& call) const {
    auto found = bridge::args::optional_value(call, key);
    if (!found) return fail(found.error());
    if (!*found) return Value();
    auto color = decode_color(**found);
    if (!color) return fail(bridge::args::invalid_args(key, call.command, color.error()));
    return Value(*color);
}

Result<CursorIconArg::Value> CursorIconArg::read(const bridge::Call& call) const {
    return read_with<Value>(call, key, css_cursor);
}

Result<EdgeArg::Value> EdgeArg::read(const bridge::Call& call) const { return read_with<Value>(call, key, decode_edge); }

Result<ThemeArg::Value> ThemeArg::read(const bridge::Call& call) const {
    auto found = bridge::args::optional_value(call, key);
    if (!found) return fail(found.error());
    auto theme = decode_theme(found->value_or(nullptr));
    if (!theme) return fail(bridge::args::invalid_args(key, call.command, theme.error()));
    return *theme;
}

Result<ProgressArg::Value> ProgressArg::read(const bridge::Call& call) const {
    auto found = bridge::args::optional_value(call, key);
    if (!found) return fail(found.error());
    auto progress = decode_progress(found->value_or(nullptr));
    if (!progress) return fail(bridge::args::invalid_args(key, call.command, progress.error()));
    return std::move(*progress);
}

Result<TitleBarStyleArg::Value> TitleBarStyleArg::read(const bridge::Call& call) const {
    return read_with<Value>(call, key, decode_title_bar_style);
}

}  // namespace kavro::services::window
