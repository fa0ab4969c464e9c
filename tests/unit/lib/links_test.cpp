/*
 * Runs an Application on a recording platform, hands it lists of links and reads back what it did
 * to the main window. An accepted link either loads its page there, reopens the window on that
 * page, or goes as an event to a main page that subscribed; a refused one does nothing. calls()
 * empties the log as it reads it, so each check sees just what happened since the previous look.
 * Script evaluations are kept apart from that log and add up over a test.
 */
#include "src/lib/links.h"

#include <gtest/gtest.h>

#include "services/builtin/event/event_service.h"
#include "src/lib/app.h"
#include "tests/fakes/fake_platform.h"
#include "tests/unit/test_settings.h"

namespace kavro {
namespace {

class LinksIntoTheApplication : public ::testing::Test {
protected:
    void SetUp() override {
        // Starting up makes platform calls of its own, so the log is cleared before a test body
        // begins.
        ASSERT_EQ(app.run(), 0);
        platform.calls.clear();
    }

    // Calls made by the platform since the last look.
    std::vector<std::string> calls() { return std::exchange(platform.calls, {}); }

    // A page of `webview` subscribes to the link event.
    void subscribe(const std::string& webview) {
        // Subscribes through the event service with the same kind of call a page would send, so
        // the test depends on the real subscription path.
        bridge::Call call;
        call.key = "plugin:event|listen";
        call.command = "listen";
        call.window_label = call.webview_label = webview;
        call.body = Json{{"event", services::kOpenUrlEvent}, {"target", Json{{"kind", "Any"}}}, {"handler", 7}};
        bool answered = false;
        call.answer = bridge::AnswerHandle([&](bridge::Answer) { answered = true; });
        ASSERT_TRUE(app.find_service("event")->handle(call));
        ASSERT_TRUE(answered);
    }

    // Picks the link event out of the scripts run so far by a fragment of its text. The list is
    // not emptied between calls, so a later count includes earlier deliveries.
    std::vector<testing::FakePlatform::Evaluation> link_deliveries() {
        std::vector<testing::FakePlatform::Evaluation> out;
        for (const auto& evaluation : platform.evaluations())
            if (evaluation.script.find("bridge://open-url\", payload") != std::string::npos) out.push_back(evaluation);
        return out;
    }

    testing::FakePlatform platform;
    std::shared_ptr<const config::AppContext> context = *config::build_context(testing::test_settings());
    // Declared last because it is built from the platform and the context, and so is destroyed
    // before them. A message passed to the callback fails the test.
    Application app{platform, context, "invoke-key-for-tests0", [](const std::string& message) { FAIL() << message; }};
};

TEST_F(LinksIntoTheApplication, LoadTheLinkedPageInTheMainWindowAndBringItForward) {
    app.on_open_links({"kavro://auth/callback?code=abc&state=xyz"}, "launch-1_TIME42");
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "load_url main https://app.kavro.test/auth/callback?code=abc&state=xyz",
                           "raise_window main launch-1_TIME42"}));
}

TEST_F(LinksIntoTheApplication, OpenTheLastOfSeveralLinks) {
    // Only the last link counts, so the refused one in the middle does no harm. With an empty
    // second argument, the recorded raise call ends in a space.
    app.on_open_links({"kavro://laps/1", "kavro://../evil", "kavro://laps/3"}, "");
    EXPECT_EQ(calls(), (std::vector<std::string>{"load_url main https://app.kavro.test/laps/3", "raise_window main "}));
    // The last one decides, also when it is refused.
    app.on_open_links({"kavro://laps/4", "kavro:////other.test/"}, "");
    EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(LinksIntoTheApplication, RefusedLinksLeaveEveryWindowAsItWas) {
    // The links climb with dots, use another scheme, hide a slash as `%2F`, have nothing before
    // the path, or hold a backslash. The last is 65536 letters without a scheme.
    for (const std::string& link : std::vector<std::string>{"kavro://a/../../x", "https://other.test/", "kavro://a%2F..%2Fb",
                                                            "kavro:///x", "kavro://a\\b", std::string(64 * 1024, 'k')}) {
        app.on_open_links({link}, "");
        EXPECT_EQ(calls(), std::vector<std::string>{}) << link.substr(0, 40);
    }
    // With the main window gone, an accepted link would create it, so this shows that the refusal
    // comes before that step.
    ASSERT_TRUE(platform.close_window("main"));
    calls();
    app.on_open_links({"kavro://a/../../x"}, "");
    EXPECT_EQ(calls(), std::vector<std::string>{}) << "a refused link opens no window";
    app.on_open_links({}, "");
    EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(LinksIntoTheApplication, OpenTheMainWindowAgainOnTheLinkedPageWhereTheUserClosedIt) {
    ASSERT_TRUE(platform.create_window({.label = "pro_studio", .url = "https://app.kavro.test/pro"}));
    ASSERT_TRUE(platform.close_window("main"));
    calls();
    app.on_open_links({"kavro://sessions/9#lap-3"}, "");
    // There is no load or raise call: the new window is created directly on the linked address,
    // fragment included.
    EXPECT_EQ(calls(), std::vector<std::string>{"create_window main"});
    const auto& spec = platform.windows.at("main").spec;
    EXPECT_EQ(spec.url, "https://app.kavro.test/sessions/9#lap-3");
    EXPECT_EQ(spec.title, "Kavro — Kavrolytics");
    EXPECT_TRUE(spec.centered);
}

TEST_F(LinksIntoTheApplication, GoToTheMainWindowsPageInsteadOfNavigatingWhenItSubscribed) {
    subscribe("pro_studio");  // another window's subscription changes nothing
    app.on_open_links({"kavro://laps/1"}, "");
    EXPECT_EQ(calls(), (std::vector<std::string>{"load_url main https://app.kavro.test/laps/1", "raise_window main "}));
    EXPECT_TRUE(link_deliveries().empty());

    subscribe("main");
    // Drops whatever subscribing recorded, so the next look shows the link alone.
    calls();
    app.on_open_links({"kavro://auth/callback?code=a\"b"}, "id");
    EXPECT_EQ(calls(), std::vector<std::string>{"raise_window main id"});
    const auto delivered = link_deliveries();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].webview, "main");
    // The page receives the link as it was opened, not the https address, with the quote escaped
    // for JSON.
    EXPECT_NE(delivered[0].script.find(R"(payload: {"url":"kavro://auth/callback?code=a\"b"})"), std::string::npos)
        << delivered[0].script;

    // Refused links reach no page either.
    app.on_open_links({"kavro://a/../b"}, "");
    EXPECT_EQ(link_deliveries().size(), 1u);
}

}  // namespace
}  // namespace kavro
