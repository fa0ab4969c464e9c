/*
 * Turns the JSON sizes and positions of window commands into checked C++ values, and window and
 * monitor data back into JSON or a choice of monitor. Input passes two stages: the `read` and
 * `decode_` functions check shape, unit and range while the numbers stay in the page's own unit,
 * then `physical` applies a scale and checks again, since scaling can push an accepted number past
 * the limit. Failures travel back as `Result` text and nothing is thrown on purpose. The functions
 * share no state, so the monitor lookups work only on the list they are handed.
 */
#include "services/builtin/window/window_values.h"

#include <algorithm>
#include <cmath>

namespace kavro::services::window {
namespace {

using bridge::args::NumberRange;

// The match is exact, so "logical" in lower case is refused. Both decoders check that `value` is
// an object before calling this.
Result<Unit> decode_unit(const Json& value) {
    auto kind = value.find("kind");
    if (kind == value.end()) return fail("missing field `kind`");
    if (*kind == "Logical") return Unit::logical;
    if (*kind == "Physical") return Unit::physical;
    // A `kind` that is not a string is shown as its JSON text, so 3 appears as `3`; calling
    // get<std::string>() on it would throw.
    const std::string shown = kind->is_string() ? kind->get<std::string>() : kind->dump();
    return fail("unknown variant `" + shown + "`, expected `Logical` or `Physical`");
}

Result<double> decode_member(const Json& value, const char* name, NumberRange range) {
    auto member = value.find(name);
    if (member == value.end()) return fail(std::string("missing field `") + name + "`");
    if (!member->is_number()) return fail(std::string(name) + ": " + bridge::args::type_mismatch(*member, "f64"));
    const double number = member->get<double>();
    // Written as a negated "inside the range" test so that NaN, which fails every comparison, is
    // refused too.
    if (!(number >= static_cast<double>(range.min) && number <= static_cast<double>(range.max)))
        return fail(std::string(name) + ": invalid value: `" + member->dump() + "`, expected a number from " +
                    std::to_string(range.min) + " to " + std::to_string(range.max));
    return number;
}

double scaled(Unit unit, double value, double scale) { return unit == Unit::logical ? value * scale : value; }

}  // namespace

Result<std::string> checked_title(std::string title) {
    // Counts bytes, not characters: 4096 bytes pass, while 2049 two-byte UTF-8 letters make 4098
    // and are refused.
    if (title.size() > kLongestTitle)
        return fail("a window title has at most " + std::to_string(kLongestTitle) + " bytes; this one has " +
                    std::to_string(title.size()));
    return title;
}

// The two ends of `range` act differently: a side above the maximum fails, one below the minimum
// is raised to it. A logical width of 800 at scale 1.5 gives 1200.
Result<platform::PixelSize> DpiSize::physical(double scale, NumberRange range) const {
    const double w = std::round(scaled(unit, width, scale));
    const double h = std::round(scaled(unit, height, scale));
    for (double side : {w, h}) {
        if (side > static_cast<double>(range.max))
            return fail("a window side of " + std::to_string(static_cast<int64_t>(side)) +
                        " physical pixels is more than the largest, " + std::to_string(range.max));
    }
    // With kWindowSide, a logical side of 1 at scale 0.4 rounds to 0 and becomes 1. The casts come
    // after the upper check because converting a double that does not fit the integer type is
    // undefined.
    return platform::PixelSize{static_cast<uint32_t>(std::max(w, static_cast<double>(range.min))),
                               static_cast<uint32_t>(std::max(h, static_cast<double>(range.min)))};
}

Result<platform::PixelPoint> DpiPosition::physical(double scale) const {
    const double largest = kWindowCoordinate.max;
    // std::round takes halves away from zero, also on the negative side: -7 at scale 1.5 is -10.5
    // and becomes -11.
    const double px = std::round(scaled(unit, x, scale));
    const double py = std::round(scaled(unit, y, scale));
    if (std::abs(px) > largest || std::abs(py) > largest)
        return fail("a window position is at most " + std::to_string(kWindowCoordinate.max) +
                    " physical pixels from the desktop's origin each way");
    return platform::PixelPoint{static_cast<int32_t>(px), static_cast<int32_t>(py)};
}

// Members are checked in the order kind, width, height, and the first failure is the one reported.
Result<DpiSize> decode_size(const Json& value, NumberRange range) {
    if (!value.is_object()) return fail(bridge::args::type_mismatch(value, "a size { kind, width, height }"));
    auto unit = decode_unit(value);
    if (!unit) return fail(unit.error());
    auto width = decode_member(value, "width", range);
    if (!width) return fail(width.error());
    auto height = decode_member(value, "height", range);
    if (!height) return fail(height.error());
    return DpiSize{*unit, *width, *height};
}

Result<DpiPosition> decode_position(const Json& value) {
    if (!value.is_object()) return fail(bridge::args::type_mismatch(value, "a position { kind, x, y }"));
    auto unit = decode_unit(value);
    if (!unit) return fail(unit.error());
    auto x = decode_member(value, "x", kWindowCoordinate);
    if (!x) return fail(x.error());
    auto y = decode_member(value, "y", kWindowCoordinate);
    if (!y) return fail(y.error());
    return DpiPosition{*unit, *x, *y};
}

Result<LabelArg::Value> LabelArg::read(const bridge::Call& call) const {
    auto label = bridge::args::optional_text(call, "label");
    if (!label) return fail(label.error());
    return label->value_or(call.window_label);
}

Result<SizeArg::Value> SizeArg::read(const bridge::Call& call) const {
    std::optional<Json> found;
    if (optional) {
        auto read = bridge::args::optional_value(call, key);
        if (!read) return fail(read.error());
        found = std::move(*read);
    } else {
        auto read = bridge::args::value(call, key);
        if (!read) return fail(read.error());
        found = std::move(*read);
    }
    // No size is a success here, not a failure: the caller receives an empty Value and must test
    // for it.
    if (!found) return Value();
    auto size = decode_size(*found, range);
    // `decode_size` knows neither the argument nor the command, so both are added to its detail
    // here.
    if (!size) return fail(bridge::args::invalid_args(key, call.command, size.error()));
    return Value(*size);
}

Result<PositionArg::Value> PositionArg::read(const bridge::Call& call) const {
    auto found = bridge::args::value(call, key);
    if (!found) return fail(found.error());
    auto position = decode_position(*found);
    if (!position) return fail(bridge::args::invalid_args(key, call.command, position.error()));
    return *position;
}

Json size_json(uint32_t width, uint32_t height) { return Json{{"width", width}, {"height", height}}; }

Json position_json(int32_t x, int32_t y) { return Json{{"x", x}, {"y", y}}; }

Json monitor_json(const platform::Monitor& monitor) {
    const auto& work = monitor.work_area;
    return Json{{"name", monitor.name},
                {"position", position_json(monitor.x, monitor.y)},
                {"size", size_json(monitor.width, monitor.height)},
                {"scaleFactor", monitor.scale_factor},
                {"workArea", {{"position", position_json(work.x, work.y)}, {"size", size_json(work.width, work.height)}}}};
}

namespace {

// The length shared by two spans, 0 when they are apart. Without the clamp, a window missing a
// monitor by 100 on both axes would score -100 * -100 = 10000 and look like a match.
int64_t overlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) { return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0)); }

}  // namespace

std::optional<platform::Monitor> monitor_of(const platform::WindowGeometry& geometry,
                                            const std::vector<platform::Monitor>& monitors) {
    // The larger of the outer and inner extents is used, so an outer size smaller than the content
    // does not shrink the rectangle.
    const int64_t width = std::max(geometry.outer_width, geometry.width);
    const int64_t height = std::max(geometry.outer_height, geometry.height);
    std::optional<platform::Monitor> best;
    int64_t best_area = 0;
    for (const auto& monitor : monitors) {
        // Widening to 64 bits before adding keeps the monitor's far edge from wrapping. For a
        // window spanning 1800 to 2200 over monitors that meet at 1920, the widths are 120 and
        // 280, so at equal heights the second wins.
        const int64_t area = overlap(geometry.x, geometry.x + width, monitor.x, int64_t(monitor.x) + monitor.width) *
                             overlap(geometry.y, geometry.y + height, monitor.y, int64_t(monitor.y) + monitor.height);
        // The strict comparison keeps the earlier monitor on a tie and never picks one with no
        // overlap.
        if (area > best_area) best = monitor, best_area = area;
    }
    return best;
}

std::optional<platform::Monitor> monitor_at(int64_t x, int64_t y, const std::vector<platform::Monitor>& monitors) {
    // The far edges are excluded, so x = 1920 belongs to the monitor that starts there, not the
    // one that ends there. Where monitors overlap, as mirrored ones do, the first in the list
    // answers.
    for (const auto& monitor : monitors)
        if (x >= monitor.x && x < int64_t(monitor.x) + monitor.width && y >= monitor.y &&
            y < int64_t(monitor.y) + monitor.height)
            return monitor;
    return std::nullopt;
}

std::optional<platform::Monitor> primary_monitor(const std::vector<platform::Monitor>& monitors) {
    for (const auto& monitor : monitors)
        if (monitor.primary) return monitor;
    // Must come before front(), which is undefined on an empty vector.
    if (monitors.empty()) return std::nullopt;
    return monitors.front();
}

}  // namespace kavro::services::window
