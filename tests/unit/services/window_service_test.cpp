/*
 * Checks the window commands from the JSON a page sends to the action the platform records, and
 * the state it reports back. Tests set a window's geometry and flags directly, call the service
 * and compare the answer, the recorded lines or both; an empty record proves that a refusal came
 * before the platform. Sizes and positions are turned into physical pixels on the way and checked
 * before and after scaling. Icons may take a detour through a worker, so their order is tested as
 * well. Colours, icon scaling and the address of a new window are also tested as plain functions.
 */
#include "services/builtin/window/window_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>
#include <string>

#include "services/builtin/image/image.h"
#include "services/builtin/resources/resource_table.h"
#include "services/builtin/window/appearance.h"
#include "services/builtin/window/window_creation.h"
#include "services/builtin/window/window_icon.h"
#include "services/builtin/window/window_values.h"
#include "support/name_rule.h"
#include "tests/unit/services/service_fixture.h"

namespace kavro::services {
namespace {

using testing::call;
using testing::TestHost;

class WindowServiceTest : public ::testing::Test {
protected:
    // Opens the one window most tests use and then clears the record, so that a test sees only
    // what its own calls did.
    WindowServiceTest() {
        EXPECT_TRUE(service.init(host));
        EXPECT_TRUE(fake.create_window({.label = "main", .url = "bridge://localhost/app", .title = "Main",
                                        .inner_size = {1280, 800}}));
        fake.calls.clear();
    }

    // Gives the state itself and not a copy, so a test can change the window behind the service's
    // back. An unknown label throws.
    platform::WindowGeometry& geometry(const std::string& label = "main") { return fake.windows.at(label).geometry; }
    // Looks for the complete line anywhere in the record. Use it where other lines may be present;
    // tests that allow nothing else compare the whole list.
    bool recorded(const std::string& entry) const {
        return std::ranges::find(fake.calls, entry) != fake.calls.end();
    }

    TestHost host;
    testing::FakePlatform& fake = host.fake;
    WindowService service{fake};
};

TEST_F(WindowServiceTest, QueriesAnswerPhysicalPixelsStatesAndFlagsInThePageApisShapes) {
    auto& g = geometry();
    // Inner and outer values differ in each coordinate, so an answer taken from the wrong
    // rectangle would be noticed.
    g = {.x = 100, .y = 50, .width = 2560, .height = 1600, .scale_factor = 2, .maximized = true,
         .minimized = false, .visible = true, .decorated = false, .fullscreen = false, .focused = true,
         .resizable = true, .inner_x = 104, .inner_y = 130, .outer_width = 2568, .outer_height = 1684};
    // Only this flag is set. The answers for maximizable, minimizable, enabled and always on top
    // therefore show what a window starts with.
    fake.windows.at("main").flags[platform::WindowFlag::closable] = false;
    fake.desktop_theme = "dark";
    // The sizes are answered as they stand in the geometry, 2560 by 1600, and not divided by the
    // scale factor of 2, which is a query of its own.
    const std::pair<const char*, Json> cases[] = {
        {"scale_factor", 2.0},
        {"inner_position", {{"x", 104}, {"y", 130}}},
        {"outer_position", {{"x", 100}, {"y", 50}}},
        {"inner_size", {{"width", 2560}, {"height", 1600}}},
        {"outer_size", {{"width", 2568}, {"height", 1684}}},
        {"is_maximized", true},
        {"is_minimized", false},
        {"is_fullscreen", false},
        {"is_focused", true},
        {"is_decorated", false},
        {"is_visible", true},
        {"is_resizable", true},
        {"is_closable", false},
        {"is_maximizable", true},
        {"is_minimizable", true},
        {"is_enabled", true},
        {"is_always_on_top", false},
        {"title", "Main"},
        {"theme", "dark"},
    };
    for (const auto& [command, expected] : cases)
        EXPECT_EQ(call(service, command, {{"label", "main"}}).value(), expected) << command;
}

TEST_F(WindowServiceTest, AWindowThatIsNotOpenOrNoLabelIsAClearFailure) {
    // One list mixes queries and actions because they share the lookup of the window, and with it
    // the failure text.
    for (const char* command : {"inner_size", "is_closable", "title", "theme", "current_monitor", "minimize", "close",
                                "set_focus", "internal_toggle_maximize"})
        EXPECT_EQ(call(service, command, {{"label", "nowhere"}}).failure(), "window not found") << command;
    EXPECT_EQ(call(service, "set_title", {{"label", "nowhere"}, {"value", "t"}}).failure(), "window not found");
    // A label of the wrong type is an argument error and not a window that was not found.
    EXPECT_EQ(call(service, "inner_size", {{"label", 7}}).failure(),
              "invalid args `label` for command `inner_size`: invalid type: integer `7`, expected a string");
    // The command is known to the service and refused for the platform, although the window
    // exists.
    EXPECT_EQ(call(service, "activity_name", {{"label", "main"}}).failure(), "activity_name is not available on linux");
}

TEST_F(WindowServiceTest, MonitorsAnswerTheirRectanglesAndWorkAreasAndAreFoundByOverlapOrPoint) {
    // The two screens lie side by side and share the edge at x = 1920. The left one loses 30
    // pixels at the top to its work area, the right one 40 at the bottom.
    fake.connected_monitors = {
        {.x = 0, .y = 0, .width = 1920, .height = 1080, .scale_factor = 1, .name = "left",
         .work_area = {0, 30, 1920, 1050}, .primary = false},
        {.x = 1920, .y = 0, .width = 2560, .height = 1440, .scale_factor = 2, .name = "right",
         .work_area = {1920, 0, 2560, 1400}, .primary = true},
    };
    const Json right = {{"name", "right"},
                        {"position", {{"x", 1920}, {"y", 0}}},
                        {"size", {{"width", 2560}, {"height", 1440}}},
                        {"scaleFactor", 2.0},
                        {"workArea", {{"position", {{"x", 1920}, {"y", 0}}}, {"size", {{"width", 2560}, {"height", 1400}}}}}};
    EXPECT_EQ(call(service, "available_monitors", Json::object()).value().size(), 2u);
    EXPECT_EQ(call(service, "available_monitors", Json::object()).value()[1], right);
    EXPECT_EQ(call(service, "primary_monitor", Json::object()).value(), right);

    // Mostly on the right one, a little on the left.
    geometry() = {.x = 1800, .y = 100, .width = 1000, .height = 600, .outer_width = 1000, .outer_height = 640};
    // The window covers x from 1800 to 2800: 120 pixels on the left screen and 880 on the right,
    // so the larger part decides and not the window's corner.
    EXPECT_EQ(call(service, "current_monitor", {{"label", "main"}}).value()["name"], "right");
    geometry().x = 10000;  // off every screen
    EXPECT_EQ(call(service, "current_monitor", {{"label", "main"}}).value(), nullptr);

    // A screen's right edge does not belong to it. The left one covers x from 0 to 1919, and 1920
    // is the first column of the right one.
    EXPECT_EQ(call(service, "monitor_from_point", {{"x", 1919}, {"y", 0}}).value()["name"], "left");
    EXPECT_EQ(call(service, "monitor_from_point", {{"x", 1920}, {"y", 0}}).value()["name"], "right");
    EXPECT_EQ(call(service, "monitor_from_point", {{"x", -1}, {"y", 0}}).value(), nullptr);

    fake.connected_monitors[1].primary = false;  // none marked: the first one
    EXPECT_EQ(call(service, "primary_monitor", Json::object()).value()["name"], "left");
    fake.connected_monitors.clear();
    // Without any screen the primary one is null, while the list is an empty array and not null.
    EXPECT_EQ(call(service, "primary_monitor", Json::object()).value(), nullptr);
    EXPECT_EQ(call(service, "available_monitors", Json::object()).value(), Json::array());
}

TEST_F(WindowServiceTest, ThePointerAndTheWindowsAreListed) {
    // A desktop can reach left of its origin, so a negative coordinate is an ordinary position.
    fake.pointer = platform::PixelPoint{-5, 700};
    EXPECT_EQ(call(service, "cursor_position", Json::object()).value(), (Json{{"x", -5}, {"y", 700}}));
    fake.pointer.reset();
    // A missing pointer is a failure here, whereas a point or window off every screen is answered
    // with null.
    EXPECT_EQ(call(service, "cursor_position", Json::object()).failure(), "the desktop has no pointer");
    ASSERT_TRUE(fake.create_window({.label = "charts_1", .url = "bridge://localhost/app"}));
    // The labels come in alphabetical order, not in the order in which the windows were opened.
    EXPECT_EQ(call(service, "get_all_windows", Json::object()).value(), Json::array({"charts_1", "main"}));
}

TEST_F(WindowServiceTest, SizesAndPositionsAreScaledToPhysicalPixelsAndCheckedAgainstWhatAWindowCanBe) {
    geometry().scale_factor = 2;
    const auto logical = [](Json w, Json h) { return Json{{"kind", "Logical"}, {"width", w}, {"height", h}}; };
    // 900 × 2 is 1800, and 600.4 × 2 = 1200.8 becomes 1201: the value is scaled first and rounded
    // afterwards. Rounding first would give 1200.
    EXPECT_EQ(call(service, "set_size", {{"label", "main"}, {"value", logical(900, 600.4)}}).value(), nullptr);
    EXPECT_TRUE(recorded("set_window_inner_size main 1800 1201"));
    // Physical values are passed on as they are, whatever the scale factor.
    EXPECT_EQ(call(service, "set_size", {{"label", "main"}, {"value", {{"kind", "Physical"}, {"width", 700}, {"height", 500}}}})
                  .value(), nullptr);
    EXPECT_TRUE(recorded("set_window_inner_size main 700 500"));
    EXPECT_EQ(call(service, "set_position", {{"label", "main"}, {"value", {{"kind", "Logical"}, {"x", -10}, {"y", 20}}}})
                  .value(), nullptr);
    EXPECT_TRUE(recorded("set_window_position main -20 40"));
    EXPECT_EQ(call(service, "set_min_size", {{"label", "main"}, {"value", logical(300, 200)}}).value(), nullptr);
    // A null limit is taken as no limit and recorded as `none`.
    EXPECT_EQ(call(service, "set_max_size", {{"label", "main"}, {"value", nullptr}}).value(), nullptr);
    EXPECT_TRUE(recorded("set_window_min_size main 600 400"));
    EXPECT_TRUE(recorded("set_window_max_size main none"));

    // There are two checks of the size. Each side must be from 1 to 32767 as given, which refuses
    // 40000 at once and names the field; 20000 passes that and is refused only after scaling, with
    // the window side as the subject.
    const std::pair<Json, std::string> failures[] = {
        {logical(40000, 300),
         "invalid args `value` for command `set_size`: width: invalid value: `40000`, expected a number from 1 to 32767"},
        {logical(20000, 300),  // fine as logical pixels, too large once scaled
         "invalid args `value` for command `set_size`: a window side of 40000 physical pixels is more than the largest, 32767"},
        {logical(0, 300), "invalid args `value` for command `set_size`: width: invalid value: `0`, expected a number from 1 to 32767"},
        {logical(1e300, 1), "invalid args `value` for command `set_size`: width: invalid value: `1e+300`, expected a number from 1 to 32767"},
        {Json{{"kind", "Logical"}, {"width", "900"}, {"height", 1}},
         "invalid args `value` for command `set_size`: width: invalid type: string \"900\", expected f64"},
        {Json{{"kind", "Points"}, {"width", 1}, {"height", 1}},
         "invalid args `value` for command `set_size`: unknown variant `Points`, expected `Logical` or `Physical`"},
        {Json{{"width", 1}, {"height", 1}}, "invalid args `value` for command `set_size`: missing field `kind`"},
        {Json{{"kind", "Physical"}, {"width", 1}}, "invalid args `value` for command `set_size`: missing field `height`"},
        {Json::array({900, 600}), "invalid args `value` for command `set_size`: invalid type: sequence, expected a size { kind, width, height }"},
    };
    // Cleared so that the check at the end covers the refused requests alone; the accepted ones
    // above have left their lines.
    fake.calls.clear();
    for (const auto& [value, error] : failures)
        EXPECT_EQ(call(service, "set_size", {{"label", "main"}, {"value", value}}).failure(), error) << value.dump();
    // 20000 lies within the range as given, but 20000 × 2 = 40000 physical pixels is too far from
    // the origin.
    EXPECT_EQ(call(service, "set_position", {{"label", "main"}, {"value", {{"kind", "Logical"}, {"x", 20000}, {"y", 0}}}})
                  .failure(),
              "invalid args `value` for command `set_position`: a window position is at most 32767 physical pixels "
              "from the desktop's origin each way");
    EXPECT_TRUE(fake.calls.empty()) << "nothing reached the window";
}

TEST_F(WindowServiceTest, TitlesAreSetAndAMegabyteTitleIsRefused) {
    EXPECT_EQ(call(service, "set_title", {{"label", "main"}, {"value", "Lap 12 — Spa"}}).value(), nullptr);
    EXPECT_EQ(call(service, "title", {{"label", "main"}}).value(), "Lap 12 — Spa");
    // Exactly 4096 bytes is still accepted. The limit counts bytes and not characters, so the dash
    // in the title above uses three of them in UTF-8.
    EXPECT_EQ(call(service, "set_title", {{"label", "main"}, {"value", std::string(4096, 't')}}).value(), nullptr);
    EXPECT_EQ(call(service, "set_title", {{"label", "main"}, {"value", std::string(1 << 20, 't')}}).failure(),
              "invalid args `value` for command `set_title`: a window title has at most 4096 bytes; this one has 1048576");
    // The refused title left the one before it in place, whole and not cut.
    EXPECT_EQ(fake.windows.at("main").title, std::string(4096, 't'));
}

TEST_F(WindowServiceTest, ActionsAndSettersReachTheWindow) {
    // The rows share one window and run in this order. The resize drags have to come before
    // `set_resizable` is turned off, as a window that cannot be resized starts none. The records
    // for theme carry no label because the theme is set for the whole application.
    const std::pair<std::pair<const char*, Json>, const char*> cases[] = {
        {{"start_resize_dragging", "SouthEast"}, "start_resize_drag main south_east"},  // while resizable
        {{"start_resize_dragging", "North"}, "start_resize_drag main north"},
        {{"center", nullptr}, "center main"},
        {{"minimize", nullptr}, "minimize main"},
        {{"unminimize", nullptr}, "unminimize main"},
        {{"maximize", nullptr}, "maximize_window main"},
        {{"unmaximize", nullptr}, "unmaximize main"},
        {{"hide", nullptr}, "hide main"},
        {{"show", nullptr}, "show_window main"},
        {{"start_dragging", nullptr}, "start_dragging main"},
        {{"set_fullscreen", true}, "set_window_fullscreen main true"},
        {{"set_decorations", false}, "set_window_decorated main false"},
        {{"set_resizable", false}, "set_window_flag main resizable false"},
        {{"set_closable", false}, "set_window_flag main closable false"},
        {{"set_maximizable", false}, "set_window_flag main maximizable false"},
        {{"set_minimizable", false}, "set_window_flag main minimizable false"},
        {{"set_enabled", false}, "set_window_flag main enabled false"},
        {{"set_always_on_top", true}, "set_window_flag main always_on_top true"},
        {{"set_always_on_bottom", true}, "set_window_flag main always_on_bottom true"},
        {{"set_skip_taskbar", true}, "set_window_flag main skip_taskbar true"},
        {{"set_visible_on_all_workspaces", true}, "set_window_flag main visible_on_all_workspaces true"},
        {{"request_user_attention", 1}, "set_window_flag main attention_requested true"},
        {{"request_user_attention", nullptr}, "set_window_flag main attention_requested false"},
        {{"set_cursor_visible", false}, "set_window_flag main cursor_visible false"},
        {{"set_cursor_grab", true}, "set_window_flag main cursor_grabbed true"},
        {{"set_ignore_cursor_events", true}, "set_window_flag main ignores_cursor_events true"},
        {{"set_cursor_icon", "Crosshair"}, "set_window_cursor main crosshair"},
        {{"set_cursor_icon", "Hand"}, "set_window_cursor main pointer"},
        {{"set_cursor_icon", "Default"}, "set_window_cursor main page"},
        {{"set_theme", "dark"}, "set_theme dark"},
        {{"set_theme", nullptr}, "set_theme desktop"},
        {{"set_background_color", Json::array({0, 128, 255})}, "set_window_background main 0 128 255 255"},
        {{"set_background_color", nullptr}, "set_window_background main none"},
    };
    for (const auto& [request, record] : cases) {
        const auto& [command, value] = request;
        // Cleared for each row, so the comparison also proves that a command records one line and
        // no more.
        fake.calls.clear();
        EXPECT_EQ(call(service, command, {{"label", "main"}, {"value", value}}).value(), nullptr) << command;
        EXPECT_EQ(fake.calls, std::vector<std::string>{record}) << command;
    }
    // The flag set by a row of the table is still there and can be queried, which ties the setter
    // to its getter.
    EXPECT_EQ(call(service, "is_always_on_top", {{"label", "main"}}).value(), true);
    EXPECT_EQ(call(service, "set_resizable", {{"label", "main"}, {"value", "no"}}).failure(),
              "invalid args `value` for command `set_resizable`: invalid type: string \"no\", expected a boolean");
    // The value is 1, 2 or null. Null ends the request for attention, as a row of the table shows,
    // and 3 is refused with the numbers that are taken.
    EXPECT_EQ(call(service, "request_user_attention", {{"label", "main"}, {"value", 3}}).failure(),
              "invalid args `value` for command `request_user_attention`: invalid value: integer `3`, expected 1 "
              "(critical) or 2 (informational)");
}

TEST_F(WindowServiceTest, CloseAsksAndDestroyDoesNot) {
    // Only the request to close is checked here. For `destroy` the test goes further and looks
    // that the window is gone.
    EXPECT_EQ(call(service, "close", {{"label", "main"}}).value(), nullptr);
    EXPECT_TRUE(recorded("close_window main"));
    ASSERT_TRUE(fake.create_window({.label = "laps_1", .url = "bridge://localhost/app"}));
    // The window is gone as soon as the call is answered, without any further step in the test.
    EXPECT_EQ(call(service, "destroy", {{"label", "laps_1"}}).value(), nullptr);
    EXPECT_TRUE(recorded("destroy laps_1"));
    EXPECT_FALSE(fake.has_window("laps_1"));
}

TEST_F(WindowServiceTest, TheTitleBarToggleMaximizesOnlyWhatTheUserCouldMaximize) {
    // The page scripts' double click names no window: the calling one.
    EXPECT_EQ(call(service, "internal_toggle_maximize", Json::object()).value(), nullptr);
    EXPECT_TRUE(geometry().maximized);
    EXPECT_EQ(call(service, "internal_toggle_maximize", {{"label", "main"}}).value(), nullptr);
    EXPECT_FALSE(geometry().maximized);
    // Each setter is tried alone: it is turned off, the toggle is called, and it is turned on
    // again before the next one. The toggle still answers null, so a double click on the title bar
    // of such a window is no error.
    for (const char* setter : {"set_resizable", "set_maximizable"}) {
        ASSERT_EQ(call(service, setter, {{"label", "main"}, {"value", false}}).value(), nullptr);
        fake.calls.clear();
        EXPECT_EQ(call(service, "internal_toggle_maximize", {{"label", "main"}}).value(), nullptr);
        EXPECT_TRUE(fake.calls.empty()) << setter;
        ASSERT_EQ(call(service, setter, {{"label", "main"}, {"value", true}}).value(), nullptr);
    }
}

TEST_F(WindowServiceTest, FocusBringsAShownWindowForwardAndLeavesAHiddenOneHidden) {
    geometry().minimized = true;
    EXPECT_EQ(call(service, "set_focus", {{"label", "main"}}).value(), nullptr);
    EXPECT_FALSE(geometry().minimized);
    // The trailing space is part of the recorded line, and recorded() compares complete lines.
    EXPECT_TRUE(recorded("raise_window main "));
    geometry().visible = false;
    fake.calls.clear();
    // Focusing a hidden window succeeds and does nothing. Only `show` makes a window visible.
    EXPECT_EQ(call(service, "set_focus", {{"label", "main"}}).value(), nullptr);
    EXPECT_TRUE(fake.calls.empty());
}

TEST(WindowColors, AColourIsReadFromAnArrayAnObjectOrHexAndEachPartIsChecked) {
    using platform::Color;
    // A part may be written as 255.0 because its value is whole. In the short hex forms each digit
    // is doubled, so `#abc` is read as aa, bb, cc. Without alpha the colour is opaque, 255.
    const std::pair<Json, Color> valid[] = {
        {Json::array({0, 128, 255}), {0, 128, 255, 255}},
        {Json::array({1, 2, 3, 4}), {1, 2, 3, 4}},
        {Json::array({255.0, 0, 0, 0}), {255, 0, 0, 0}},
        {{{"red", 10}, {"green", 20}, {"blue", 30}}, {10, 20, 30, 255}},
        {{{"red", 10}, {"green", 20}, {"blue", 30}, {"alpha", 40}}, {10, 20, 30, 40}},
        {"#abc", {0xaa, 0xbb, 0xcc, 255}},
        {"#abcd", {0xaa, 0xbb, 0xcc, 0xdd}},
        {"#0080FF", {0, 128, 255, 255}},
        {"#00000000", {0, 0, 0, 0}},
    };
    for (const auto& [value, color] : valid) {
        // ASSERT is needed before the parts are read, as a refused colour has no value to look at.
        auto decoded = window::decode_color(value);
        ASSERT_TRUE(decoded) << value.dump() << ": " << decoded.error();
        EXPECT_EQ((std::array{decoded->red, decoded->green, decoded->blue, decoded->alpha}),
                  (std::array{color.red, color.green, color.blue, color.alpha}))
            << value.dump();
    }
    // Messages say where the fault lies: an index in an array, a field name in an object. A number
    // out of range or with a fraction is a wrong value, while the text `0` is a wrong type. A text
    // too long to repeat is described by its size.
    const std::pair<Json, std::string> invalid[] = {
        {Json::array({256, 0, 0}), "at index 0: invalid value: `256`, expected an integer from 0 to 255"},
        {Json::array({0, -1, 0}), "at index 1: invalid value: `-1`, expected an integer from 0 to 255"},
        {Json::array({0, 0, 0.5}), "at index 2: invalid value: `0.5`, expected an integer from 0 to 255"},
        {Json::array({0, 0, 1e300}), "at index 2: invalid value: `1e+300`, expected an integer from 0 to 255"},
        {Json::array({0, "0", 0}), "at index 1: invalid type: string \"0\", expected u8"},
        {Json::array({1, 2}), "invalid length 2, expected [r, g, b] or [r, g, b, a]"},
        {Json::array({1, 2, 3, 4, 5}), "invalid length 5, expected [r, g, b] or [r, g, b, a]"},
        {{{"red", 1}, {"green", 2}}, "missing field `blue`"},
        {{{"red", 1}, {"green", 2}, {"blue", 3}, {"alpha", 300}},
         "alpha: invalid value: `300`, expected an integer from 0 to 255"},
        {"#12345", "invalid value: `#12345`, expected a colour \"#rgb\", \"#rgba\", \"#rrggbb\" or \"#rrggbbaa\""},
        {"#ggg", "invalid value: `#ggg`, expected a colour \"#rgb\", \"#rgba\", \"#rrggbb\" or \"#rrggbbaa\""},
        {"red", "invalid value: `red`, expected a colour \"#rgb\", \"#rgba\", \"#rrggbb\" or \"#rrggbbaa\""},
        {"", "invalid value: ``, expected a colour \"#rgb\", \"#rgba\", \"#rrggbb\" or \"#rrggbbaa\""},
        {std::string(1 << 20, '#'),
         "invalid value: (a text of 1048576 bytes), expected a colour \"#rgb\", \"#rgba\", \"#rrggbb\" or \"#rrggbbaa\""},
        {true, "invalid type: boolean `true`, expected a colour: [r, g, b, a?], { red, green, blue, alpha? } or \"#rrggbb\""},
    };
    // The output on failure is cut to 40 characters, as one of the inputs is a megabyte long.
    for (const auto& [value, error] : invalid) EXPECT_EQ(window::decode_color(value).error(), error) << value.dump().substr(0, 40);
}

TEST_F(WindowServiceTest, UnknownCursorsDirectionsThemesAndStylesAreRefusedByName) {
    // Sends the value to the open window `main`, so a failure can only come from the value.
    const auto failure = [&](const char* command, Json value) {
        return call(service, command, {{"label", "main"}, {"value", value}}).failure();
    };
    // The page's names and the platform's differ: `Hand` is what gives the platform's `pointer`,
    // so `Pointer` itself is refused. Only the start and the end of the long list are compared.
    const std::string cursor = failure("set_cursor_icon", "Pointer");
    EXPECT_TRUE(cursor.starts_with("invalid args `value` for command `set_cursor_icon`: unknown variant `Pointer`, "
                                   "expected one of `Default`, `Crosshair`, `Hand`, `Arrow`, "))
        << cursor;
    EXPECT_TRUE(cursor.ends_with(", `ColResize`, `RowResize`")) << cursor;
    // A megabyte of a name is not sent back.
    const std::string huge = failure("set_cursor_icon", std::string(1 << 20, 'x'));
    EXPECT_TRUE(huge.starts_with("invalid args `value` for command `set_cursor_icon`: unknown variant (a text of "
                                 "1048576 bytes), expected one of `Default`"))
        << huge.substr(0, 200);
    EXPECT_LT(huge.size(), 1000u);
    EXPECT_EQ(failure("set_cursor_icon", 3),
              "invalid args `value` for command `set_cursor_icon`: invalid type: integer `3`, expected a cursor icon name");
    // Names are compared with their capitals, so `southeast` is not taken for `SouthEast`.
    EXPECT_EQ(failure("start_resize_dragging", "southeast"),
              "invalid args `value` for command `start_resize_dragging`: unknown variant `southeast`, expected one of "
              "`East`, `North`, `NorthEast`, `NorthWest`, `South`, `SouthEast`, `SouthWest`, `West`");
    EXPECT_EQ(failure("set_theme", "sepia"),
              "invalid args `value` for command `set_theme`: unknown variant `sepia`, expected one of `light`, `dark`");
    // `overlay` in small letters is a known name, which another test sees refused for the
    // platform. With a capital it already fails as unknown.
    EXPECT_EQ(failure("set_title_bar_style", "Overlay"),
              "invalid args `value` for command `set_title_bar_style`: unknown variant `Overlay`, expected one of "
              "`visible`, `transparent`, `overlay`");
    // A missing value differs from null: the key itself is required here.
    EXPECT_EQ(call(service, "start_resize_dragging", {{"label", "main"}}).failure(),
              "invalid args `value` for command `start_resize_dragging`: command start_resize_dragging missing required key value");
    EXPECT_TRUE(fake.calls.empty()) << "nothing reached the window";
}

TEST_F(WindowServiceTest, ThePointerIsMovedOnlyWithinTheActiveWindowsPage) {
    // The whole geometry is replaced, so the fields not named go back to their defaults. Positions
    // are relative to the page and not to the desktop, which is why 100 and 130 appear in none of
    // the results.
    geometry() = {.width = 2560, .height = 1600, .scale_factor = 2, .focused = true, .inner_x = 100, .inner_y = 130};
    const auto move = [&](Json kind, Json x, Json y) {
        return call(service, "set_cursor_position", {{"label", "main"}, {"value", {{"kind", kind}, {"x", x}, {"y", y}}}});
    };
    EXPECT_EQ(move("Logical", 10, 20).value(), nullptr);
    EXPECT_TRUE(recorded("set_cursor_position main 20 40"));
    // (2559, 1599) is the last pixel of the page.
    EXPECT_EQ(move("Physical", 2559, 1599).value(), nullptr);
    EXPECT_TRUE(recorded("set_cursor_position main 2559 1599"));
    fake.calls.clear();
    // 1280 × 2 = 2560 is one past the last column, so the test against the page is made after
    // scaling.
    EXPECT_EQ(move("Logical", 1280, 0).failure(), "(2560, 0) is outside the window's page of 2560 × 1600 physical pixels");
    EXPECT_EQ(move("Physical", -1, 5).failure(), "(-1, 5) is outside the window's page of 2560 × 1600 physical pixels");
    // 40000 fails the general range of a coordinate first and so gets an argument error; the size
    // of the page does not come into it.
    EXPECT_EQ(move("Physical", 40000, 5).failure(),
              "invalid args `value` for command `set_cursor_position`: x: invalid value: `40000`, expected a number from "
              "-32767 to 32767");
    geometry().focused = false;
    EXPECT_EQ(move("Physical", 1, 1).failure(), "the pointer is only moved over the active window");
    // Focus is given back so that being minimized is the only reason left for the next refusal.
    geometry().focused = true;
    geometry().minimized = true;
    EXPECT_EQ(move("Physical", 1, 1).failure(), "the pointer is only moved over the active window");
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(WindowServiceTest, AResizeDragOnlyStartsForAWindowTheUserCouldResize) {
    ASSERT_EQ(call(service, "set_resizable", {{"label", "main"}, {"value", false}}).value(), nullptr);
    fake.calls.clear();
    // The drag is ignored and still answered with null, like the title bar toggle. A window that
    // does not exist remains a failure.
    EXPECT_EQ(call(service, "start_resize_dragging", {{"label", "main"}, {"value", "East"}}).value(), nullptr);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(call(service, "start_resize_dragging", {{"label", "nowhere"}, {"value", "East"}}).failure(),
              "window not found");
}

TEST_F(WindowServiceTest, ProgressGoesToTheApplicationsOwnLauncherEntry) {
    // The page gives percent and the launcher gets a fraction: 40 becomes 0.4 and 5.5 becomes
    // 0.055. A `-` means that no progress is passed. Without a status a given progress counts as
    // `normal`, and an empty request as `none`. The desktop file name may be sent if it is the
    // application's own.
    const std::pair<Json, const char*> cases[] = {
        {{{"status", "normal"}, {"progress", 40}}, "set_launcher_progress normal 0.4"},
        {{{"progress", 100}}, "set_launcher_progress normal 1"},  // a progress alone shows
        {{{"status", "paused"}}, "set_launcher_progress paused -"},  // keeps what shows
        {{{"status", "error"}, {"progress", 5.5}}, "set_launcher_progress error 0.055"},
        {{{"status", "indeterminate"}}, "set_launcher_progress indeterminate -"},
        {{{"status", "none"}, {"progress", 40}}, "set_launcher_progress none 0.4"},
        {Json::object(), "set_launcher_progress none -"},
        {nullptr, "set_launcher_progress none -"},
        {{{"progress", 1}, {"desktopFilename", "test.kavro.desktop.desktop"}}, "set_launcher_progress normal 0.01"},
    };
    for (const auto& [value, record] : cases) {
        fake.calls.clear();
        EXPECT_EQ(call(service, "set_progress_bar", {{"label", "main"}, {"value", value}}).value(), nullptr) << value.dump();
        EXPECT_EQ(fake.calls, std::vector<std::string>{record}) << value.dump();
    }
    fake.calls.clear();
    // The last row is well formed, so its text comes without the argument prefix: the refusal
    // concerns whose entry it is and not how the value is written.
    const std::pair<Json, std::string> failures[] = {
        {{{"progress", 101}},
         "invalid args `value` for command `set_progress_bar`: progress: invalid value: `101`, expected a number from 0 to 100"},
        {{{"progress", "half"}},
         "invalid args `value` for command `set_progress_bar`: progress: invalid type: string \"half\", expected f64"},
        {{{"status", "busy"}},
         "invalid args `value` for command `set_progress_bar`: status: unknown variant `busy`, expected one of `none`, "
         "`normal`, `indeterminate`, `paused`, `error`"},
        {"normal",
         "invalid args `value` for command `set_progress_bar`: invalid type: string \"normal\", expected a progress "
         "{ status?, progress?, desktopFilename? }"},
        {{{"progress", 10}, {"desktopFilename", "other.desktop"}},
         "the progress shows on this application's own launcher entry, test.kavro.desktop.desktop, not on another one"},
    };
    for (const auto& [value, error] : failures)
        EXPECT_EQ(call(service, "set_progress_bar", {{"label", "main"}, {"value", value}}).failure(), error) << value.dump();
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(WindowServiceTest, WhatThisDesktopDoesNotHaveIsAnsweredPlainly) {
    // An empty error means that null is expected. Asking for what is already so, such as no
    // content protection or the style `visible`, succeeds; asking for the part the desktop lacks
    // is refused with the reason.
    const std::tuple<const char*, Json, std::optional<std::string>> cases[] = {
        {"set_shadow", true, std::nullopt},
        {"set_shadow", false, std::nullopt},
        {"set_content_protected", false, std::nullopt},
        {"set_content_protected", true,
         "content protection is not available on linux: every program on the display can read a window's pixels"},
        {"set_title_bar_style", "visible", std::nullopt},
        {"set_title_bar_style", "overlay",
         "only the title bar style `visible` is available on linux, where the window manager draws the title bar"},
        {"set_title_bar_style", "transparent",
         "only the title bar style `visible` is available on linux, where the window manager draws the title bar"},
    };
    for (const auto& [command, value, error] : cases) {
        auto outcome = call(service, command, {{"label", "main"}, {"value", value}});
        if (error)
            EXPECT_EQ(outcome.failure(), *error) << command;
        else
            EXPECT_EQ(outcome.value(), nullptr) << command;
        // The window is looked up before the value is judged, so even the refused values give
        // `window not found` for an unknown label.
        EXPECT_EQ(call(service, command, {{"label", "nowhere"}, {"value", value}}).failure(), "window not found");
    }
    // Even the accepted requests recorded nothing, `set_shadow` with true among them: it is
    // answered and has no effect here.
    EXPECT_TRUE(fake.calls.empty());
}

class WindowIconTest : public WindowServiceTest {
protected:
    // An image of the calling page's, `rgba` repeated over it.
    ResourceId image(uint32_t width, uint32_t height, std::string rgba = "\x10\x20\x30\xff") {
        // The text holds four bytes for each pixel, in the order red, green, blue, alpha, which is
        // the length from_rgba needs for this size.
        std::string pixels;
        for (uint32_t i = 0; i < width * height; ++i) pixels += rgba;
        // The image is filed under `main` with the default document, the same identity that call()
        // sends. With another label the service would not find it.
        bridge::Call caller;
        caller.window_label = caller.webview_label = "main";
        auto made = Image::from_rgba(width, height, std::move(pixels));
        EXPECT_TRUE(made) << made.error();
        return *host.shared<ResourceTable>().add(caller, *made);
    }
    testing::Outcome set_icon(Json value) { return call(service, "set_icon", {{"label", "main"}, {"value", value}}); }
};

TEST_F(WindowIconTest, AnIconIsShownAsItIsOrScaledDownOffTheEventLoop) {
    // 64 by 32 fits as it is, so it is shown within the call and needs no worker.
    EXPECT_EQ(set_icon(image(64, 32)).value(), nullptr);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"set_window_icon main 64x32"});

    fake.run_posted_at_once = false;
    // The longer side is brought to 256 and the other follows: 200 × 256 / 300 = 170.67, rounded
    // to 171. Until both steps have run the request stays unanswered.
    auto large = set_icon(image(300, 200));
    EXPECT_FALSE(large.answered());
    fake.run_pending();  // the scaling, on a worker
    fake.run_pending();  // back on the event loop
    EXPECT_EQ(large.value(), nullptr);
    EXPECT_EQ(fake.calls.back(), "set_window_icon main 256x171");
    // Null takes the icon off and needs no image, so it is answered at once even while posted work
    // waits.
    EXPECT_EQ(set_icon(nullptr).value(), nullptr);
    EXPECT_EQ(fake.calls.back(), "set_window_icon main none");
}

TEST_F(WindowIconTest, TheLaterIconWinsWhicheverIsReadyFirst) {
    fake.run_posted_at_once = false;
    // The three requests are asked for in the order 1, 2, 3, but the second is ready first. When
    // the first is ready, a later one is already shown, so it has to be dropped; the third is
    // later than the shown one and replaces it.
    auto first = set_icon(image(1000, 1000));  // waits for its scaling
    auto second = set_icon(image(16, 16));      // shown at once
    EXPECT_EQ(second.value(), nullptr);
    auto third = set_icon(image(600, 300));     // asked for after the shown one, still later than the first
    // One run scales both waiting images, the next brings both results back to the event loop.
    fake.run_pending();
    fake.run_pending();
    // An icon that was overtaken is answered with null and not with a failure. Only the record
    // below tells that it was not shown.
    EXPECT_EQ(first.value(), nullptr);
    EXPECT_EQ(third.value(), nullptr);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"set_window_icon main 16x16", "set_window_icon main 256x128"}));
    EXPECT_EQ(fake.windows.at("main").icon->width, 256u);
}

TEST_F(WindowIconTest, AnImageThatIsNotThereOrDoesNotDecodeIsAClearFailure) {
    // The id has to belong to an image the page holds. A number is read as a resource id, an array
    // as bytes of an image file, and a boolean fits none of the forms.
    EXPECT_EQ(set_icon(424242).failure(), "resource `424242` not found");
    EXPECT_EQ(set_icon(Json::array({137, 80, 78})).failure(), "unsupported image format: expected PNG, JPEG or WebP data");
    EXPECT_EQ(set_icon(true).failure(),
              "invalid args `value` for command `set_icon`: invalid type: boolean `true`, expected an image: a resource "
              "id, an array of bytes or a path");
    EXPECT_EQ(call(service, "set_icon", {{"label", "nowhere"}, {"value", nullptr}}).failure(), "window not found");
    // Makes the platform itself refuse the icon, which is another path than the lookup that fails
    // in the line before. Both lead to the same text.
    fake.window_failures["set_window_icon main"] = "window not found";  // gone while its icon was loaded
    EXPECT_EQ(set_icon(nullptr).failure(), "window not found");
}

TEST(WindowIconScaling, AScaledIconKeepsItsProportionsAndWeighsColoursByTheirAlpha) {
    // Opaque red beside fully transparent green, column by column.
    std::string rgba;
    // The length 4 is given because these texts contain zero bytes, and a string made from the
    // plain literal would end at the first of them.
    for (uint32_t y = 0; y < 512; ++y)
        for (uint32_t x = 0; x < 1024; ++x) rgba += x % 2 ? std::string("\x00\xff\x00\x00", 4) : std::string("\xff\x00\x00\xff", 4);
    auto image = Image::from_rgba(1024, 512, std::move(rgba));
    ASSERT_TRUE(image);
    EXPECT_FALSE(window::fits_window_icon(**image));
    auto icon = window::scaled_icon(**image);
    ASSERT_TRUE(icon) << icon.error();
    // Both sides shrink by 4, so each pixel of the icon stands for a block of 4 by 4: two columns
    // of opaque red and two of clear green.
    EXPECT_EQ(icon->width, 256u);
    EXPECT_EQ(icon->height, 128u);
    ASSERT_EQ(icon->rgba.size(), 256u * 128 * 4);
    // The pixel in row 64 and column 100, well away from the edges. Four bytes belong to each
    // pixel, hence the factor at the end.
    const auto* pixel = reinterpret_cast<const unsigned char*>(icon->rgba.data()) + (64 * 256 + 100) * 4;
    // With colours weighed by alpha the clear green adds nothing, so red stays near 255. A plain
    // average of the colours would give about 128 of each. Alpha itself is averaged: half of 255
    // is about 128.
    EXPECT_GE(pixel[0], 250) << "red, not a brown of red and green";
    EXPECT_LE(pixel[1], 5);
    EXPECT_NEAR(pixel[3], 128, 8) << "half covered";

    // Scaling 4096 to 256 divides by 16, which would leave a sixteenth of a pixel for the height.
    // It is raised to 1, as an icon of height 0 would have no pixels.
    auto thin = Image::from_rgba(4096, 1, std::string(4096 * 4, '\xff'));
    ASSERT_TRUE(thin);
    EXPECT_EQ(window::scaled_icon(**thin)->height, 1u) << "at least a pixel a side";
}

// ------------------------------------------------------------ creation --

TEST(PageWindowAddress, AWindowOpensOnTheCallingPagesOwnOriginOnly) {
    // The two callers: one page on the application's local origin and one on a web origin.
    // Addresses that are fine for one are refused for the other.
    const std::string local = "bridge://localhost";
    const std::string remote = "https://app.kavro.test";
    // A missing url and an empty one are different inputs, and both lead to the root of the
    // caller's origin.
    struct Case {
        std::optional<std::string> url;
        std::string caller;
        std::optional<std::string> address;  // none: refused
    };
    // A url starting with a slash is a path on the caller's origin, even with two slashes, where a
    // browser would read a host name. For complete addresses scheme, host and port must all agree,
    // so another port or `http` in place of `https` is refused.
    const Case cases[] = {
        {std::nullopt, local, "bridge://localhost/"},
        {"", remote, "https://app.kavro.test/"},
        {"/pro?session=7", local, "bridge://localhost/pro?session=7"},
        {"reports.html", local, "bridge://localhost/reports.html"},
        {"bridge://localhost/app", local, "bridge://localhost/app"},
        {"https://app.kavro.test/sessions/1", remote, "https://app.kavro.test/sessions/1"},
        {"//elsewhere.example/x", remote, "https://app.kavro.test//elsewhere.example/x"},
        // another origin, either way round
        {"bridge://localhost/app", remote, std::nullopt},
        {"https://app.kavro.test/app", local, std::nullopt},
        {"https://app.kavro.test:8443/", remote, std::nullopt},
        {"http://app.kavro.test/", remote, std::nullopt},
        {"https://evil.example/", remote, std::nullopt},
        // no origin of its own
        {"data:text/html,<h1>hi</h1>", local, std::nullopt},
        {"javascript:alert(1)", local, std::nullopt},
        {"about:blank", local, std::nullopt},
    };
    for (const auto& c : cases) {
        auto address = window::page_window_address(c.url, c.caller);
        // A refusal is turned into an empty optional, so accepted and refused rows need one
        // comparison. The texts of the refusals are checked separately below.
        EXPECT_EQ(address ? std::optional(*address) : std::nullopt, c.address) << c.url.value_or("(none)");
    }
    EXPECT_EQ(window::page_window_address("https://evil.example/", remote).error(),
              "`https://evil.example/` is not on the origin of the calling page, https://app.kavro.test: a page opens "
              "windows on its own origin only");
    // `null` is how browsers write the origin of a page that has none, such as a sandboxed one.
    // Nothing can be resolved against it, so even a missing url is refused.
    EXPECT_EQ(window::page_window_address(std::nullopt, "null").error(),
              "a page without an origin of its own cannot open windows");
}

TEST_F(WindowServiceTest, CreateMakesAWindowUnderTheShellsLabelRulesAndAppliesItsOptions) {
    // The options mix three sorts: some go into the window's specification, some are applied as
    // separate actions, and `userAgent` is accepted without a failure. One call checks that none
    // of them gets in the way of another.
    const Json options = {{"label", "charts_abc"}, {"url", "/pro?session=abc&view=charts"}, {"title", "Charts"},
                          {"width", 640},          {"height", 480},  {"x", 10}, {"y", 20}, {"center", false},
                          {"minWidth", 320},       {"maxWidth", 1000}, {"resizable", false},
                          {"alwaysOnTop", true},   {"maximized", true}, {"visible", false},
                          {"userAgent", "ignored"}};
    EXPECT_EQ(call(service, "create", {{"options", options}}).value(), nullptr);
    const auto& made = fake.windows.at("charts_abc");
    // The path was completed with the caller's origin and the query was kept.
    EXPECT_EQ(made.spec.url, "bridge://localhost/pro?session=abc&view=charts");
    EXPECT_EQ(made.spec.title, "Charts");
    EXPECT_EQ(made.spec.inner_size.width, 640);
    EXPECT_EQ(made.spec.inner_size.height, 480);
    ASSERT_TRUE(made.spec.position);
    EXPECT_EQ(made.spec.position->x, 10);
    // Only the minimum width was asked for, and that is enough for the specification to hold a
    // minimum size.
    ASSERT_TRUE(made.spec.min_inner_size);
    EXPECT_EQ(made.spec.min_inner_size->width, 320);
    // These options are seen as actions on the window and not in its specification. A limit given
    // for the width alone is completed with the largest height a window can have, 32767.
    for (const char* entry : {"set_window_max_size charts_abc 1000 32767", "set_window_flag charts_abc resizable false",
                              "set_window_flag charts_abc always_on_top true", "maximize_window charts_abc",
                              "hide charts_abc"})
        EXPECT_TRUE(recorded(entry)) << entry;

    // Defaults: the calling origin's root, the product's name, 800 x 600.
    EXPECT_EQ(call(service, "create", {{"options", {{"label", "laps_1"}}}}).value(), nullptr);
    EXPECT_EQ(fake.windows.at("laps_1").spec.url, "bridge://localhost/");
    EXPECT_EQ(fake.windows.at("laps_1").spec.title, host.context().product_name);
    EXPECT_EQ(fake.windows.at("laps_1").spec.inner_size.width, 800);

    // Several rules meet here: the form of a label, labels already in use, labels kept for popups,
    // the origin of the address and the values of the options. Option errors name the field after
    // `options`, for example `width`.
    const std::pair<Json, std::string> failures[] = {
        {{{"label", "charts abc"}}, std::string(kInvalidLabelText)},
        {{{"label", ""}}, std::string(kInvalidLabelText)},
        {{{"label", "main"}}, "a window with label `main` already exists"},
        {{{"label", "popup-1"}}, std::string(config::kPopupLabelText)},
        {{{"label", "map_1"}, {"url", "https://evil.example/"}},
         "`https://evil.example/` is not on the origin of the calling page, bridge://localhost: a page opens windows "
         "on its own origin only"},
        {{{"label", "map_1"}, {"width", 40000}},
         "invalid args `options` for command `create`: width: invalid value: `40000`, expected a number from 1 to 32767"},
        {{{"label", "map_1"}, {"title", std::string(5000, 't')}},
         "invalid args `options` for command `create`: title: a window title has at most 4096 bytes; this one has 5000"},
        {{{"label", "map_1"}, {"resizable", "yes"}},
         "invalid args `options` for command `create`: resizable: invalid type: string \"yes\", expected a boolean"},
        {{{"url", "/app"}}, "invalid args `options` for command `create`: missing field `label`"},
    };
    for (const auto& [bad, error] : failures)
        EXPECT_EQ(call(service, "create", {{"options", bad}}).failure(), error) << bad.dump().substr(0, 80);
    // The rows with `map_1` have a valid label and fail for another reason, so this shows that a
    // refused request does not leave a half-made window.
    EXPECT_FALSE(fake.has_window("map_1"));
}

}  // namespace
}  // namespace kavro::services
