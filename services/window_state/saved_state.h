// What the window-state service remembers of a window, the state file's
// text, and the monitor tests of a restore.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "support/result.h"

namespace kavro::services::window_state {

// Which aspects of a window are captured, saved and restored.
struct StateFlags {
    static constexpr uint32_t SIZE = 1;         // inner size
    static constexpr uint32_t POSITION = 2;     // outer position, and the one before the last move
    static constexpr uint32_t MAXIMIZED = 4;
    static constexpr uint32_t VISIBLE = 8;
    static constexpr uint32_t DECORATIONS = 16;
    static constexpr uint32_t FULLSCREEN = 32;
    static constexpr uint32_t ALL = 63;

    uint32_t bits = ALL;

    bool has(uint32_t flag) const { return (bits & flag) != 0; }
    // Fails with "Invalid state flags bits: <bits>" for a bit outside ALL.
    static Result<StateFlags> from_bits(uint32_t bits);
};

// One window's remembered state; sizes and positions in physical pixels.
// The members' order is the order of the keys in the state file.
struct SavedWindowState {
    uint32_t width = 0;    // inner (content area)
    uint32_t height = 0;
    int32_t x = 0;         // outer (frame) left edge
    int32_t y = 0;
    int32_t prev_x = 0;    // the position before the last move
    int32_t prev_y = 0;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;

    bool operator==(const SavedWindowState&) const = default;
};

// Window label to state; labels are only ever added.
using SavedStateMap = std::map<std::string, SavedWindowState>;

// The largest state file read at start-up. About 140,000 windows' entries,
// years of sessions; a larger file is taken as faulty rather than holding up
// the start and the memory.
inline constexpr size_t kLargestStateFile = size_t{32} << 20;

// Reads a state file: one object per label, each an object with the ten keys
// (others ignored) or an array of the ten values in order. Any fault
// anywhere gives no map at all.
std::optional<SavedStateMap> parse_state_file(std::string_view text);

// The state file's text: two-space indentation, no newline at the end.
std::string state_file_text(const SavedStateMap& map);

// Whether a corner of the rectangle lies on the monitor (right and bottom
// edges excluded).
bool intersects(const platform::Monitor& monitor, int32_t x, int32_t y, uint32_t width, uint32_t height);

// Where a window placed at (x, y) has to go, the least distance, so that its
// title bar can be grabbed on a monitor: its top edge at least
// kTitleBarGripHeight above the monitor's bottom and not above its top, and a
// stretch of its top at least kTitleBarGripWidth wide on it (both scaled to
// the monitor). Unchanged when that holds on some monitor already; otherwise
// moved onto the monitor that holds most of the window.
inline constexpr int32_t kTitleBarGripWidth = 100;   // logical pixels
inline constexpr int32_t kTitleBarGripHeight = 40;
std::pair<int32_t, int32_t> keep_title_bar_reachable(const std::vector<platform::Monitor>& monitors, int32_t x,
                                                     int32_t y, uint32_t width, uint32_t height);

}  // namespace kavro::services::window_state
