// The values window commands take and answer: sizes and positions as the
// page API sends them ({ kind: "Logical" | "Physical", ... }), and the JSON
// shapes of sizes, positions and monitors the page API reads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bridge/args.h"
#include "bridge/call.h"
#include "platform/windows.h"
#include "support/json.h"
#include "support/result.h"

namespace kavro::services::window {

// Both ends included. A side is at most what a window can be
// (kLargestWindowExtent), a position within what X11 can address.
inline constexpr bridge::args::NumberRange kWindowSide{1, platform::kLargestWindowExtent};
inline constexpr bridge::args::NumberRange kSizeLimit{0, platform::kLargestWindowExtent};
inline constexpr bridge::args::NumberRange kWindowCoordinate{-static_cast<int64_t>(platform::kLargestWindowExtent),
                                                             platform::kLargestWindowExtent};

// A window title is for people to read: a longer one is refused rather than
// handed to the window manager (and every panel that shows it).
inline constexpr size_t kLongestTitle = 4096;  // bytes
// The title, or the failure detail for one that is too long.
Result<std::string> checked_title(std::string title);

enum class Unit { logical, physical };

// A size or position with its unit, read from a JSON value.
struct DpiSize {
    Unit unit = Unit::logical;
    double width = 0, height = 0;
    // In physical pixels at `scale`, each side within `range` once scaled.
    Result<platform::PixelSize> physical(double scale, bridge::args::NumberRange range) const;
};
struct DpiPosition {
    Unit unit = Unit::logical;
    double x = 0, y = 0;
    Result<platform::PixelPoint> physical(double scale) const;
};

// The detail of the failure is the argument failure's ("width: invalid
// value: ..."); `range` bounds each member before any scaling.
Result<DpiSize> decode_size(const Json& value, bridge::args::NumberRange range);
Result<DpiPosition> decode_position(const Json& value);

// The argument `label`: the window a command acts on; absent or null, the
// calling page's own window (the page scripts' title-bar double click sends
// none).
struct LabelArg {
    using Value = std::string;
    Result<Value> read(const bridge::Call& call) const;
};
inline Result<std::string> read_label(const bridge::Call& call) { return LabelArg{}.read(call); }

// Argument fields: `value` holding a size or position, optionally null.
struct SizeArg {
    using Value = std::optional<DpiSize>;
    std::string key;
    bridge::args::NumberRange range;
    bool optional = false;
    Result<Value> read(const bridge::Call& call) const;
};
struct PositionArg {
    using Value = DpiPosition;
    std::string key;
    Result<Value> read(const bridge::Call& call) const;
};

Json size_json(uint32_t width, uint32_t height);
Json position_json(int32_t x, int32_t y);
// { name, position, size, scaleFactor, workArea: { position, size } }
Json monitor_json(const platform::Monitor& monitor);

// The monitor the window's outer rectangle overlaps most, or none when it
// overlaps none (a window placed off every screen).
std::optional<platform::Monitor> monitor_of(const platform::WindowGeometry& geometry,
                                            const std::vector<platform::Monitor>& monitors);
// The monitor holding the point (physical pixels), or none.
std::optional<platform::Monitor> monitor_at(int64_t x, int64_t y, const std::vector<platform::Monitor>& monitors);
// The primary monitor; the first one when none is marked primary.
std::optional<platform::Monitor> primary_monitor(const std::vector<platform::Monitor>& monitors);

}  // namespace kavro::services::window
