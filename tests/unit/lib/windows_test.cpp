/*
 * Drives the functions that open windows against a fake platform and reads the outcome back from
 * what that fake recorded: the open windows with their specs and focus counts, and the ordered
 * list of calls. A window opened by one call is still there for the next call of the same test,
 * which is how focusing instead of creating is checked. Failures are injected by setting fields of
 * the fake just before the call that should meet them.
 */
#include "src/lib/windows.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_platform.h"

namespace kavro {
namespace {

class WindowCommands : public ::testing::Test {
protected:
    // There is no slash at the end: a route is appended to this text as it stands, so the route's
    // first character decides whether the host stays the same.
    WindowCommands() { context.base_url = "https://app.kavro.test"; }
    AppHandle app() { return {platform, context}; }
    // `at` throws for a label that was never opened, so a missing window fails the test instead of
    // being read as an empty spec.
    const platform::WindowSpec& spec(const std::string& label) { return platform.windows.at(label).spec; }

    testing::FakePlatform platform;
    config::AppContext context;
};

TEST_F(WindowCommands, OpenWindowCreatesACentredWindowOnTheRoute) {
    ASSERT_TRUE(open_window(app(), "reports", "Reports", "/reports?x=1", 800, 500));
    EXPECT_EQ(spec("reports").url, "https://app.kavro.test/reports?x=1");
    EXPECT_EQ(spec("reports").title, "Reports");
    EXPECT_EQ(spec("reports").inner_size.width, 800);
    EXPECT_EQ(spec("reports").inner_size.height, 500);
    EXPECT_TRUE(spec("reports").centered);
}

TEST_F(WindowCommands, OpenWindowOnAnOpenLabelFocusesItAndChangesNothingElse) {
    ASSERT_TRUE(open_window(app(), "main", "Main", "/app", 1280, 800));
    // Title, route and size all differ from the first call, so an update of the open window would
    // show up below. The focus count of 1 also shows that creating a window does not count as
    // focusing it.
    ASSERT_TRUE(open_window(app(), "main", "Other", "/elsewhere", 10, 10));
    EXPECT_EQ(spec("main").title, "Main");
    EXPECT_EQ(spec("main").url, "https://app.kavro.test/app");
    EXPECT_EQ(platform.windows.at("main").focus_count, 1);
}

TEST_F(WindowCommands, FocusingErrorsOfOpenWindowAndProStudioAreReturned) {
    ASSERT_TRUE(open_window(app(), "main", "Main", "/app", 1280, 800));
    ASSERT_TRUE(open_pro_studio(app(), "abc"));
    // Set only after both windows exist, because the failures concern focusing and the opening
    // calls must succeed. `pro_abc` is the label made from the session id `abc`.
    platform.focus_failures = {{"main", "focus failed"}, {"pro_abc", "focus failed too"}};
    EXPECT_EQ(open_window(app(), "main", "Main", "/app", 1, 1).error(), "focus failed");
    EXPECT_EQ(open_pro_studio(app(), "abc").error(), "focus failed too");
}

TEST_F(WindowCommands, LabelsOutsideTheAllowedCharactersAreRefused) {
    for (const std::string label : {"has space", "dot.ted", "", "quote\"", "emoji😀"}) {
        auto result = open_window(app(), label, "T", "/x", 100, 100);
        ASSERT_FALSE(result) << label;
        EXPECT_EQ(result.error(), kInvalidLabelText) << label;
    }
    // Letters beyond ASCII pass where the emoji did not. The last three come close to the reserved
    // `popup-` prefix without matching it: one lacks the hyphen, one has another letter before it,
    // one differs in case.
    for (const std::string label : {"a-b/c:d_e", "Ünïcode", "charts_AB12cd34", "popup", "popups-1", "Popup-1"})
        EXPECT_TRUE(open_window(app(), label, "T", "/x", 100, 100)) << label;
}

TEST_F(WindowCommands, PopupLabelsAreLeftToThePopupsPagesOpen) {
    // The label satisfies the character rule, so the different error text shows that the prefix
    // has a check of its own.
    auto result = open_window(app(), "popup-1", "T", "/x", 100, 100);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), config::kPopupLabelText);
    EXPECT_FALSE(platform.has_window("popup-1"));
}

TEST_F(WindowCommands, ARouteCannotLeadAwayFromTheWebApplication) {
    // Appended to the base, these turn the host into a user name, extend it to
    // `app.kavro.test.evil.test`, change the port, or give `app.kavro.testsettings`.
    for (const std::string route : {"@evil.test/", ".evil.test/", ":8443/x", "settings"}) {
        auto result = open_window(app(), "w", "T", route, 100, 100);
        ASSERT_FALSE(result) << route;
        EXPECT_EQ(result.error(), "the route `" + route + "` leads away from the web application");
    }
    EXPECT_TRUE(platform.windows.empty());
    // `?` and `#` end the host part of a URL just as `/` does, so these routes stay on the same
    // host.
    EXPECT_TRUE(open_window(app(), "q", "T", "?tab=laps", 100, 100));
    EXPECT_TRUE(open_window(app(), "f", "T", "#top", 100, 100));
}

TEST_F(WindowCommands, AnAddressThatDoesNotParseFailsWithoutOpeningAWindow) {
    // The port is above 65535. The route also starts with `:` like the refused `:8443/x`, yet the
    // error is the parser's, so parsing comes before the comparison of hosts.
    auto result = open_window(app(), "w", "T", ":99999999/x", 100, 100);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "`https://app.kavro.test:99999999/x` is not a valid absolute URL");
    EXPECT_TRUE(platform.windows.empty());
}

TEST_F(WindowCommands, MultiDisplayOpensMapChartsAndLapsInOrder) {
    // The labels keep the first eight bytes of the id, `session-`, hence their trailing hyphen,
    // while the address carries the whole id.
    ASSERT_TRUE(open_multi_display(app(), "session-123456789"));
    const std::vector<std::string> expected = {"create_window map_session-", "create_window charts_session-",
                                               "create_window laps_session-"};
    EXPECT_EQ(platform.calls, expected);
    EXPECT_EQ(spec("map_session-").url, "https://app.kavro.test/pro?session=session-123456789&view=map");
    EXPECT_EQ(spec("map_session-").title, "Track Map");
    EXPECT_EQ(spec("charts_session-").title, "Telemetry Charts");
    EXPECT_EQ(spec("laps_session-").title, "Lap Analysis");
    EXPECT_EQ(spec("laps_session-").inner_size.width, 600);
    EXPECT_EQ(spec("laps_session-").inner_size.height, 800);
    EXPECT_EQ(spec("charts_session-").inner_size.width, 1000);
    EXPECT_FALSE(spec("map_session-").centered);
}

TEST_F(WindowCommands, MultiDisplayFocusesWhatIsOpenAndCreatesTheRest) {
    ASSERT_TRUE(open_multi_display(app(), "abc"));
    platform.windows.erase("map_abc");
    platform.windows.erase("laps_abc");
    platform.calls.clear();
    // A focus error is tolerated here, unlike in the single-window functions, and the laps window
    // is still created after it.
    platform.focus_failures["charts_abc"] = "ignored";
    ASSERT_TRUE(open_multi_display(app(), "abc"));
    const std::vector<std::string> expected = {"create_window map_abc", "focus_window charts_abc",
                                               "create_window laps_abc"};
    EXPECT_EQ(platform.calls, expected);
}

TEST_F(WindowCommands, MultiDisplayStopsAtTheFirstWindowThatCannotBeCreated) {
    // The space reaches the label of the first window, so the call ends before anything has been
    // created.
    auto result = open_multi_display(app(), "bad id");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), kInvalidLabelText);
    EXPECT_TRUE(platform.windows.empty());

    platform.fail_next_window = "no more windows";
    platform.calls.clear();
    EXPECT_EQ(open_multi_display(app(), "zz").error(), "no more windows");
    // The attempt is recorded even though it failed. A single entry proves that charts and laps
    // were not tried.
    EXPECT_EQ(platform.calls, std::vector<std::string>{"create_window map_zz"});
}

TEST_F(WindowCommands, SessionIdsSharingTheirFirstEightBytesShareTheirWindows) {
    ASSERT_TRUE(open_pro_studio(app(), "ABCDEFGH-first"));
    // Both ids shorten to `ABCDEFGH`, so this call finds the first window and focuses it. Its
    // address therefore still names the first session.
    ASSERT_TRUE(open_pro_studio(app(), "ABCDEFGH-second"));
    EXPECT_EQ(platform.windows.size(), 1u);
    EXPECT_EQ(spec("pro_ABCDEFGH").url, "https://app.kavro.test/pro?session=ABCDEFGH-first");
    EXPECT_EQ(spec("pro_ABCDEFGH").title, "Kavro Pro Studio");
    EXPECT_EQ(spec("pro_ABCDEFGH").inner_size.width, 1400);
    EXPECT_TRUE(spec("pro_ABCDEFGH").centered);
    EXPECT_EQ(platform.windows.at("pro_ABCDEFGH").focus_count, 1);
}

TEST_F(WindowCommands, SessionPrefixIsCutAtACharacterBoundary) {
    EXPECT_EQ(session_prefix("abc"), "abc");
    EXPECT_EQ(session_prefix("123456789012"), "12345678");
    EXPECT_EQ(session_prefix("1234567é9"), "1234567");  // "é" takes bytes 8 and 9
    // Eight bytes would split the two-byte character, so the cut moves back to seven and the label
    // stays valid UTF-8.
    ASSERT_TRUE(open_pro_studio(app(), "1234567é9"));
    EXPECT_TRUE(platform.windows.contains("pro_1234567"));
}

TEST_F(WindowCommands, SessionIdsGoIntoTheAddressUnescaped) {
    // `session1` is exactly eight bytes, so the label ends before the `&`.
    ASSERT_TRUE(open_pro_studio(app(), "session1&view=x#frag"));
    EXPECT_EQ(spec("pro_session1").url, "https://app.kavro.test/pro?session=session1&view=x#frag");
}

}  // namespace
}  // namespace kavro
