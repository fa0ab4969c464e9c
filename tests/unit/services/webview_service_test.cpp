/*
 * Checks the webview commands against a platform that records each action as a line of text. The
 * rule behind most of them is that a window holds exactly one web view under the same label, so
 * commands on a view either act on its window or are refused. Each test calls the service,
 * compares the answer and then compares the recorded lines, which also proves when nothing was
 * done. Printing and clearing data answer later, when the test runs the callbacks that the
 * platform kept.
 */
#include "services/builtin/webview/webview_service.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/unit/services/service_fixture.h"

namespace kavro::services {
namespace {

using testing::call;
using testing::TestHost;

// The test settings with the developer tools switched on, which is the one difference the two
// fixtures need.
config::BuildSettings development_build() {
    config::BuildSettings settings = testing::test_settings();
    settings.devtools = true;
    return settings;
}

class WebviewServiceTest : public ::testing::Test {
protected:
    // The settings come through the constructor because the host builds its context from them, and
    // that has to happen before init. GoogleTest makes the fixture with its default constructor,
    // so the default argument is what the plain tests use.
    explicit WebviewServiceTest(const config::BuildSettings& settings = testing::test_settings()) : host(settings) {
        EXPECT_TRUE(service.init(host));
        for (const char* label : {"main", "charts_1"})
            EXPECT_TRUE(fake.create_window({.label = label, .url = "bridge://localhost/app", .inner_size = {900, 600}}));
        // Forgets what opening the windows recorded, so that the tests can compare the whole list
        // with what their own call did.
        fake.calls.clear();
    }

    // The order matters: `fake` refers to a member of `host`, and `service` is built from `fake`.
    // Members are made in the order of their declaration.
    TestHost host;
    testing::FakePlatform& fake = host.fake;
    WebviewService service{fake};
};

// Exists only to pass other settings to the base constructor, since a fixture's settings cannot
// change once the host is built.
class DevelopmentWebviewServiceTest : public WebviewServiceTest {
protected:
    DevelopmentWebviewServiceTest() : WebviewServiceTest(development_build()) {}
};

TEST_F(WebviewServiceTest, EachWindowHoldsOneWebViewUnderItsLabelBelowTheMenuBar) {
    // The answer is ordered by label and not by creation: `main` was opened first but comes
    // second.
    EXPECT_EQ(call(service, "get_all_webviews", Json::object()).value(),
              (Json::array({{{"label", "charts_1"}, {"windowLabel", "charts_1"}},
                            {{"label", "main"}, {"windowLabel", "main"}}})));
    // The view starts at y = 25, below the menu bar, and still has the window's full inner size of
    // 900 by 600.
    EXPECT_EQ(call(service, "webview_position", {{"label", "main"}}).value(), (Json{{"x", 0}, {"y", 25}}));
    EXPECT_EQ(call(service, "webview_size", {{"label", "main"}}).value(), (Json{{"width", 900}, {"height", 600}}));
    EXPECT_EQ(call(service, "webview_size", {{"label", "nowhere"}}).failure(), "window not found");
    EXPECT_EQ(call(service, "create_webview", {{"windowLabel", "main"}, {"options", {{"label", "inner"}}}}).failure(),
              "a window holds exactly one web view: open a WebviewWindow instead");
}

TEST_F(WebviewServiceTest, AProductBuildRefusesTheDeveloperTools) {
    EXPECT_EQ(call(service, "internal_toggle_devtools", {{"label", "main"}}).failure(),
              "the developer tools are only available in development builds");
    // The refusal comes before the platform is asked, although the window exists.
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(DevelopmentWebviewServiceTest, ADevelopmentBuildTogglesTheDeveloperTools) {
    EXPECT_EQ(call(service, "internal_toggle_devtools", {{"label", "charts_1"}}).value(), nullptr);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"toggle_devtools charts_1"});
    EXPECT_EQ(call(service, "internal_toggle_devtools", {{"label", "nowhere"}}).failure(), "window not found");
}

TEST_F(WebviewServiceTest, PrintAnswersOnceThePrintDialogClosed) {
    // Without a label the command acts on the calling webview, here `charts_1`. The second request
    // names `main` and is made from there.
    auto printed = call(service, "print", Json::object(), "charts_1");
    EXPECT_EQ(fake.calls, std::vector<std::string>{"print_page charts_1"});
    EXPECT_FALSE(printed.answered()) << "the dialog is still open";
    auto cancelled = call(service, "print", {{"label", "main"}});
    ASSERT_EQ(fake.prints.size(), 2u);
    // The callbacks are kept in the order of the requests. A dialog the user cancelled is the
    // value false and not a failure.
    fake.prints[0](true);
    fake.prints[1](false);
    EXPECT_EQ(printed.value(), true);
    EXPECT_EQ(cancelled.value(), false);
    EXPECT_EQ(call(service, "print", {{"label", "nowhere"}}).failure(), "window not found");
}

TEST_F(WebviewServiceTest, AWebviewWindowIsCreatedAsAWindowIsAndTheZoomIsBounded) {
    EXPECT_EQ(call(service, "create_webview_window", {{"options", {{"label", "laps_2"}, {"url", "/app"}}}}).value(),
              nullptr);
    // The path `/app` is completed with the calling page's origin before the window is made.
    EXPECT_EQ(fake.windows.at("laps_2").spec.url, "bridge://localhost/app");
    EXPECT_EQ(call(service, "create_webview_window", {{"options", {{"label", "laps_2"}}}}).failure(),
              "a window with label `laps_2` already exists");

    EXPECT_EQ(call(service, "set_webview_zoom", {{"label", "main"}, {"value", 1.5}}).value(), nullptr);
    EXPECT_EQ(fake.calls.back(), "set_webview_zoom main 1.5");
    // 0 lies below the smallest factor, 0.1. The message names both ends of the range.
    EXPECT_EQ(call(service, "set_webview_zoom", {{"label", "main"}, {"value", 0}}).failure(),
              "invalid args `value` for command `set_webview_zoom`: invalid value: `0`, expected a zoom factor from 0.1 to 10");
}

TEST_F(WebviewServiceTest, TheWebViewShowsHidesAndTakesItsBackground) {
    // Each row pairs a command and its value with the one line it must record. A colour without
    // alpha counts as opaque, so `#fff` ends in 255, an alpha of 0 given in the array is kept, and
    // null takes the colour away.
    const std::pair<std::pair<const char*, Json>, const char*> cases[] = {
        {{"webview_hide", nullptr}, "set_webview_visible main false"},
        {{"webview_show", nullptr}, "set_webview_visible main true"},
        {{"set_webview_background_color", Json::array({10, 20, 30, 0})}, "set_webview_background main 10 20 30 0"},
        {{"set_webview_background_color", "#fff"}, "set_webview_background main 255 255 255 255"},
        {{"set_webview_background_color", nullptr}, "set_webview_background main none"},
    };
    for (const auto& [request, record] : cases) {
        const auto& [command, value] = request;
        // Each row is compared with the complete list, so what the row before recorded has to go
        // first.
        fake.calls.clear();
        EXPECT_EQ(call(service, command, {{"label", "main"}, {"value", value}}).value(), nullptr) << command;
        EXPECT_EQ(fake.calls, std::vector<std::string>{record}) << command;
    }
    EXPECT_EQ(call(service, "webview_hide", {{"label", "nowhere"}}).failure(), "window not found");
    // The third part is the first one out of range, and the message points to it as index 2,
    // counted from 0.
    EXPECT_EQ(call(service, "set_webview_background_color", {{"label", "main"}, {"value", Json::array({0, 0, 256})}})
                  .failure(),
              "invalid args `value` for command `set_webview_background_color`: at index 2: invalid value: `256`, "
              "expected an integer from 0 to 255");
}

TEST_F(WebviewServiceTest, AWebViewFillsItsWindowSoItsSizeIsTheWindowsAndItsPlaceStays) {
    // With a scale factor of 2, 450 by 300 logical pixels become 900 by 600 physical ones. The
    // next request fails on the scaled width: 20000 × 2 = 40000 is above 32767.
    fake.windows.at("main").geometry.scale_factor = 2;
    EXPECT_EQ(call(service, "set_webview_size", {{"label", "main"}, {"value", {{"kind", "Logical"}, {"width", 450}, {"height", 300}}}})
                  .value(),
              nullptr);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"set_window_inner_size main 900 600"});
    EXPECT_EQ(call(service, "set_webview_size", {{"label", "main"}, {"value", {{"kind", "Logical"}, {"width", 20000}, {"height", 300}}}})
                  .failure(),
              "invalid args `value` for command `set_webview_size`: a window side of 40000 physical pixels is more than "
              "the largest, 32767");

    // Asking for the place the view already has succeeds without doing anything. Any other place
    // tried here is refused, because only the window can move.
    const auto place = [&](int x, int y) {
        return call(service, "set_webview_position",
                    {{"label", "main"}, {"value", {{"kind", "Physical"}, {"x", x}, {"y", y}}}});
    };
    EXPECT_EQ(place(0, 25).value(), nullptr);
    EXPECT_EQ(place(0, 0).failure(), "a web view fills its window here and stays at (0, 25): move the window instead");

    // An empty error means that null is expected: moving a view into the window it is already in
    // changes nothing and succeeds.
    const std::pair<const char*, std::optional<std::string>> reparents[] = {
        {"main", std::nullopt},
        {"charts_1", "a window holds exactly one web view: the web view `main` cannot move into the window `charts_1`"},
        {"nowhere", "window not found"},
    };
    for (const auto& [target, error] : reparents) {
        auto outcome = call(service, "reparent", {{"label", "main"}, {"value", target}});
        if (error)
            EXPECT_EQ(outcome.failure(), *error) << target;
        else
            EXPECT_EQ(outcome.value(), nullptr) << target;
    }
    // The single entry is the size set at the start, so neither the position requests nor the
    // reparent requests reached the platform.
    EXPECT_EQ(fake.calls.size(), 1u) << "nothing moved";
}

TEST_F(WebviewServiceTest, ClearingTheBrowsingDataAnswersOnceTheEngineIsDone) {
    auto cleared = call(service, "clear_all_browsing_data", {{"label", "main"}});
    EXPECT_EQ(fake.calls, std::vector<std::string>{"clear_browsing_data"});
    EXPECT_FALSE(cleared.answered());
    auto failed = call(service, "clear_all_browsing_data", Json::object(), "charts_1");
    ASSERT_EQ(fake.clearings.size(), 2u);
    // An empty result stands for success and is answered with null. A failure passes its text to
    // the page unchanged, and each callback answers its own request.
    fake.clearings[0]({});
    fake.clearings[1](fail("the browsing data could not be cleared: disk full"));
    EXPECT_EQ(cleared.value(), nullptr);
    EXPECT_EQ(failed.failure(), "the browsing data could not be cleared: disk full");
    EXPECT_EQ(call(service, "clear_all_browsing_data", {{"label", "nowhere"}}).failure(), "window not found");
    // The request for an unknown window was refused before a third clearing began.
    EXPECT_EQ(fake.clearings.size(), 2u);
}

}  // namespace
}  // namespace kavro::services
