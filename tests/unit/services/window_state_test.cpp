/*
 * Exercises the saved window state from its text form up to the running service, against a fake
 * platform and a temporary directory. The first tests call the free functions that parse and write
 * the state text, check flag bits and do the monitor arithmetic. The later ones share a fixture
 * that starts a service on a state file, puts windows into the fake and feeds it window events or
 * commands. Results are read from the service's map of saved states, the platform calls recorded
 * in order and the file on disk. A window must be in the fake before the creation hook runs,
 * because the hook queries and changes it.
 */
#include "services/window_state/window_state_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <tuple>

#include "bridge/service_host.h"
#include "tests/fakes/fake_platform.h"

namespace kavro::services {
namespace {

using window_state::SavedStateMap;
using window_state::SavedWindowState;
using window_state::StateFlags;

// ------------------------------------------------------------ the file --

TEST(StateFile, ReadsEveryFormTheFileMayTakeAndDropsAFaultyFileWhole) {
    // The same ten values as the state below, in the object form. The text ends in the object's
    // closing brace, which the unknown-key case cuts off to add one more key.
    const std::string main_object =
        R"({"width":800,"height":600,"x":-10,"y":20,"prev_x":5,"prev_y":6,"maximized":true,"visible":false,"decorated":true,"fullscreen":false})";
    const SavedWindowState main{.width = 800, .height = 600, .x = -10, .y = 20, .prev_x = 5, .prev_y = 6,
                                .maximized = true, .visible = false, .decorated = true, .fullscreen = false};
    // An expected nullopt means the whole text is refused, which differs from an empty map: "{}"
    // is a valid file with no windows in it.
    struct Case {
        const char* name;
        std::string text;
        std::optional<SavedStateMap> expected;
    };
    // The array form holds the ten values in the order of the object's keys, so both spellings
    // must give the same state. Extra object keys are tolerated, but a missing key, an eleventh
    // array value or a wrong type refuses everything. In the case with one good and one bad entry,
    // "main" is lost along with "map_x". 2147483648 is one more than the largest signed 32-bit
    // number.
    const Case cases[] = {
        {"an object per label", R"({"main": )" + main_object + "}", SavedStateMap{{"main", main}}},
        {"the array form", R"({"main": [800, 600, -10, 20, 5, 6, true, false, true, false]})",
         SavedStateMap{{"main", main}}},
        {"an unknown key", R"({"main": )" + main_object.substr(0, main_object.size() - 1) + R"(,"zoom":2}})",
         SavedStateMap{{"main", main}}},
        {"no windows", "{}", SavedStateMap{}},
        {"a key missing", R"({"main":{"width":1,"height":1,"x":0,"y":0,"prev_x":0,"prev_y":0,"maximized":false,"visible":true,"decorated":true}})",
         std::nullopt},
        {"one good and one bad entry", R"({"main": )" + main_object + R"(, "map_x": [1, 2]})", std::nullopt},
        {"a text for a number", R"({"main": [ "800", 600, 0, 0, 0, 0, false, true, true, false]})", std::nullopt},
        {"a fraction", R"({"main": [800.5, 600, 0, 0, 0, 0, false, true, true, false]})", std::nullopt},
        {"a negative width", R"({"main": [-1, 600, 0, 0, 0, 0, false, true, true, false]})", std::nullopt},
        {"x beyond 32 bits", R"({"main": [1, 1, 2147483648, 0, 0, 0, false, true, true, false]})", std::nullopt},
        {"a number for a state", R"({"main": [1, 1, 0, 0, 0, 0, 0, true, true, false]})", std::nullopt},
        {"eleven values", R"({"main": [1, 1, 0, 0, 0, 0, false, true, true, false, 1]})", std::nullopt},
        {"not JSON", "{\"main\": ", std::nullopt},
        {"an array at the top", "[]", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(window_state::parse_state_file(c.text), c.expected) << c.name;
}

// Compares the text byte for byte, so a change of indentation, key order or line ending shows up
// here even when the result would still parse.
TEST(StateFile, IsWrittenWithTwoSpacesKeysInOrderAndNoFinalNewline) {
    EXPECT_EQ(window_state::state_file_text({}), "{}");
    // Fields not named here take their defaults, which the expected text spells out: zero for the
    // numbers, false for maximized and fullscreen, true for visible and decorated.
    const SavedStateMap map{{"main", {.width = 1280, .height = 800, .x = -4, .y = 30, .prev_x = 1, .prev_y = 2}},
                            {"map_1234abcd", {.maximized = true, .visible = false, .decorated = false,
                                              .fullscreen = true}}};
    EXPECT_EQ(window_state::state_file_text(map),
              "{\n"
              "  \"main\": {\n"
              "    \"width\": 1280,\n"
              "    \"height\": 800,\n"
              "    \"x\": -4,\n"
              "    \"y\": 30,\n"
              "    \"prev_x\": 1,\n"
              "    \"prev_y\": 2,\n"
              "    \"maximized\": false,\n"
              "    \"visible\": true,\n"
              "    \"decorated\": true,\n"
              "    \"fullscreen\": false\n"
              "  },\n"
              "  \"map_1234abcd\": {\n"
              "    \"width\": 0,\n"
              "    \"height\": 0,\n"
              "    \"x\": 0,\n"
              "    \"y\": 0,\n"
              "    \"prev_x\": 0,\n"
              "    \"prev_y\": 0,\n"
              "    \"maximized\": true,\n"
              "    \"visible\": false,\n"
              "    \"decorated\": false,\n"
              "    \"fullscreen\": true\n"
              "  }\n"
              "}");
    // Writing and parsing must be inverses, otherwise a load followed by a save would change
    // entries nobody touched.
    EXPECT_EQ(window_state::parse_state_file(window_state::state_file_text(map)), map);
    // Labels read from a file may hold anything JSON can; they go back as they came.
    const SavedStateMap odd{{"quote\" back\\slash\ttab", {.width = 1}}, {"\u00e9t\u00e9", {.x = -1}}, {"", {}}};
    // The labels cover a quote, a backslash, a tab, letters beyond ASCII and the empty label,
    // which is a key like the others.
    EXPECT_EQ(window_state::parse_state_file(window_state::state_file_text(odd)), odd);
}

// Six bits make 63 the largest accepted value and 64 the first one refused. The error gives the
// number unsigned, so the largest 32-bit value reads 4294967295 and not -1.
TEST(StateFlagsBits, AcceptOnlyTheSixKnownBits) {
    EXPECT_EQ(StateFlags::from_bits(0)->bits, 0u);
    EXPECT_EQ(StateFlags::from_bits(63)->bits, 63u);
    EXPECT_EQ(StateFlags::from_bits(64).error(), "Invalid state flags bits: 64");
    EXPECT_EQ(StateFlags::from_bits(4294967295u).error(), "Invalid state flags bits: 4294967295");
}

// ------------------------------------------------------------ monitors --

TEST(Intersects, CountsACornerOnTheLeftAndTopEdgesButNotOnTheRightAndBottom) {
    // Covers x from 100 to 299 and y from 100 to 199; the edges at 300 and 200 no longer belong to
    // it.
    const platform::Monitor monitor{.x = 100, .y = 100, .width = 200, .height = 100};
    struct Case {
        int32_t x, y;
        uint32_t width, height;
        bool expected;
    };
    // Only the window's corners count, not the overlapping area, so a window covering the whole
    // monitor gives false. Its far corner lies at position plus size: 50 + 50 = 100 touches the
    // monitor, while 50 + 49 = 99 does not. In the last row -2147483647 + 4294967295 is
    // 2147483648, one past the signed 32-bit range, so the sum needs a wider type.
    const Case cases[] = {
        {150, 150, 10, 10, true},     // wholly inside
        {100, 100, 0, 0, true},       // top-left corner on the top-left edge
        {300, 150, 10, 10, false},    // left edge on the right edge
        {150, 200, 10, 10, false},    // top edge on the bottom edge
        {50, 50, 50, 50, true},       // bottom-right corner exactly on the top-left point
        {50, 50, 49, 49, false},      // just short of it
        {299, 199, 100, 100, true},   // top-left corner on the last pixel
        {0, 0, 1000, 1000, false},    // covers the monitor, no corner on it
        {-2147483647, 150, 4294967295u, 10, false},  // no overflow: the right edge lands far right
    };
    for (const Case& c : cases)
        EXPECT_EQ(window_state::intersects(monitor, c.x, c.y, c.width, c.height), c.expected)
            << c.x << "," << c.y << " " << c.width << "x" << c.height;
}

TEST(TitleBar, IsMovedTheLeastDistanceOntoTheMonitorHoldingMostOfTheWindow) {
    // The monitors stand side by side and share the edge at x = 1920. The second has another
    // height and a scale factor of 2, which doubles the strip that must stay on it.
    const std::vector<platform::Monitor> two = {{.x = 0, .y = 0, .width = 1920, .height = 1080},
                                                {.x = 1920, .y = 0, .width = 1280, .height = 1024, .scale_factor = 2}};
    struct Case {
        const char* name;
        int32_t x, y;
        uint32_t width, height;
        std::pair<int32_t, int32_t> expected;
    };
    // At scale 1, 100 pixels of width and 40 of height must stay on the monitor. An 800 wide
    // window at -790 shows only 10 pixels and moves to -700, and y stops at 1080 - 40 = 1040. On
    // the second monitor the limits are 3200 - 200 = 3000 and 1024 - 80 = 944. A window of width
    // 50 cannot show 100 pixels, so it has to be wholly on the monitor, at x = 0.
    const Case cases[] = {
        {"reachable already", 100, 100, 800, 600, {100, 100}},
        {"spanning both monitors", 1500, 100, 800, 600, {1500, 100}},
        {"top above the screen", 100, -300, 800, 600, {100, 0}},
        {"only a sliver on the left", -790, 100, 800, 600, {-700, 100}},
        {"near the bottom", 100, 1070, 800, 600, {100, 1040}},
        {"hanging off the right monitor", 3150, 1000, 800, 600, {3000, 944}},
        {"narrower than the grip", -40, 100, 50, 50, {0, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window_state::keep_title_bar_reachable(two, c.x, c.y, c.width, c.height), c.expected) << c.name;
}

// ------------------------------------------------------------ the service --

class Host : public bridge::ServiceHost {
public:
    // Keeps references only, so the platform and the context must outlive the host.
    Host(platform::Platform& platform, const config::AppContext& context) : platform_(platform), context_(context) {}
    platform::Platform& platform() override { return platform_; }
    const config::AppContext& context() const override { return context_; }

private:
    platform::Platform& platform_;
    const config::AppContext& context_;
};

// Gives each test its own directory, fake platform and context. The service is built by start()
// and not by the constructor, so a test can first put something at the state file's path or start
// again in the middle.
class WindowState : public ::testing::Test {
protected:
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array. The "app" directory is not created here: a save that finds it missing has to make it.
    WindowState() {
        char pattern[] = "/tmp/kavro-window-state-XXXXXX";
        directory = mkdtemp(pattern);
        state_file = directory / "app" / ".window-state.json";
        context.identifier = "test.kavro.desktop";
    }
    ~WindowState() override { std::filesystem::remove_all(directory); }

    // A service whose state file is `state_file`, loaded from `text` when given.
    WindowStateService& start(std::optional<std::string> text = std::nullopt) {
        // Without a text, whatever already stands at the path stays there, which lets a test plant
        // a link or a FIFO before starting. The unnamed stream closes at the end of its statement,
        // so the text is on disk before init reads it.
        if (text) {
            std::filesystem::create_directories(state_file.parent_path());
            std::ofstream(state_file) << *text;
        }
        // emplace destroys the service of an earlier start, so its saved states are gone, but the
        // fake's windows and recorded calls stay. The resolver looks at `resolvable` on each call,
        // so a test can make the directory unknown after start-up.
        service.emplace(WindowStateService::Settings{},
                        [this](const config::AppContext&, std::string_view) -> Result<std::filesystem::path> {
                            if (!resolvable) return fail("unknown path");
                            return state_file.parent_path();
                        });
        // Starting has to succeed even with a faulty or unreadable state file; such a file leads
        // to an empty map and not to a failed init.
        EXPECT_TRUE(service->init(host));
        return *service;
    }

    // A window as the platform has it when it is created; the service's hook
    // then runs.
    void create(const std::string& label, platform::WindowGeometry geometry = default_geometry()) {
        // The window goes in before the hook runs, since the hook captures or restores it through
        // the platform. Creating a label again replaces its old window and geometry.
        platform.windows[label] = {{.label = label}, geometry, 0};
        service->on_window_created(label);
    }

    // The window starts hidden, as one does that waits for its state to be restored, so a later
    // show_window call comes from the service.
    static platform::WindowGeometry default_geometry() {
        return {.x = 320, .y = 140, .width = 1280, .height = 800, .visible = false};
    }

    // Passes on only what the event reports. The fake's live geometry does not change with it, so
    // a test that needs both to agree sets the live one itself.
    void event(const std::string& label, platform::WindowEventKind kind, platform::WindowGeometry geometry = {}) {
        service->on_window_event(label, {.kind = kind, .geometry = geometry});
    }

    // A missing file reads as an empty string here, so tests that must tell it from an empty file
    // ask for its existence.
    std::string file_text() const {
        std::ifstream in(state_file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Calls a command; returns the answer's JSON text or "error: <text>".
    std::string call(const std::string& command, Json body = Json::object()) {
        // The answer is looked at as soon as handle returns, so a command that has not answered by
        // then gives "no answer". A failure carries its text as a JSON string, which is parsed to
        // drop the quotes. A success stays JSON, which is why the file name is expected with its
        // quotes.
        std::optional<bridge::Answer> answer;
        bridge::Call c{.key = "plugin:window-state|" + command, .command = command, .window_label = "main",
                       .webview_label = "main", .body = std::move(body),
                       .answer = bridge::AnswerHandle([&](bridge::Answer a) { answer = std::move(a); })};
        if (!service->handle(c)) return "not handled";
        if (!answer) return "no answer";
        return answer->kind == bridge::Answer::Kind::failure ? "error: " + Json::parse(answer->data).get<std::string>()
                                                             : answer->data;
    }

    // Keeps only the operations that change a window, in the order made. Queries such as
    // window_geometry are left out, so the number of queries can change without breaking the
    // expected lists.
    std::vector<std::string> window_calls() const {
        std::vector<std::string> out;
        for (const auto& c : platform.calls)
            if (c.starts_with("set_") || c.starts_with("maximize") || c.starts_with("show") || c.starts_with("focus"))
                out.push_back(c);
        return out;
    }

    std::filesystem::path directory, state_file;
    // While false, the resolver given to the service fails with "unknown path".
    bool resolvable = true;
    testing::FakePlatform platform;
    config::AppContext context;
    // Members are built in the order declared, so the platform and the context exist before the
    // host refers to them. The service comes last and is therefore destroyed first, while its host
    // is still there.
    Host host{platform, context};
    std::optional<WindowStateService> service;
};

// The position and the previous position differ on purpose: a restore that uses 50,60 can be told
// from one that uses 10,20.
const SavedWindowState kSaved{.width = 1000, .height = 700, .x = 50, .y = 60, .prev_x = 10, .prev_y = 20};

SavedStateMap with(std::string label, SavedWindowState state) { return {{std::move(label), state}}; }

// A maximized entry is placed at its previous position, here 10,20 and not 50,60, so that leaving
// the maximized state brings the window back to its normal place. Fullscreen is set even when the
// saved value is false, while maximize is called only when it is true. Showing comes last, so the
// steps before it are not seen.
TEST_F(WindowState, RestoresInOrderDecorationsPositionSizeMaximizeFullscreenThenShowsAndFocuses) {
    SavedWindowState saved = kSaved;
    saved.maximized = true;
    saved.decorated = false;
    start(window_state::state_file_text(with("main", saved)));
    create("main");
    const std::vector<std::string> expected = {
        "set_window_decorated main false",  "set_window_position main 10 20", "set_window_inner_size main 1000 700",
        "maximize_window main",             "set_window_fullscreen main false", "show_window main",
        "focus_window main"};
    EXPECT_EQ(window_calls(), expected);
    // The restore must leave the loaded entry as it was and not replace it with values captured on
    // the way.
    EXPECT_EQ(service->saved_states().at("main"), saved);
}

// Varies the monitors and the saved entry to show which steps drop out: the position when the
// window is on no monitor, and show and focus when it was saved hidden.
TEST_F(WindowState, RestoreCasesFromTheSavedEntry) {
    struct Case {
        const char* name;
        SavedWindowState saved;
        std::vector<platform::Monitor> monitors;
        std::vector<std::string> expected;
    };
    SavedWindowState hidden = kSaved;
    hidden.visible = false;
    // Both sizes are far above the limit and come out as 32767 each. The position is still set,
    // because the window's top-left corner at 50,60 lies on the monitor.
    SavedWindowState huge = kSaved;
    huge.width = 4294967295u;
    huge.height = 2147483647u;
    const Case cases[] = {
        {"on no monitor: size only", kSaved, {{.x = 2000, .y = 0, .width = 800, .height = 600}},
         {"set_window_decorated main true", "set_window_inner_size main 1000 700", "set_window_fullscreen main false",
          "show_window main", "focus_window main"}},
        {"no monitors at all", kSaved, {},
         {"set_window_decorated main true", "set_window_inner_size main 1000 700", "set_window_fullscreen main false",
          "show_window main", "focus_window main"}},
        {"saved hidden: neither shown nor hidden", hidden, {{.width = 1920, .height = 1080}},
         {"set_window_decorated main true", "set_window_position main 50 60", "set_window_inner_size main 1000 700",
          "set_window_fullscreen main false"}},
        {"a size beyond what a window can be: the largest one", huge, {{.width = 1920, .height = 1080}},
         {"set_window_decorated main true", "set_window_position main 50 60", "set_window_inner_size main 32767 32767",
          "set_window_fullscreen main false", "show_window main", "focus_window main"}},
    };
    for (const Case& c : cases) {
        // The recorded calls must be cleared and the monitors set before create, which runs the
        // restore; the fake itself lives on through all cases.
        platform.calls.clear();
        platform.connected_monitors = c.monitors;
        start(window_state::state_file_text(with("main", c.saved)));
        create("main");
        EXPECT_EQ(window_calls(), c.expected) << c.name;
    }
}

// An entry with nothing but default values counts as no saved state. It moves and resizes nothing,
// and the window's own geometry is stored instead. The entry keeps the visible = false the window
// was created with, although the window is then shown.
TEST_F(WindowState, AnEntryEqualToTheDefaultIsReplacedByTheCapturedWindow) {
    start(window_state::state_file_text(with("main", SavedWindowState{})));
    create("main", {.x = 7, .y = 8, .width = 0, .height = 0, .visible = false, .decorated = false});
    EXPECT_EQ(window_calls(), (std::vector<std::string>{"show_window main", "focus_window main"}));
    EXPECT_EQ(service->saved_states().at("main"),
              (SavedWindowState{.x = 7, .y = 8, .visible = false, .decorated = false}));
}

TEST_F(WindowState, AFailedRestoreStillLeavesADefaultEntryAndTracking) {
    start();
    // Failures are keyed by operation and label, and the value is the error text the fake gives
    // back.
    platform.window_failures["window_geometry main"] = "gone";
    create("main");
    EXPECT_EQ(service->saved_states().at("main"), SavedWindowState{});
    // Handling a resize also asks for the live window's state, so the failure is lifted before the
    // event is sent.
    platform.window_failures.clear();
    event("main", platform::WindowEventKind::resized, {.width = 900, .height = 650});
    EXPECT_EQ(service->saved_states().at("main").width, 900u);
}

// Each case starts from the same captured window, changes what the queries answer and sends one
// event. The entry must then follow the live state as well as the kind of event.
TEST_F(WindowState, TracksResizesAndMovesExceptWhereTheWindowIsNotInItsNormalState) {
    using Kind = platform::WindowEventKind;
    struct Case {
        const char* name;
        platform::WindowGeometry live;  // what the queries answer
        Kind kind;
        platform::WindowGeometry reported;
        SavedWindowState expected;
    };
    // The entry create captures, with the previous position still at zero. Rows that expect it
    // unchanged are events that have to be ignored.
    const SavedWindowState start_state{.width = 1280, .height = 800, .x = 320, .y = 140};
    // A resize is ignored while minimized or fullscreen, and while maximized unless the window is
    // undecorated or not resizable. A height of 0 is stored as reported. A move is ignored only
    // while minimized; otherwise the new position is stored and the old one becomes the previous:
    // from 320,140 to -5,9 leaves prev at 320,140.
    const Case cases[] = {
        {"resize", {}, Kind::resized, {.width = 900, .height = 0},
         {.width = 900, .height = 0, .x = 320, .y = 140}},
        {"resize while minimized", {.minimized = true}, Kind::resized, {.width = 900, .height = 700}, start_state},
        {"resize while maximized", {.maximized = true}, Kind::resized, {.width = 1920, .height = 1050}, start_state},
        {"resize while maximized, undecorated", {.maximized = true, .decorated = false}, Kind::resized,
         {.width = 1920, .height = 1050}, {.width = 1920, .height = 1050, .x = 320, .y = 140}},
        {"resize while maximized, not resizable", {.maximized = true, .resizable = false}, Kind::resized,
         {.width = 1920, .height = 1050}, {.width = 1920, .height = 1050, .x = 320, .y = 140}},
        {"move", {}, Kind::moved, {.x = -5, .y = 9},
         {.width = 1280, .height = 800, .x = -5, .y = 9, .prev_x = 320, .prev_y = 140}},
        {"move while maximized", {.maximized = true}, Kind::moved, {.x = 0, .y = 0},
         {.width = 1280, .height = 800, .x = 0, .y = 0, .prev_x = 320, .prev_y = 140}},
        {"move while minimized", {.minimized = true}, Kind::moved, {.x = 0, .y = 0}, start_state},
        {"resize while fullscreen", {.fullscreen = true}, Kind::resized, {.width = 1920, .height = 1080}, start_state},
        {"resize while fullscreen, undecorated", {.decorated = false, .fullscreen = true}, Kind::resized,
         {.width = 1920, .height = 1080}, start_state},
        {"move while fullscreen", {.fullscreen = true}, Kind::moved, {.x = 0, .y = 0},
         {.width = 1280, .height = 800, .x = 0, .y = 0, .prev_x = 320, .prev_y = 140}},
        {"focus", {}, Kind::focused, {.x = 1, .width = 2}, start_state},
    };
    for (const Case& c : cases) {
        start();
        create("main", {.x = 320, .y = 140, .width = 1280, .height = 800});
        // Set after create, so the entry is captured from the normal window and only the event
        // meets the special state.
        platform.windows["main"].geometry = c.live;
        event("main", c.kind, c.reported);
        EXPECT_EQ(service->saved_states().at("main"), c.expected) << c.name;
    }
}

// Fullscreen is kept like maximized: the window comes back in that state,
// over the place and size it had before, to which it returns on leaving it.
TEST_F(WindowState, MovesAndResizesWhileMaximizedOrFullscreenKeepThePlaceAndSizeFromBefore) {
    using Kind = platform::WindowEventKind;
    struct Case {
        const char* name;
        // Points at the flag of the geometry this case switches on, so both states run through the
        // same steps.
        bool platform::WindowGeometry::*state;
        std::vector<std::string> restored;
    };
    const Case cases[] = {
        {"maximized", &platform::WindowGeometry::maximized,
         {"set_window_decorated main true", "set_window_position main 200 150", "set_window_inner_size main 1000 700",
          "maximize_window main", "set_window_fullscreen main false", "show_window main", "focus_window main"}},
        {"fullscreen", &platform::WindowGeometry::fullscreen,
         {"set_window_decorated main true", "set_window_position main 200 150", "set_window_inner_size main 1000 700",
          "set_window_fullscreen main true", "show_window main", "focus_window main"}},
    };
    for (const Case& c : cases) {
        // The case before wrote the file at exit, and start without a text would load it again.
        std::filesystem::remove(state_file);
        start();
        create("main", {.x = 320, .y = 140, .width = 1280, .height = 800});
        // After this move the entry holds 200,150 with 320,140 as the previous position. That
        // 200,150 is what the rest of the test expects to survive.
        event("main", Kind::moved, {.x = 200, .y = 150});
        event("main", Kind::resized, {.width = 1000, .height = 700});
        // The window manager enlarges it in steps: off by its border, then
        // to the corner, then to the screen's size.
        platform.windows["main"].geometry = {.width = 1920, .height = 1080};
        platform.windows["main"].geometry.*c.state = true;
        // The first move in the special state puts 200,150 into the previous position. The second
        // must not push -1,-1 there as well, or the restore would place the window at the border
        // offset. The resize to the full screen must leave 1000x700 alone.
        event("main", Kind::moved, {.x = -1, .y = -1});
        event("main", Kind::moved, {.x = 0, .y = 0});
        event("main", Kind::resized, {.width = 1920, .height = 1080});
        auto saved = service->saved_states().at("main");
        EXPECT_EQ(std::make_tuple(saved.x, saved.y, saved.prev_x, saved.prev_y, saved.width, saved.height),
                  std::make_tuple(0, 0, 200, 150, 1000u, 700u)) << c.name;

        // Saved at exit in that state, restored in it, and its moves keep the
        // saved position too.
        service->on_exit();
        // file_text() is read before start writes the same text back, so the new service knows
        // only what the old one saved.
        start(file_text());
        platform.calls.clear();
        create("main");
        EXPECT_EQ(window_calls(), c.restored) << c.name;
        // The restored window sits in its special state from the start, with no normal position
        // seen in this run. The move may change x and y, but 200,150 has to come from the file and
        // stay.
        event("main", Kind::moved, {.x = 0, .y = 24});
        saved = service->saved_states().at("main");
        EXPECT_EQ(std::make_tuple(saved.x, saved.y, saved.prev_x, saved.prev_y, saved.width, saved.height),
                  std::make_tuple(0, 24, 200, 150, 1000u, 700u)) << c.name;
    }
}

// The fake's hook sends events from inside the position and size calls, as a platform may report a
// change while it is being made. If they counted, the entry would become 1,1 or 3x3 while it is
// still being applied.
TEST_F(WindowState, ResizesAndMovesDuringARestoreAreIgnored) {
    start(window_state::state_file_text(with("main", kSaved)));
    create("main");
    const auto moved = [this] { event("main", platform::WindowEventKind::moved, {.x = 1, .y = 1}); };
    // Set only after create, so the restore at creation runs without these events and the one
    // requested below is the one tested.
    platform.on_window_operation = [&](const std::string& call) {
        if (call.starts_with("set_window_position")) moved();
        if (call.starts_with("set_window_inner_size"))
            event("main", platform::WindowEventKind::resized, {.width = 3, .height = 3});
    };
    EXPECT_TRUE(service->restore_state("main", StateFlags{}));
    EXPECT_EQ(service->saved_states().at("main"), kSaved);
    // The same event that was ignored above must now be stored, which shows that the block ends
    // with the restore.
    moved();  // once the restore is over, moves count again
    EXPECT_EQ(service->saved_states().at("main").x, 1);
}

TEST_F(WindowState, ACloseRequestCapturesTheLiveStateWithoutWritingAndReopeningRestoresIt) {
    start();
    create("charts_1", {.x = 10, .y = 20, .width = 1000, .height = 600});
    platform.windows["charts_1"].geometry = {.x = 400, .y = 300, .width = 640, .height = 480, .decorated = false};
    // The event carries an empty geometry, so the 640x480 window at 400,300 expected below can
    // only come from a query. The capture has to happen at the request, while the window still
    // exists to be asked.
    event("charts_1", platform::WindowEventKind::close_requested);
    event("charts_1", platform::WindowEventKind::destroyed);
    platform.windows.erase("charts_1");
    EXPECT_FALSE(std::filesystem::exists(state_file));

    platform.calls.clear();
    // Created anew with the default geometry; the state comes from the service's memory, as no
    // file has been written.
    create("charts_1");
    EXPECT_EQ(window_calls(),
              (std::vector<std::string>{"set_window_decorated charts_1 false", "set_window_position charts_1 400 300",
                                        "set_window_inner_size charts_1 640 480",
                                        "set_window_fullscreen charts_1 false", "show_window charts_1",
                                        "focus_window charts_1"}));
}

TEST_F(WindowState, SavingRefreshesOpenWindowsKeepsClosedOnesAndWritesTheFile) {
    // "laps_old" has no open window, so its entry can only pass through unchanged from the loaded
    // file to the saved one.
    SavedStateMap file = with("laps_old", kSaved);
    start(window_state::state_file_text(file));
    create("main", {.x = 5, .y = 6, .width = 800, .height = 600});
    // Maximized and minimized windows keep their normal geometry.
    platform.windows["main"].geometry = {.x = 0, .y = 0, .width = 1920, .height = 1080, .maximized = true};
    ASSERT_TRUE(service->save_window_state(StateFlags{}));
    // Only the maximized flag is taken from the live window. Its 1920x1080 at 0,0 belongs to the
    // maximized state and must not replace the normal 800x600 at 5,6.
    file["main"] = {.width = 800, .height = 600, .x = 5, .y = 6, .maximized = true};
    EXPECT_EQ(file_text(), window_state::state_file_text(file));
    // Nothing but the file itself is left in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(state_file.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

// One window that cannot be queried ends the whole save before the disk is touched, and the
// query's own error text is returned.
TEST_F(WindowState, AFailingQueryWhileSavingWritesNothing) {
    start();
    create("main");
    platform.window_failures["window_geometry main"] = "the window went away";
    EXPECT_EQ(service->save_window_state(StateFlags{}).error(), "the window went away");
    EXPECT_FALSE(std::filesystem::exists(state_file));
}

TEST_F(WindowState, AFaultyFileStartsEmptyAndStaysUntilASaveReplacesIt) {
    // The entry has one of its ten keys, so nothing is loaded. The text must stay on disk through
    // start-up and window creation, until the save at exit replaces it.
    const std::string faulty = R"({"main": {"width": 800}})";
    start(faulty);
    EXPECT_TRUE(service->saved_states().empty());
    create("main");
    EXPECT_EQ(file_text(), faulty);
    service->on_exit();
    EXPECT_EQ(window_state::parse_state_file(file_text()),
              with("main", SavedWindowState{.width = 1280, .height = 800, .x = 320, .y = 140}));
}

// Start-up reads the file on the event-loop thread: a FIFO there must not
// wait for a writer, a device must not be read without end, and a huge file
// is not taken in.
TEST_F(WindowState, StartsEmptyFromAStateFileThatIsNoFileOrTooLarge) {
    // JSON allows spaces after the value, so the padded text stays valid at any length and only
    // its size decides whether it loads.
    const std::string padded_state = "{\"main\": [1, 1, 0, 0, 0, 0, false, true, true, false]}";
    // The size is captured by value because the parameter is gone by the time the returned
    // function runs; the test's own variables outlive it and are taken by reference.
    const auto padded_to = [&](size_t size) {
        return [&, size] {
            std::ofstream(state_file) << padded_state << std::string(size - padded_state.size(), ' ');
        };
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        bool loads;
    };
    // The last two rows fix the limit from both sides: a file of exactly the largest size loads
    // its single entry, one more byte leaves the map empty.
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(state_file.c_str(), 0600), 0); }, false},
        {"a link to an endless device", [&] { std::filesystem::create_symlink("/dev/zero", state_file); }, false},
        {"one byte over the largest file", padded_to(window_state::kLargestStateFile + 1), false},
        {"the largest file", padded_to(window_state::kLargestStateFile), true},
    };
    for (const Case& c : cases) {
        // Removing a link takes away the link itself and not what it points to, so the next case
        // finds the path free.
        std::filesystem::remove(state_file);
        std::filesystem::create_directories(state_file.parent_path());
        c.make();
        start();
        EXPECT_EQ(service->saved_states().size(), c.loads ? 1u : 0u) << c.name;
    }
}

// Whatever is planted at the state file's path is replaced, never written
// through.
TEST_F(WindowState, SavingReplacesALinkAtTheStateFilesPathAndNotItsTarget) {
    // The target holds text of its own, so a save that wrote through the link would show as a
    // change of "kept".
    const std::filesystem::path elsewhere = directory / "elsewhere";
    std::ofstream(elsewhere) << "kept";
    std::filesystem::create_directories(state_file.parent_path());
    std::filesystem::create_symlink(elsewhere, state_file);
    start();
    create("main");
    service->on_exit();
    EXPECT_FALSE(std::filesystem::is_symlink(state_file));
    EXPECT_EQ(window_state::parse_state_file(file_text())->count("main"), 1u);
    std::ifstream in(elsewhere);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

// Both failures are answered to the caller: first the directory cannot be resolved, then the
// finished file cannot be moved into place.
TEST_F(WindowState, SaveFailuresAreAnsweredAndLeaveTheOldFile) {
    start("{}");
    resolvable = false;
    EXPECT_EQ(call("save_window_state"), "error: unknown path");
    resolvable = true;
    // The state file's place is taken by a directory: the rename cannot replace it.
    std::filesystem::remove(state_file);
    std::filesystem::create_directory(state_file);
    EXPECT_EQ(call("save_window_state"), "error: Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(state_file));
    // The directory in the file's place is the only entry, so the failed save has also removed the
    // temporary file it made.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(state_file.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

// At exit nobody is left to answer: the failure goes to standard error, and
// the file stays as it was.
TEST_F(WindowState, AFailedSaveAtExitSaysWhereAndWhyOnStandardError) {
    start("{}");
    create("main");
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string line;
    };
    const std::filesystem::path config_dir = state_file.parent_path();
    // The cases build on each other and depend on their order: the second turns the state file
    // into a directory, the third removes the whole configuration directory and puts a file there.
    // The first message names no path, as none could be resolved.
    const Case cases[] = {
        {"no configuration directory to be found", [&] { resolvable = false; },
         "cannot save the window state: unknown path\n"},
        {"a directory at the file's path",
         [&] {
             std::filesystem::remove(state_file);
             std::filesystem::create_directory(state_file);
         },
         "cannot save the window state to " + state_file.string() + ": Is a directory\n"},
        {"a file where the directory should be",
         [&] {
             std::filesystem::remove_all(config_dir);
             std::ofstream(config_dir) << "kept";
         },
         "cannot save the window state to " + state_file.string() + ": Not a directory\n"},
    };
    for (const Case& c : cases) {
        c.make();
        ::testing::internal::CaptureStderr();
        // Standard error is captured only after the case is set up, so the expected line is all
        // that on_exit may print.
        service->on_exit();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << c.name;
        resolvable = true;
    }
    // The file that stood in the directory's place must still hold its text after the last failed
    // save.
    std::ifstream kept(config_dir);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

// A flags value is checked twice: -1 is no unsigned 32-bit number and fails as an argument, while
// 64 is one and fails on its bits. Leaving flags out or passing null is accepted, but
// restore_state cannot do without its label. An unknown command is reported as not handled and
// gets no error answer.
TEST_F(WindowState, CommandsCheckTheirArgumentsAndAnswer) {
    start();
    create("main");
    struct Case {
        const char* command;
        Json body;
        std::string expected;
    };
    const Case cases[] = {
        {"filename", Json::object(), "\".window-state.json\""},
        {"save_window_state", {{"flags", 64}}, "error: Invalid state flags bits: 64"},
        {"save_window_state", {{"flags", -1}},
         "error: invalid args `flags` for command `save_window_state`: invalid value: integer `-1`, expected u32"},
        {"save_window_state", {{"flags", 0}}, "null"},
        {"save_window_state", {{"flags", nullptr}}, "null"},
        {"save_window_state", Json::object(), "null"},
        {"restore_state", {{"label", "nope"}}, "error: Couldn't find window with label: nope"},
        {"restore_state", {{"label", "main"}, {"flags", 128}}, "error: Invalid state flags bits: 128"},
        {"restore_state", Json::object(),
         "error: invalid args `label` for command `restore_state`: command restore_state missing required key label"},
        {"restore_state", {{"label", "main"}}, "null"},
        {"forget", Json::object(), "not handled"},
    };
    for (const Case& c : cases) EXPECT_EQ(call(c.command, c.body), c.expected) << c.command << " " << c.body.dump();
}

// With no flag set, no field is refreshed, so the file must hold the loaded entry and nothing of
// the 3x4 window at 1,2. It is still written.
TEST_F(WindowState, SavingWithNoFlagsStillWritesEveryEntryUnchanged) {
    start(window_state::state_file_text(with("main", kSaved)));
    create("main", {.x = 1, .y = 2, .width = 3, .height = 4});
    EXPECT_EQ(call("save_window_state", {{"flags", 0}}), "null");
    EXPECT_EQ(file_text(), window_state::state_file_text(with("main", kSaved)));
}

TEST_F(WindowState, ARestoreCommandFailsWithTheFailingOperationsText) {
    start(window_state::state_file_text(with("main", kSaved)));
    // Put into the fake directly and not through create, so no restore has run yet and the command
    // makes the first one.
    platform.windows["main"] = {{.label = "main"}, {}, 0};
    platform.window_failures["set_window_inner_size main"] = "no such size";
    EXPECT_EQ(call("restore_state", {{"label", "main"}}), "error: no such size");
    // The failing size call is the last one recorded: the restore stops there and neither sets
    // fullscreen nor shows the window.
    EXPECT_EQ(window_calls().back(), "set_window_inner_size main 1000 700");
}

TEST(AppConfigDir, FollowsXdgConfigHomeElseHome) {
    config::AppContext context;
    context.identifier = "app.kavro.desktop";
    const char* saved_home = std::getenv("HOME");
    const char* saved_config = std::getenv("XDG_CONFIG_HOME");
    struct Case {
        const char* config_home;  // null: unset
        const char* expected;
    };
    // Only an absolute XDG_CONFIG_HOME is used; a relative one is treated like an unset one. The
    // fallback is HOME with .config, and the identifier is added in each case: /h gives
    // /h/.config/app.kavro.desktop.
    const Case cases[] = {
        {"/x/config", "/x/config/app.kavro.desktop"},
        {"relative/config", "/h/.config/app.kavro.desktop"},
        {nullptr, "/h/.config/app.kavro.desktop"},
    };
    // A fixed HOME makes the fallback the same on every machine. The environment is shared by the
    // whole process, so values set here reach beyond this test's scope.
    setenv("HOME", "/h", 1);
    for (const Case& c : cases) {
        if (c.config_home)
            setenv("XDG_CONFIG_HOME", c.config_home, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(app_config_dir(context, "linux"), std::filesystem::path(c.expected)) << (c.config_home ? c.config_home : "");
    }
    saved_home ? setenv("HOME", saved_home, 1) : unsetenv("HOME");
    saved_config ? setenv("XDG_CONFIG_HOME", saved_config, 1) : unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace kavro::services
