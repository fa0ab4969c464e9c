/*
 * Converts remembered window states to and from JSON text, and works out whether and where a
 * restored window can be reached on the monitors. Reading and writing both walk the table kFields,
 * so the key names, their order and the member types are set in one place. Parsing goes from the
 * whole text to one entry to one field, and a failure at any level is passed up until no map is
 * left. The geometry half computes in 64 bits and narrows only its final answer. Nothing here does
 * file or window work or keeps state between calls; the caller supplies the text, the map and the
 * monitors.
 */
#include "services/window_state/saved_state.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>

#include <nlohmann/json.hpp>

namespace kavro::services::window_state {
namespace {

// The file is read with the sorted JSON object: it is keyed by window label,
// and the order-keeping one finds a key by a linear search, which makes
// reading a file of many labels take time with the square of their number.
using SortedJson = nlohmann::json;

using Member = std::variant<uint32_t SavedWindowState::*, int32_t SavedWindowState::*, bool SavedWindowState::*>;

// Ties a JSON key to the member it fills. The array form of an entry has no keys and relies on the
// position in kFields alone, so reordering the rows changes what such a file means.
struct Field {
    const char* key;
    Member member;
};

// The keys of the state file, in their order.
const std::array<Field, 10> kFields = {{
    {"width", &SavedWindowState::width},
    {"height", &SavedWindowState::height},
    {"x", &SavedWindowState::x},
    {"y", &SavedWindowState::y},
    {"prev_x", &SavedWindowState::prev_x},
    {"prev_y", &SavedWindowState::prev_y},
    {"maximized", &SavedWindowState::maximized},
    {"visible", &SavedWindowState::visible},
    {"decorated", &SavedWindowState::decorated},
    {"fullscreen", &SavedWindowState::fullscreen},
}};

// A JSON integer within [low, high]; floating-point numbers do not count.
template <class Int>
std::optional<Int> integer_in_range(const SortedJson& value) {
    // Unsigned has to be tested first: the library's is_number_integer is also true for unsigned
    // values, and reading a huge one as int64_t could turn it negative. For int32_t, 2147483648 is
    // refused here.
    if (value.is_number_unsigned()) {
        const uint64_t n = value.get<uint64_t>();
        if (n > static_cast<uint64_t>(std::numeric_limits<Int>::max())) return std::nullopt;
        return static_cast<Int>(n);
    }
    if (value.is_number_integer()) {
        const int64_t n = value.get<int64_t>();
        // For an unsigned Int the lower bound is 0, so -1 is refused rather than wrapped to a
        // large width.
        if (n < static_cast<int64_t>(std::numeric_limits<Int>::min()) ||
            n > static_cast<int64_t>(std::numeric_limits<Int>::max()))
            return std::nullopt;
        return static_cast<Int>(n);
    }
    return std::nullopt;
}

// The member's type picks the accepted JSON type, with no conversion between them: 1 is not a
// boolean and true is not a number. On a mismatch the member keeps its value.
bool read_field(const SortedJson& value, SavedWindowState& state, const Member& member) {
    return std::visit(
        [&]<class T>(T SavedWindowState::*field) {
            if constexpr (std::is_same_v<T, bool>) {
                if (!value.is_boolean()) return false;
                state.*field = value.get<bool>();
            } else {
                auto n = integer_in_range<T>(value);
                if (!n) return false;
                state.*field = *n;
            }
            return true;
        },
        member);
}

std::optional<SavedWindowState> read_state(const SortedJson& value) {
    SavedWindowState state;
    if (value.is_array()) {
        // The size is checked before indexing, so a shorter array is refused, not read past its
        // end, and a longer one is refused too.
        if (value.size() != kFields.size()) return std::nullopt;
        for (size_t i = 0; i < kFields.size(); ++i)
            if (!read_field(value[i], state, kFields[i].member)) return std::nullopt;
        return state;
    }
    if (!value.is_object()) return std::nullopt;
    for (const Field& field : kFields) {
        auto it = value.find(field.key);
        if (it == value.end() || !read_field(*it, state, field.member)) return std::nullopt;
    }
    return state;
}

}  // namespace

Result<StateFlags> StateFlags::from_bits(uint32_t bits) {
    // Zero passes and selects no aspect; 5 selects SIZE and MAXIMIZED; 64 is refused because its
    // bit lies outside 63.
    if ((bits & ~ALL) != 0) return fail("Invalid state flags bits: " + std::to_string(bits));
    return StateFlags{bits};
}

std::optional<SavedStateMap> parse_state_file(std::string_view text) {
    const SortedJson root = SortedJson::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) return std::nullopt;  // also what a parse error gives
    SavedStateMap map;
    for (const auto& [label, value] : root.items()) {
        auto state = read_state(value);
        if (!state) return std::nullopt;
        map.insert_or_assign(label, *state);
    }
    return map;
}

// Written line by line, as a JSON writer lays out two-space indentation: the
// labels in the map's order, each entry's keys in the fields' order (which a
// sorted JSON object would not keep), in time linear in the labels.
std::string state_file_text(const SavedStateMap& map) {
    if (map.empty()) return "{}";
    std::string text = "{";
    for (const auto& [label, state] : map) {
        // A length of 1 means only the opening brace has been written, so this is the first entry
        // and takes no comma.
        text += text.size() == 1 ? "\n  " : ",\n  ";
        // Dumping the label as JSON adds its quotes and escapes. The replace handler substitutes
        // invalid UTF-8, where the default one would throw and abort the save.
        text += SortedJson(label).dump(-1, ' ', false, SortedJson::error_handler_t::replace);
        text += ": {";
        for (size_t i = 0; i < kFields.size(); ++i) {
            text += i == 0 ? "\n    \"" : ",\n    \"";
            text += kFields[i].key;
            text += "\": ";
            std::visit(
                [&]<class T>(T SavedWindowState::*member) {
                    if constexpr (std::is_same_v<T, bool>)
                        text += state.*member ? "true" : "false";
                    else
                        text += std::to_string(state.*member);
                },
                kFields[i].member);
        }
        text += "\n  }";
    }
    return text + "\n}";
}

bool intersects(const platform::Monitor& monitor, int32_t x, int32_t y, uint32_t width, uint32_t height) {
    const int64_t left = monitor.x, right = left + monitor.width;
    const int64_t top = monitor.y, bottom = top + monitor.height;
    const auto inside = [&](int64_t px, int64_t py) { return left <= px && px < right && top <= py && py < bottom; };
    // Widened before adding: int32_t plus uint32_t would be unsigned, and a window at x = -8 with
    // width 800 must end at 792.
    const int64_t x1 = x, x2 = x1 + width, y1 = y, y2 = y1 + height;
    return inside(x1, y1) || inside(x2, y1) || inside(x1, y2) || inside(x2, y2);
}

namespace {

struct Reach {
    int64_t width, height;  // the grip, physical pixels
};

Reach grip_on(const platform::Monitor& monitor, uint32_t window_width) {
    const double scale = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
    return {std::min<int64_t>(window_width, static_cast<int64_t>(kTitleBarGripWidth * scale)),
            static_cast<int64_t>(kTitleBarGripHeight * scale)};
}

bool title_bar_reachable(const platform::Monitor& monitor, int64_t x, int64_t y, uint32_t width) {
    const Reach grip = grip_on(monitor, width);
    const int64_t left = monitor.x, right = left + monitor.width;
    const int64_t top = monitor.y, bottom = top + monitor.height;
    // Negative when the two lie apart horizontally. On a monitor spanning 0 to 1920 at scale 1, a
    // window 800 wide at x = 1850 overlaps by 70, short of the 100 needed.
    const int64_t overlap = std::min(x + width, right) - std::max(x, left);
    return top <= y && y <= bottom - grip.height && overlap >= grip.width;
}

int64_t overlap_area(const platform::Monitor& monitor, int64_t x, int64_t y, uint32_t width, uint32_t height) {
    const int64_t w = std::min<int64_t>(x + width, int64_t{monitor.x} + monitor.width) - std::max<int64_t>(x, monitor.x);
    const int64_t h =
        std::min<int64_t>(y + height, int64_t{monitor.y} + monitor.height) - std::max<int64_t>(y, monitor.y);
    // Both extents must be positive: a window off the monitor diagonally has two negative ones,
    // whose product would pass for a real area.
    return w > 0 && h > 0 ? w * h : 0;
}

int32_t clamp_to_i32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::pair<int32_t, int32_t> keep_title_bar_reachable(const std::vector<platform::Monitor>& monitors, int32_t x,
                                                     int32_t y, uint32_t width, uint32_t height) {
    if (monitors.empty()) return {x, y};
    for (const auto& monitor : monitors)
        if (title_bar_reachable(monitor, x, y, width)) return {x, y};
    // On equal areas max_element keeps the first, so a window that overlaps no monitor goes to the
    // first in the list.
    const auto& target = *std::max_element(monitors.begin(), monitors.end(), [&](const auto& a, const auto& b) {
        return overlap_area(a, x, y, width, height) < overlap_area(b, x, y, width, height);
    });
    const Reach grip = grip_on(target, width);
    const int64_t left = target.x, right = left + target.width;
    const int64_t top = target.y, bottom = top + target.height;
    int64_t new_x = x, new_y = y;
    // Too far left: moved right until just the grip's width shows. With left at 0, a grip of 100
    // and a width of 800, x = -750 becomes -700.
    if (new_x + width < left + grip.width) new_x = left + grip.width - width;
    // Too far right: with the right edge at 1920, x = 1850 becomes 1820.
    if (new_x > right - grip.width) new_x = right - grip.width;
    // The inner max keeps the upper bound from falling below top on a monitor shorter than the
    // grip, since std::clamp is undefined for reversed bounds. On a monitor from 0 to 1080 at
    // scale 1, y = 1070 becomes 1040.
    new_y = std::clamp(new_y, top, std::max(top, bottom - grip.height));
    return {clamp_to_i32(new_x), clamp_to_i32(new_y)};
}

}  // namespace kavro::services::window_state
