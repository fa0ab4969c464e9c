/*
 * Checks how pages subscribe to events and which subscriptions an event reaches, first through the
 * free functions for names, targets, matching and scripts, then through the service itself. A
 * listen call answers with an id and evaluates a registration script in its page; emitting
 * evaluates one delivery script in a page with the ids selected there. The fake platform records
 * the evaluated scripts in order, and the fixture reads them back from where it last stopped.
 * Tests therefore drain the deliveries after their setup and compare only what the next step
 * sends.
 */
#include "services/builtin/event/event_service.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/fakes/fake_platform.h"

namespace kavro::services {
namespace {

using Kind = EventTarget::Kind;

// The text names both the argument and the command, so it fits `listen` alone.
constexpr const char* kNameRuleFailure =
    "invalid args `event` for command `listen`: Event name must include only alphanumeric characters, "
    "`-`, `/`, `:` and `_`.";

TEST(EventName, AcceptsLettersDigitsAndFourMarksOnly) {
    // Letters and digits are judged by Unicode class and not by ASCII, so other scripts pass while
    // an emoji, being a symbol, fails. The empty name passes because no character in it breaks the
    // rule.
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"session-1/lap:2_done", true},
        {"bridge://resize", true},
        {"Ünïcödé", true},
        {"日本語", true},
        {"٣٤", true},  // digits of another script
        {"has space", false},
        {"a.b", false},
        {"a*", false},
        {"tab\t", false},
        {"smile😀", false},
    };
    for (const auto& [name, valid] : cases) EXPECT_EQ(is_valid_event_name(name), valid) << name;
}

TEST(EventTarget, ReadsTheSixKindsAndRefusesOthers) {
    // Parsing and writing are checked as a round trip: the kind and label read here come back as
    // the same JSON.
    auto window = EventTarget::from_json(Json{{"kind", "Window"}, {"label", "main"}});
    ASSERT_TRUE(window);
    EXPECT_EQ(*window, (EventTarget{Kind::window, "main"}));
    EXPECT_EQ(window->to_json().dump(), R"({"kind":"Window","label":"main"})");
    // A label on a kind that takes none is no error; it is dropped, so it does not reappear in the
    // output.
    auto app = EventTarget::from_json(Json{{"kind", "App"}, {"label", "ignored"}});
    ASSERT_TRUE(app);
    EXPECT_EQ(app->to_json().dump(), R"({"kind":"App"})");

    // The label is required only by the kinds that use one, which is why the App target needs none
    // while Webview without it fails.
    const std::pair<Json, std::string> failures[] = {
        {Json{{"kind", "Tab"}},
         "unknown variant `Tab`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`"},
        {Json{{"kind", "Webview"}}, "missing field `label`"},
        {Json{{"label", "main"}}, "missing field `kind`"},
    };
    for (const auto& [json, error] : failures) {
        auto target = EventTarget::from_json(json);
        ASSERT_FALSE(target) << json.dump();
        EXPECT_EQ(target.error(), error);
    }
}

TEST(EventTarget, EmissionsSelectSubscriptionsByTheTable) {
    const EventTarget any{Kind::any, ""}, app{Kind::app, ""};
    auto labelled = [](Kind kind, const char* label) { return EventTarget{kind, label}; };
    struct Case {
        EventTarget emission, subscription;
        bool selected;
    };
    // An emission to any target selects everything, and one to the app selects only the app and
    // any subscriptions. A labelled emission needs an equal label plus either the same kind or
    // any_label on one of the two sides. So window "main" reaches any_label "main" but not
    // webview_window "main", although the labels agree.
    const Case cases[] = {
        {any, labelled(Kind::window, "x"), true},
        {app, any, true},
        {app, app, true},
        {app, labelled(Kind::any_label, "main"), false},
        {labelled(Kind::any_label, "main"), labelled(Kind::webview_window, "main"), true},
        {labelled(Kind::any_label, "main"), labelled(Kind::webview, "main"), true},
        {labelled(Kind::any_label, "main"), labelled(Kind::window, "other"), false},
        {labelled(Kind::any_label, "main"), app, false},
        {labelled(Kind::window, "main"), labelled(Kind::any_label, "main"), true},
        {labelled(Kind::window, "main"), labelled(Kind::window, "main"), true},
        {labelled(Kind::window, "main"), labelled(Kind::webview, "main"), false},
        {labelled(Kind::window, "main"), labelled(Kind::webview_window, "main"), false},
        {labelled(Kind::webview, "main"), labelled(Kind::webview, "main"), true},
        {labelled(Kind::webview, "main"), labelled(Kind::window, "main"), false},
        {labelled(Kind::webview_window, "main"), labelled(Kind::webview_window, "main"), true},
        {labelled(Kind::webview_window, "main"), labelled(Kind::any_label, "other"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(emission_selects(c.emission, c.subscription), c.selected)
            << c.emission.to_json().dump() << " -> " << c.subscription.to_json().dump();
}

TEST(EventDelivery, IsOneGuardedCallOfThePageFunction) {
    // The payload goes in as JSON text, which becomes a JavaScript literal without quoting or
    // parsing. The ids travel as an array, so one call serves every selected listener of the page,
    // and the typeof guard makes the script do nothing in a page that has not defined the
    // function.
    EXPECT_EQ(delivery_script("bridge://resize", R"({"width":10,"height":20})", {4, 9}),
              "(function () { const deliver = window['__internal_unstable_listeners_function_id__']; "
              "if (typeof deliver === 'function') { deliver({ event: \"bridge://resize\", "
              "payload: {\"width\":10,\"height\":20} }, [4,9]); } })();");
}

// ------------------------------------------------------------------ service --

struct EventServiceTest : ::testing::Test {
    // Has to stay above `events`, which is constructed from it: members are built in this order
    // and destroyed in reverse.
    testing::FakePlatform platform;
    EventService events{platform};

    // Sends one command as if from the page of `webview`, using the same label for window and
    // webview. The result is empty when no answer has come by the time handle() returns.
    // `document` says which document of the page is calling, which matters once a document has
    // been committed.
    std::optional<bridge::Answer> call(const std::string& webview, const std::string& command, Json body,
                                       platform::DocumentId document = 0) {
        std::optional<bridge::Answer> answer;
        bridge::Call call;
        call.key = "plugin:event|" + command;
        call.command = command;
        call.window_label = call.webview_label = webview;
        call.document = document;
        call.body = std::move(body);
        call.answer = bridge::AnswerHandle([&answer](bridge::Answer a) { answer = std::move(a); });
        // True means that the command is known, not that it succeeded: a listen refused for a bad
        // name is handled too and answers with a failure.
        EXPECT_TRUE(events.handle(call));
        return answer;
    }

    // Subscribes and returns the id that the service answered, which unlisten and the delivery
    // scripts use. `handler` is the page's own number for its callback and is independent of that
    // id.
    uint32_t listen(const std::string& webview, const std::string& event, Json target, uint32_t handler = 1,
                    platform::DocumentId document = 0) {
        auto answer =
            call(webview, "listen", Json{{"event", event}, {"target", target}, {"handler", handler}}, document);
        EXPECT_TRUE(answer && answer->kind == bridge::Answer::Kind::json) << (answer ? answer->data : "no answer");
        return answer ? Json::parse(answer->data).get<uint32_t>() : 0;
    }

    // Delivery scripts evaluated since the last call, as (webview, script).
    std::vector<std::pair<std::string, std::string>> deliveries() {
        std::vector<std::pair<std::string, std::string>> out;
        // The platform keeps its whole history, so seen_ marks how far earlier calls have read.
        // Registration scripts name the listeners object and not this function, so the search
        // below leaves them out, yet they still advance the mark.
        const auto all = platform.evaluations();
        for (size_t i = seen_; i < all.size(); ++i)
            if (all[i].script.find("__internal_unstable_listeners_function_id__") != std::string::npos)
                out.emplace_back(all[i].webview, all[i].script);
        seen_ = all.size();
        return out;
    }
    size_t seen_ = 0;

    // Leaves the label key out when none is given, so target("Window") is also the way to build a
    // target with a missing label.
    static Json target(const char* kind, const char* label = nullptr) {
        Json json{{"kind", kind}};
        if (label) json["label"] = label;
        return json;
    }
};

TEST_F(EventServiceTest, ListenRegistersInThePageAndAnswersIncreasingIds) {
    const uint32_t first = listen("main", "lap", target("Any"), 11);
    const uint32_t second = listen("laps_1", "lap", target("Window", "laps_1"), 12);
    // Ids come from one counter shared by all pages: these two subscriptions belong to different
    // pages and are still consecutive.
    EXPECT_EQ(second, first + 1);

    const auto evaluations = platform.evaluations();
    ASSERT_EQ(evaluations.size(), 2u);
    EXPECT_EQ(evaluations[1].webview, "laps_1");
    // The listener is stored under its id while handlerId holds the page's callback number, here
    // 12. Both objects are made on first use and kept afterwards, so a second listen does not wipe
    // the first. Object.create(null) gives them no prototype, so an event named "constructor"
    // finds no inherited member.
    EXPECT_EQ(evaluations[1].script,
              "(function () {\n"
              "  const registry = window['__internal_unstable_listeners_object_id__'] ||\n"
              "    (window['__internal_unstable_listeners_object_id__'] = Object.create(null));\n"
              "  const listeners = registry[\"lap\"] ||\n"
              "    (registry[\"lap\"] = Object.create(null));\n"
              "  Object.defineProperty(listeners, " + std::to_string(second) + ", {\n"
              "    value: { target: {\"kind\":\"Window\",\"label\":\"laps_1\"}, handlerId: 12 }, "
              "configurable: true, enumerable: true, writable: true\n"
              "  });\n"
              "})();");
}

TEST_F(EventServiceTest, RefusesBadNamesAndTargetsWithArgumentFailures) {
    // Each body has a single fault, and the failure names the argument at fault: `event` for the
    // name, `target` for an unknown kind or a missing label.
    const std::pair<Json, std::string> cases[] = {
        {Json{{"event", "lap done"}, {"target", target("Any")}, {"handler", 1}}, kNameRuleFailure},
        {Json{{"event", "lap"}, {"target", target("Tab")}, {"handler", 1}},
         "invalid args `target` for command `listen`: unknown variant `Tab`, expected one of `Any`, "
         "`AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`"},
        {Json{{"event", "lap"}, {"target", target("Window")}, {"handler", 1}},
         "invalid args `target` for command `listen`: missing field `label`"},
    };
    for (const auto& [body, error] : cases) {
        auto answer = call("main", "listen", body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->kind, bridge::Answer::Kind::failure);
        // The answer's data is JSON text, so the plain message has to be quoted and escaped before
        // the two are compared.
        EXPECT_EQ(answer->data, Json(error).dump());
    }
    EXPECT_TRUE(platform.evaluations().empty()) << "no subscription may be registered";
    listen("main", "", target("Any"));  // the empty name is a name
}

TEST_F(EventServiceTest, EmitReachesEveryPageAndEmitToOnlyTheSelectedOnes) {
    // charts_1 holds two subscriptions to show that ids are grouped by page, and map_1 listens to
    // another event to show that names are matched before targets.
    const uint32_t any = listen("main", "lap", target("Any"));
    const uint32_t app = listen("laps_1", "lap", target("App"));
    const uint32_t any_label = listen("charts_1", "lap", target("AnyLabel", "main"));
    const uint32_t window = listen("charts_1", "lap", target("Window", "main"));
    listen("map_1", "other", target("Any"));
    deliveries();

    // A plain emit ignores the subscriptions' targets. The pages are expected in label order, not
    // in the order of subscribing, and charts_1 gets one script with both ids instead of two
    // scripts.
    EXPECT_EQ(call("pro_1", "emit", Json{{"event", "lap"}, {"payload", {{"n", 3}}}})->data, "null");
    EXPECT_EQ(deliveries(), (std::vector<std::pair<std::string, std::string>>{
                                {"charts_1", delivery_script("lap", R"({"n":3})", {any_label, window})},
                                {"laps_1", delivery_script("lap", R"({"n":3})", {app})},
                                {"main", delivery_script("lap", R"({"n":3})", {any})},
                            }));

    // Only the App and Any subscriptions match, so charts_1 gets no script at all. The payload is
    // left out here and arrives as null.
    call("pro_1", "emit_to", Json{{"target", target("App")}, {"event", "lap"}});
    EXPECT_EQ(deliveries(), (std::vector<std::pair<std::string, std::string>>{
                                {"laps_1", delivery_script("lap", "null", {app})},
                                {"main", delivery_script("lap", "null", {any})},
                            }));

    // What counts is the label in the subscription's target, not the page that made it: charts_1
    // is reached because its listeners name "main". The Any subscription matches as well, while
    // the App one does not.
    call("pro_1", "emit_to", Json{{"target", target("Window", "main")}, {"event", "lap"}, {"payload", 1}});
    EXPECT_EQ(deliveries(), (std::vector<std::pair<std::string, std::string>>{
                                {"charts_1", delivery_script("lap", "1", {any_label, window})},
                                {"main", delivery_script("lap", "1", {any})},
                            }));
}

TEST_F(EventServiceTest, UnlistenStopsOnlyThatPagesSubscription) {
    const uint32_t mine = listen("main", "lap", target("Any"));
    const uint32_t theirs = listen("laps_1", "lap", target("Any"));
    // Another page cannot remove it; an unknown id changes nothing.
    EXPECT_EQ(call("laps_1", "unlisten", Json{{"event", "lap"}, {"eventId", mine}})->data, "null");
    // Each of the three calls answers null whether or not it removed something, so only the emit
    // below shows which one took effect.
    EXPECT_EQ(call("main", "unlisten", Json{{"event", "lap"}, {"eventId", 999999u}})->data, "null");
    EXPECT_EQ(call("main", "unlisten", Json{{"event", "lap"}, {"eventId", mine}})->data, "null");
    deliveries();

    // Emitted by the application itself and not through a page's command; a null payload is
    // written as `null`.
    events.emit("lap", nullptr);
    EXPECT_EQ(deliveries(), (std::vector<std::pair<std::string, std::string>>{
                                {"laps_1", delivery_script("lap", "null", {theirs})}}));
}

TEST_F(EventServiceTest, CommandsAnswerFromTheWorker) {
    // Work posted to the platform now waits instead of running inside the call. The missing answer
    // shows that handle() only queues the command, although it already reports it as handled.
    platform.run_posted_at_once = false;
    auto answer = call("main", "emit", Json{{"event", "lap"}});
    EXPECT_FALSE(answer);
    bridge::Call unknown;
    unknown.command = "emit_all";
    // A command that the service does not know is turned down at once, by the return value.
    EXPECT_FALSE(events.handle(unknown));
}

TEST_F(EventServiceTest, HoldsACloseBackOnlyForThatWindowsOwnSubscription) {
    // Neither of these may hold the close of "main": the first is in that page but targets Any,
    // the second targets a different window. Otherwise a general listener could keep a window open
    // without meaning to.
    const uint32_t any = listen("main", "bridge://close-requested", target("Any"));
    listen("laps_1", "bridge://close-requested", target("Window", "laps_1"));
    deliveries();

    EXPECT_FALSE(events.hold_close("main"));
    // When the close is not held back, the event is not sent either, not even to the Any
    // subscription that would match it.
    EXPECT_TRUE(deliveries().empty());

    // A WebviewWindow target with the window's label counts as the window's own subscription; a
    // later test shows the same for the Window kind.
    const uint32_t own = listen("main", "bridge://close-requested", target("WebviewWindow", "main"));
    deliveries();
    // Once one subscription holds the close, the event goes to the page's other listeners too, so
    // the Any id travels in the same script.
    EXPECT_TRUE(events.hold_close("main"));
    EXPECT_EQ(deliveries(), (std::vector<std::pair<std::string, std::string>>{
                                {"main", delivery_script("bridge://close-requested", "null", {any, own})}}));
}

TEST_F(EventServiceTest, WindowEventsReachWindowScopedOrLabelledSubscriptions) {
    // The same page subscribes to resize in two ways, so the result shows which kind of target a
    // window event reaches.
    const uint32_t label_resize = listen("main", "bridge://resize", target("AnyLabel", "main"));
    const uint32_t window_resize = listen("main", "bridge://resize", target("Window", "main"));
    const uint32_t label_drop = listen("main", "bridge://drag-drop", target("AnyLabel", "main"));
    const uint32_t created = listen("laps_1", "bridge://window-created", target("Any"));
    deliveries();
    (void)label_resize;

    platform::WindowEvent resized{.kind = platform::WindowEventKind::resized};
    resized.geometry.width = 1280;
    resized.geometry.height = 800;
    // Reaches the Window subscription but not the AnyLabel one. This is narrower than the emission
    // table, where an emission to window "main" also selects any_label "main".
    events.on_window_event("main", resized);
    platform::WindowEvent dropped{.kind = platform::WindowEventKind::drag_drop, .paths = {"/tmp/a.csv"}, .x = 5, .y = 6};
    // Drag and drop goes by label instead, so here the AnyLabel subscription is reached. The
    // payload nests x and y under `position`.
    events.on_window_event("main", dropped);
    platform::WindowEvent scaled{.kind = platform::WindowEventKind::scale_changed};
    scaled.geometry = {.width = 10, .height = 20, .scale_factor = 2.0};
    // Without a subscription no script is evaluated, so this event leaves no entry between the two
    // around it.
    events.on_window_event("main", scaled);  // nobody listens
    // Tells other windows about the new one: the payload carries the label of the created window,
    // while the script runs in the page that listens.
    events.on_window_created("pro_1");

    EXPECT_EQ(deliveries(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"main", delivery_script("bridge://resize", R"({"width":1280,"height":800})", {window_resize})},
                  {"main", delivery_script("bridge://drag-drop", R"({"paths":["/tmp/a.csv"],"position":{"x":5,"y":6}})",
                                           {label_drop})},
                  {"laps_1", delivery_script("bridge://window-created", R"({"label":"pro_1"})", {created})},
              }));
}

TEST_F(EventServiceTest, ADestroyedWindowLosesItsSubscriptions) {
    const uint32_t destroyed = listen("main", "bridge://destroyed", target("Window", "main"));
    listen("main", "lap", target("Any"));
    deliveries();

    // The order matters: the destroyed event has to go out while the window's subscriptions still
    // exist, and only then does the webview go.
    events.on_window_event("main", {.kind = platform::WindowEventKind::destroyed});
    events.on_webview_destroyed("main");
    EXPECT_EQ(deliveries(), (std::vector<std::pair<std::string, std::string>>{
                                {"main", delivery_script("bridge://destroyed", "null", {destroyed})}}));
    // The Any subscription belonged to the destroyed page, so even an emission to everyone finds
    // nothing to deliver.
    events.emit("lap", nullptr);
    EXPECT_TRUE(deliveries().empty());
}

TEST_F(EventServiceTest, SubscriptionsLiveAsLongAsTheDocumentThatMadeThem) {
    const Json own_close = target("Window", "main");
    // Sets the platform's record of the current document before telling the service, so that both
    // agree on which document the page shows.
    auto commit = [&](platform::DocumentId document) {
        platform.documents["main"] = document;
        events.on_document_committed("main", document);
    };
    commit(1);
    // The last argument is the calling document; the one before it is only the handler number.
    const uint32_t old_lap = listen("main", "lap", target("Any"), 1, 1);
    listen("main", "bridge://close-requested", own_close, 1, 1);
    EXPECT_TRUE(events.hold_close("main"));

    // A reload: the old document's close subscription no longer holds the
    // window, and nothing reaches the new document for the old ids.
    commit(2);
    // Drains the close event that the successful hold_close above delivered, so that the empty
    // list below speaks of the new document alone.
    deliveries();
    EXPECT_FALSE(events.hold_close("main"));
    events.emit("lap", nullptr);
    EXPECT_TRUE(deliveries().empty());
    // The old document cannot remove what the new one subscribed.
    const uint32_t new_lap = listen("main", "lap", target("Any"), 1, 2);
    // The label is right and the id exists, but the call comes from document 1 while document 2
    // made the subscription. The delivery below shows that it survived.
    call("main", "unlisten", Json{{"event", "lap"}, {"eventId", new_lap}}, 1);
    events.emit("lap", nullptr);
    EXPECT_EQ(deliveries(), (std::vector<std::pair<std::string, std::string>>{
                                {"main", delivery_script("lap", "null", {new_lap})}}));
    // Ids are not started afresh for a new document, so an old id can never mean a new listener.
    EXPECT_NE(old_lap, new_lap);

    // A listen of the old document that was still on its way is not kept.
    const size_t evaluations = platform.evaluations().size();
    // The listen helper still expects an id here: a late call is answered normally, but its
    // subscription is not stored.
    listen("main", "bridge://close-requested", own_close, 1, 1);
    EXPECT_FALSE(events.hold_close("main"));
    // Compares the full count of evaluations, because deliveries() would skip the registration
    // script that must not appear.
    EXPECT_EQ(platform.evaluations().size(), evaluations) << "nor registered in the new page";

    // Nor is one that arrives after its window was destroyed, for a later
    // window of the same label.
    events.on_window_event("main", {.kind = platform::WindowEventKind::destroyed});
    events.on_webview_destroyed("main");
    // Document 2 was the current one until the window was destroyed, so its number alone does not
    // show that the call is late. If this subscription were kept, the window committed next under
    // the same label could not be closed freely.
    listen("main", "bridge://close-requested", own_close, 1, 2);
    commit(3);
    EXPECT_FALSE(events.hold_close("main"));
}

}  // namespace
}  // namespace kavro::services
