/*
 * Covers what happens when a page asks for a new window: which route the request takes, how a
 * popup is labelled, titled and placed, and how the application carries the route out. The first
 * tests call the free functions with plain values and need no platform. The fixture further down
 * then sends whole requests through an Application on a fake platform and looks at the windows,
 * started programs and message boxes that result. There a label in the return value stands for a
 * popup that the caller may create, and an empty result means that the request was handled or
 * refused without one.
 */
#include "src/lib/new_windows.h"

#include <gtest/gtest.h>

#include "services/shell_open/shell_open_service.h"
#include "src/lib/app.h"
#include "tests/fakes/fake_platform.h"
#include "tests/unit/test_settings.h"

namespace kavro {
namespace {

using platform::NewWindowRequest;

constexpr const char* kBase = "https://app.kavro.test";

// Passed to route_new_window to decide which followed links may go to the system browser. The
// comparison is by prefix, so `file:` and `javascript:` links match nothing and are refused.
bool accepted_by_rule(const std::string& text) {
    return text.starts_with("https://") || text.starts_with("http://") || text.starts_with("mailto:");
}

TEST(NewWindowRoutes, ScriptsGetPopupsAndFollowedLinksLeaveThePage) {
    struct Case {
        const char* what;
        NewWindowRequest request;
        NewWindowRoute route;
    };
    // The request fields are, in order, the label of the asking window, the URL, whether a link
    // was followed, and whether the user caused it. With the third false the route is a popup even
    // for the application's own address. A followed link counts as the application's only if
    // scheme, host and port agree with kBase, so port 8443 or plain http sends it to the browser.
    // A click made by a script is refused for either destination.
    const Case cases[] = {
        {"window.open", {"main", "https://accounts.example.com/auth", false, true}, NewWindowRoute::popup},
        {"window.open on the application", {"main", "https://app.kavro.test/x", false, true}, NewWindowRoute::popup},
        {"window.open of a blank page", {"main", "", false, true}, NewWindowRoute::popup},
        {"link on the application", {"main", "https://app.kavro.test/sessions/42", true, true},
         NewWindowRoute::app_window},
        {"link on another port", {"main", "https://app.kavro.test:8443/x", true, true},
         NewWindowRoute::system_browser},
        {"link on another scheme", {"main", "http://app.kavro.test/x", true, true}, NewWindowRoute::system_browser},
        {"link to another site", {"popup-3", "https://example.com/", true, true}, NewWindowRoute::system_browser},
        {"mail link", {"main", "mailto:pit@example.com", true, true}, NewWindowRoute::system_browser},
        {"file link", {"main", "file:///etc/passwd", true, true}, NewWindowRoute::refused},
        {"javascript link", {"main", "javascript:alert(1)", true, true}, NewWindowRoute::refused},
        {"script-made click to another site", {"main", "https://example.com/", true, false},
         NewWindowRoute::refused},
        {"script-made click on the application", {"main", "https://app.kavro.test/x", true, false},
         NewWindowRoute::refused},
    };
    for (const Case& c : cases) EXPECT_EQ(route_new_window(c.request, kBase, accepted_by_rule).route, c.route) << c.what;
}

TEST(PopupTitles, ShowThePageTitleAndTheHostItComesFrom) {
    // The host is kept as text that can be compared: punycode is not decoded, port 443 is dropped
    // for https because it is the default, and 17813 stays. Runs of blanks and control characters
    // in the page title shrink to one space. Addresses without a host show something shorter:
    // `about:blank` in full, and for `data:` just the scheme, not its content.
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"Sign-in", "https://accounts.example.com/login?x=1"}, "Sign-in — accounts.example.com"},
        {{"Sign-in", "http://127.0.0.1:17813/interaction/abc"}, "Sign-in — 127.0.0.1:17813"},
        {{"Sign-in", "https://accounts.example.com:443/"}, "Sign-in — accounts.example.com"},
        {{"", "https://xn--bcher-kva.example/"}, "xn--bcher-kva.example"},
        {{"  Two\n\tlines  \x01 here ", "https://a.example/"}, "Two lines here — a.example"},
        // A mark that reorders text would show the host after it as another.
        {{"Sign-in \u202Emoc.elgoog", "https://evil.example/"}, "Sign-in moc.elgoog — evil.example"},
        {{"Blank", "about:blank"}, "Blank — about:blank"},
        {{"Data", "data:text/html,<p>x"}, "Data — data:"},
        {{"Loading", ""}, "Loading"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(popup_title(input.first, input.second), expected) << expected;
}

TEST(PopupTitles, CutALongPageTitleSoThatTheHostStillShows) {
    // A title of 1048576 characters is cut to kPopupTitleChars, counting the ellipsis, so one
    // character fewer of the page title remains. The host comes after the cut and is not counted
    // against the limit.
    const std::string title = popup_title(std::string(1 << 20, 'x'), "https://evil.example/");
    EXPECT_EQ(title, std::string(kPopupTitleChars - 1, 'x') + "… — evil.example");
    // The 200 leading blanks are dropped before the length is counted. Counting them first would
    // use up the limit and leave none of the letters.
    const std::string wide = popup_title(std::string(200, ' ') + std::string(100, 'y') + " " + std::string(50, 'z'),
                                         "https://a.example/");
    EXPECT_EQ(wide, std::string(kPopupTitleChars - 1, 'y') + "… — a.example");
    // Cut between characters, never inside one.
    std::string accents;
    // Each of these characters takes two bytes in UTF-8. A limit counted in bytes would keep about
    // half as many and might split one, so the expected text is built character by character.
    for (int i = 0; i < 100; ++i) accents += "é";
    std::string expected;
    for (size_t i = 0; i + 1 < kPopupTitleChars; ++i) expected += "é";
    EXPECT_EQ(popup_title(accents, "https://a.example/"), expected + "… — a.example");
}

TEST(PopupPlacements, TakeTheRequestedSizeAndAPlaceOnAMonitor) {
    // The monitors lie side by side: the first covers x from 0 to 1919, and the second starts at
    // 1920 and reaches 3199.
    const std::vector<platform::Monitor> monitors = {{.x = 0, .y = 0, .width = 1920, .height = 1080},
                                                     {.x = 1920, .y = 0, .width = 1280, .height = 1024}};
    auto placed = place_popup({.x = 100, .y = 50, .inner_size = {500, 600}}, monitors);
    EXPECT_EQ(placed.inner_size.width, 500);
    EXPECT_EQ(placed.inner_size.height, 600);
    ASSERT_TRUE(placed.position);
    EXPECT_EQ(*placed.position, (std::pair<int32_t, int32_t>{100, 50}));

    // On the second monitor, as asked.
    placed = place_popup({.x = 2000, .y = 100, .inner_size = {400, 300}}, monitors);
    EXPECT_EQ(*placed.position, (std::pair<int32_t, int32_t>{2000, 100}));

    // Partly below the screen: moved up until its title bar can be reached.
    placed = place_popup({.x = 100, .y = 1070, .inner_size = {400, 300}}, monitors);
    // The first monitor is 1080 high and the popup's top edge is kept at least 40 above its
    // bottom: 1080 - 40 = 1040. The requested x is already reachable and stays at 100.
    EXPECT_EQ(*placed.position, (std::pair<int32_t, int32_t>{100, 1040}));

    // Nowhere near a monitor: the window manager places it.
    placed = place_popup({.x = -50000, .y = -50000, .inner_size = {400, 300}}, monitors);
    EXPECT_FALSE(placed.position);

    // Sizes a window can have.
    placed = place_popup({.x = 0, .y = 0, .inner_size = {1, 1e12}}, monitors);
    // Each extent is clamped separately, the width of 1 up to the smallest and the height of 1e12
    // down to the largest.
    EXPECT_EQ(placed.inner_size.width, kSmallestPopupExtent);
    EXPECT_EQ(placed.inner_size.height, platform::kLargestWindowExtent);
}

TEST(PopupPlacements, CountMonitorsInLogicalPixels) {
    // At scale factor 2 the 3840 physical pixels are 1920 logical ones. A popup at x = 1900 would
    // show a strip of only 20, so it moves left until 100 remain: 1920 - 100 = 1820. Measured in
    // physical pixels, 1900 would have seemed well inside.
    const std::vector<platform::Monitor> hidpi = {{.x = 0, .y = 0, .width = 3840, .height = 2160, .scale_factor = 2}};
    const auto placed = place_popup({.x = 1900, .y = 100, .inner_size = {400, 300}}, hidpi);
    ASSERT_TRUE(placed.position);
    EXPECT_EQ(*placed.position, (std::pair<int32_t, int32_t>{1820, 100}));
}

TEST(PopupLabels, CountOnAndSkipLabelsInUse) {
    // The counter is advanced by the function and kept by the caller. `taken` does not report
    // popup-1 or popup-4 after they are given out, so the later results differ only because `next`
    // has moved on. Starting from 2, the second call skips 2 and 3 and returns popup-4.
    unsigned next = 1;
    auto taken = [](const std::string& label) { return label == "popup-2" || label == "popup-3"; };
    EXPECT_EQ(next_free_label("popup-", next, taken), "popup-1");
    EXPECT_EQ(next_free_label("popup-", next, taken), "popup-4");
    EXPECT_EQ(next_free_label("popup-", next, taken), "popup-5");
}

// ---------------------------------------------------------- the application --

class NewWindowRequests : public ::testing::Test {
protected:
    // The shell service is initialised by hand because these tests do not call run(), and links
    // that leave the application depend on it. The call log is cleared so that creating the main
    // window does not show up in it.
    NewWindowRequests() {
        EXPECT_TRUE(app.find_service("shell")->init(app));
        EXPECT_TRUE(platform.create_window({.label = "main", .url = "https://app.kavro.test/app"}));
        platform.calls.clear();
    }

    // Members are constructed in this order and destroyed in reverse, so the platform and context
    // exist before the application and outlast it. Moving `app` above them would break both.
    testing::FakePlatform platform;
    std::shared_ptr<const config::AppContext> context = *config::build_context(testing::test_settings());
    Application app{platform, context, "k", [](const std::string&) {}};
};

TEST_F(NewWindowRequests, ALinkOnTheApplicationOpensAnApplicationWindowLikeTheMainOne) {
    // The result is empty because the application opens the window itself, under its own `app_`
    // numbering, and leaves nothing for the caller to create.
    EXPECT_FALSE(app.on_new_window_requested({"main", "https://app.kavro.test/sessions/42", true, true}));
    EXPECT_FALSE(app.on_new_window_requested({"main", "https://app.kavro.test/sessions/43", true, true}));
    const auto& first = platform.windows.at("app_1").spec;
    EXPECT_EQ(first.url, "https://app.kavro.test/sessions/42");
    EXPECT_EQ(first.title, "Kavro — Kavrolytics");
    EXPECT_EQ(first.inner_size.width, 1280);
    ASSERT_TRUE(first.min_inner_size);
    EXPECT_EQ(first.min_inner_size->width, 900);
    EXPECT_EQ(platform.windows.at("app_2").spec.url, "https://app.kavro.test/sessions/43");
    EXPECT_TRUE(platform.started().empty());
}

TEST_F(NewWindowRequests, ALinkElsewhereGoesToTheSystemBrowserOnceAndTheFollowedPageStays) {
    // Of the four requests just this one starts a program. The second lacks a user action, the
    // third does not begin with an accepted scheme because of its leading dash, and `ftp:` is not
    // accepted.
    EXPECT_FALSE(app.on_new_window_requested({"main", "https://example.com/docs", true, true}));
    EXPECT_FALSE(app.on_new_window_requested({"main", "https://example.com/script", true, false}));
    EXPECT_FALSE(app.on_new_window_requested({"main", "-https://example.com", true, true}));
    EXPECT_FALSE(app.on_new_window_requested({"main", "ftp://example.com/", true, true}));
    EXPECT_EQ(platform.started(), (std::vector<std::vector<std::string>>{{"xdg-open", "https://example.com/docs"}}));
    EXPECT_EQ(platform.window_labels(), (std::vector<std::string>{"main"}));
}

TEST_F(NewWindowRequests, ScriptsGetNumberedPopupsTitledWithTheirHost) {
    // Asking only reserves a label; no window appears until the platform is told to create one.
    // The second request still gets popup-2, although no window named popup-1 exists.
    EXPECT_EQ(app.on_new_window_requested({"main", "https://accounts.example.com/", false, true}), "popup-1");
    EXPECT_EQ(app.on_new_window_requested({"popup-1", "", false, true}), "popup-2");
    ASSERT_TRUE(platform.create_window({.label = "popup-2", .url = "https://accounts.example.com/"}));
    app.on_page_changed("popup-2", "Sign-in", "https://accounts.example.com/login");
    EXPECT_EQ(platform.windows.at("popup-2").title, "Sign-in — accounts.example.com");
    // Other windows keep the titles the shell gave them.
    app.on_page_changed("main", "Dashboard", "https://app.kavro.test/app");
    // The last recorded call is still the popup's, which shows that the page change in the main
    // window set no title at all.
    EXPECT_EQ(platform.calls.back(), "set_window_title popup-2 Sign-in — accounts.example.com");
}

TEST_F(NewWindowRequests, LeavingAPageWithUnsavedWorkAsksTheUserWithStayFirst) {
    std::vector<bool> answers;
    // The answers go by button index: 0 is Stay, 1 is Leave, and no value means that the box
    // closed without a choice. Only index 1 may yield true, so an unanswered box does not discard
    // the user's changes.
    for (std::optional<size_t> pressed : {std::optional<size_t>(0), std::optional<size_t>(1), std::optional<size_t>()}) {
        app.confirm_leaving_page("main", [&](bool leave) { answers.push_back(leave); });
        ASSERT_FALSE(platform.message_boxes.empty());
        const auto& box = platform.message_boxes.back();
        EXPECT_EQ(box.spec.parent, "main");
        EXPECT_EQ(box.spec.title, "Leave this page?");
        EXPECT_EQ(box.spec.message, "Changes you made may not be saved.");
        ASSERT_EQ(box.spec.buttons.size(), 2u);
        EXPECT_EQ(box.spec.buttons[0].label, "Stay");
        EXPECT_EQ(box.spec.buttons[1].label, "Leave");
        box.done(pressed);
    }
    // Stay, Leave, and a box that went away without an answer keeps the page.
    EXPECT_EQ(answers, (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace kavro
