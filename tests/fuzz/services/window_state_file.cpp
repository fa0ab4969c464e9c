// Feeds the window-state file loader. A file yields a map exactly when it is
// a JSON object whose every value is a window's state (an object with the
// ten keys, others ignored, or an array of the ten values in order; sizes
// unsigned and positions signed 32-bit integers, states booleans); any other
// file counts as absent. A map written out is the layout the file is
// written in (two-space indentation, the ten keys in order, "{}" when empty)
// and reads back to the same map.
#include <limits>

#include "services/window_state/saved_state.h"
#include "support/json.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::fuzz::shown;
using kavro::services::window_state::SavedStateMap;
using kavro::services::window_state::SavedWindowState;
using SortedJson = nlohmann::json;

constexpr const char* kKeys[] = {"width", "height", "x", "y", "prev_x", "prev_y",
                                  "maximized", "visible", "decorated", "fullscreen"};

template <class Int>
bool fits(const SortedJson& v) {
    if (!v.is_number_integer()) return false;  // floating point never counts
    if (v.is_number_unsigned()) return v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<Int>::max());
    const int64_t n = v.get<int64_t>();
    return n >= std::numeric_limits<Int>::min() && n <= std::numeric_limits<Int>::max();
}

bool is_state(const SortedJson& value) {
    auto field = [](size_t i, const SortedJson& v) {
        if (i < 2) return fits<uint32_t>(v);
        if (i < 6) return fits<int32_t>(v);
        return v.is_boolean();
    };
    if (value.is_array()) {
        if (value.size() != 10) return false;
        for (size_t i = 0; i < 10; ++i)
            if (!field(i, value[i])) return false;
        return true;
    }
    if (!value.is_object()) return false;
    for (size_t i = 0; i < 10; ++i)
        if (!value.contains(kKeys[i]) || !field(i, value[kKeys[i]])) return false;
    return true;
}

// The file's layout as a JSON writer gives it.
std::string written_by_json(const SavedStateMap& map) {
    kavro::Json root = kavro::Json::object();
    for (const auto& [label, state] : map) {
        kavro::Json entry = kavro::Json::object();
        entry["width"] = state.width;
        entry["height"] = state.height;
        entry["x"] = state.x;
        entry["y"] = state.y;
        entry["prev_x"] = state.prev_x;
        entry["prev_y"] = state.prev_y;
        entry["maximized"] = state.maximized;
        entry["visible"] = state.visible;
        entry["decorated"] = state.decorated;
        entry["fullscreen"] = state.fullscreen;
        root[label] = std::move(entry);
    }
    return root.dump(2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace ws = kavro::services::window_state;
    const std::string_view text = kavro::fuzz::as_text(data, size);
    const auto map = ws::parse_state_file(text);

    const SortedJson json = SortedJson::parse(text, nullptr, false);
    bool expected = json.is_object();
    if (expected)
        for (const auto& [label, value] : json.items()) expected = expected && is_state(value);
    KAVRO_FUZZ_CHECK(map.has_value() == expected, std::string("the file ") + (map ? "yields a map" : "counts as absent") +
                                                      ": " + shown(text));
    if (!map) return 0;
    KAVRO_FUZZ_CHECK(map->size() == json.size(), "one entry per label");

    const std::string written = ws::state_file_text(*map);
    KAVRO_FUZZ_CHECK(written == written_by_json(*map), "the layout of a JSON writer: " + shown(written));
    const auto again = ws::parse_state_file(written);
    KAVRO_FUZZ_CHECK(again && *again == *map, "a written map reads back to itself");
    return 0;
}
