#include "services/builtin/webview/webview_service.h"

#include <gtest/gtest.h>

#include "tests/unit/services/service_fixture.h"

namespace kavro::services {
namespace {

using testing::call;
using testing::TestHost;

config::BuildSettings development_build() {
    config::BuildSettings settings = testing::test_settings();
    settings.devtools = true;
    return settings;
}

class WebviewServiceTest : public ::testing::Test {
protected:
    explicit WebviewServiceTest(const config::BuildSettings& settings = testing::test_settings()) : host(settings) {
        EXPECT_TRUE(service.init(host));
        for (const char* label : {"main", "charts_1"})
            EXPECT_TRUE(fake.create_window({.label = label, .url = "bridge://localhost/app", .inner_size = {900, 600}}));
        fake.calls.clear();
    }

    TestHost host;
    testing::FakePlatform& fake = host.fake;
    WebviewService service{fake};
};

class DevelopmentWebviewServiceTest : public WebviewServiceTest {
protected:
    DevelopmentWebviewServiceTest() : WebviewServiceTest(development_build()) {}
};

TEST_F(WebviewServiceTest, EachWindowHoldsOneWebViewUnderItsLabelBelowTheMenuBar) {
    EXPECT_EQ(call(service, "get_all_webviews", Json::object()).value(),
              (Json::array({{{"label", "charts_1"}, {"windowLabel", "charts_1"}},
                            {{"label", "main"}, {"windowLabel", "main"}}})));
    EXPECT_EQ(call(service, "webview_position", {{"label", "main"}}).value(), (Json{{"x", 0}, {"y", 25}}));
    EXPECT_EQ(call(service, "webview_size", {{"label", "main"}}).value(), (Json{{"width", 900}, {"height", 600}}));
    EXPECT_EQ(call(service, "webview_size", {{"label", "nowhere"}}).failure(), "window not found");
    EXPECT_EQ(call(service, "create_webview", {{"windowLabel", "main"}, {"options", {{"label", "inner"}}}}).failure(),
              "a window holds exactly one web view: open a WebviewWindow instead");
}

TEST_F(WebviewServiceTest, AProductBuildRefusesTheDeveloperTools) {
    EXPECT_EQ(call(service, "internal_toggle_devtools", {{"label", "main"}}).failure(),
              "the developer tools are only available in development builds");
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(DevelopmentWebviewServiceTest, ADevelopmentBuildTogglesTheDeveloperTools) {
    EXPECT_EQ(call(service, "internal_toggle_devtools", {{"label", "charts_1"}}).value(), nullptr);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"toggle_devtools charts_1"});
    EXPECT_EQ(call(service, "internal_toggle_devtools", {{"label", "nowhere"}}).failure(), "window not found");
}

TEST_F(WebviewServiceTest, PrintAnswersOnceThePrintDialogClosed) {
    auto printed = call(service, "print", Json::object(), "charts_1");
    EXPECT_EQ(fake.calls, std::vector<std::string>{"print_page charts_1"});
    EXPECT_FALSE(printed.answered()) << "the dialog is still open";
    auto cancelled = call(service, "print", {{"label", "main"}});
    ASSERT_EQ(fake.prints.size(), 2u);
    fake.prints[0](true);
    fake.prints[1](false);
    EXPECT_EQ(printed.value(), true);
    EXPECT_EQ(cancelled.value(), false);
    EXPECT_EQ(call(service, "print", {{"label", "nowhere"}}).failure(), "window not found");
}

TEST_F(WebviewServiceTest, AWebviewWindowIsCreatedAsAWindowIsAndTheZoomIsBounded) {
    EXPECT_EQ(call(service, "create_webview_window", {{"options", {{"label", "laps_2"}, {"url", "/app"}}}}).value(),
              nullptr);
    EXPECT_EQ(fake.windows.at("laps_2").spec.url, "bridge://localhost/app");
    EXPECT_EQ(call(service, "create_webview_window", {{"options", {{"label", "laps_2"}}}}).failure(),
              "a window with label `laps_2` already exists");

    EXPECT_EQ(call(service, "set_webview_zoom", {{"label", "main"}, {"value", 1.5}}).value(), nullptr);
    EXPECT_EQ(fake.calls.back(), "set_webview_zoom main 1.5");
    EXPECT_EQ(call(service, "set_webview_zoom", {{"label", "main"}, {"value", 0}}).failure(),
              "invalid args `value` for command `set_webview_zoom`: invalid value: `0`, expected a zoom factor from 0.1 to 10");
}

}  // namespace
}  // namespace kavro::services
