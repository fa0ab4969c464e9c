/*
 * Runs the whole Application against a fake platform that records its calls, windows, trays and
 * exit status, and checks the order of start-up, the messages of failed starts and the events
 * passed on to services. The Assembly fixture owns the platform, the context and the list of fatal
 * messages, while each test creates the application itself. Services supplied by a test are handed
 * over at construction, and their notes show what the application forwarded and when. The tray
 * menu tests skip the Application and call the menu handler directly on the same fixture.
 */
#include "src/lib/app.h"

#include <gtest/gtest.h>

#include "src/lib/tray.h"
#include "tests/fakes/fake_platform.h"
#include "tests/unit/test_settings.h"

namespace kavro {
namespace {

std::shared_ptr<const config::AppContext> test_context() {
    auto context = config::build_context(testing::test_settings());
    EXPECT_TRUE(context) << context.error();
    return *context;
}

class Assembly : public ::testing::Test {
protected:
    // The callback captures the fixture, so the application must not outlive it; a local variable
    // in a test body is gone before the fixture is. Returning the temporary builds it directly in
    // the caller's variable, without a copy or move.
    Application make_app() {
        return Application(platform, context, "invoke-key-for-tests0",
                           [this](const std::string& message) { fatal_messages.push_back(message); });
    }

    testing::FakePlatform platform;
    std::shared_ptr<const config::AppContext> context = test_context();
    std::vector<std::string> fatal_messages;
};

TEST_F(Assembly, RegistersBuiltInServicesAheadOfTheFourApplicationServices) {
    auto app = make_app();
    // Position matters as well as content. The four application services are the last ones:
    // `shell`, `dialog`, `fs` and `window-state`.
    const std::vector<std::string_view> expected = {"path", "event", "window", "webview", "app", "resources", "image", "menu", "tray", "shell", "dialog", "fs", "window-state"};
    EXPECT_EQ(app.service_names(), expected);
}

TEST_F(Assembly, TakesTheExecutablesServicesLastAndServesItsOwnDocuments) {
    struct ExtraService : bridge::Service {
        std::string_view name() const override { return "extra"; }
        bool handle(bridge::Call&) override { return false; }
    };
    static const config::EmbeddedDocument documents[] = {{"docs.html", "<!doctype html><title>docs</title>"}};
    std::vector<std::unique_ptr<bridge::Service>> services;
    services.push_back(std::make_unique<ExtraService>());
    Application app(platform, context, "k", [](const std::string&) {}, documents, std::move(services));

    const std::vector<std::string_view> expected = {"path", "event", "window", "webview", "app", "resources", "image", "menu", "tray", "shell", "dialog", "fs", "window-state",
                                                    "extra"};
    EXPECT_EQ(app.service_names(), expected);
    // The request names `docs` while the document is registered as `docs.html`, so the lookup has
    // to bridge the extension. No document matches `app`, which gives the 404 below.
    const auto served = app.on_document_request({.method = "GET", .uri = "bridge://localhost/docs"});
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, "<!doctype html><title>docs</title>");
    EXPECT_EQ(app.on_document_request({.method = "GET", .uri = "bridge://localhost/app"}).status, 404);
}

TEST_F(Assembly, StartsUpInOrderAndOpensTheMainWindowBeforeTheTrayMenu) {
    auto app = make_app();
    EXPECT_EQ(app.run(), 0);
    // `create_tray` appears twice: before `run` for the configured entry, which has no menu, and
    // again with the menu once the main window exists. The window is created after `run`, so it
    // belongs to the start-up hook and not to the preparation before it.
    const std::vector<std::string> expected = {
        "set_application_menu", "create_tray Kavro Racing Analytics", "run", "create_window main",
        "create_tray Kavro Racing Analytics"};
    EXPECT_EQ(platform.calls, expected);
    EXPECT_TRUE(fatal_messages.empty());

    const auto& main = platform.windows.at("main").spec;
    EXPECT_EQ(main.title, "Kavro — Kavrolytics");
    EXPECT_EQ(main.url, "https://app.kavro.test/app");
    EXPECT_EQ(main.inner_size.width, 1280);
    EXPECT_EQ(main.inner_size.height, 800);
    ASSERT_TRUE(main.min_inner_size);
    EXPECT_EQ(main.min_inner_size->width, 900);
    EXPECT_EQ(main.min_inner_size->height, 600);
    EXPECT_TRUE(main.centered);

    ASSERT_EQ(platform.trays.size(), 2u);
    EXPECT_EQ(platform.trays[0].id, "main");
    EXPECT_FALSE(platform.trays[0].menu);
    EXPECT_EQ(platform.trays[0].icon->width, 512u);
    EXPECT_TRUE(platform.trays[0].icon_is_template);
    ASSERT_TRUE(platform.trays[1].menu);
    std::vector<std::string> items;
    for (const auto& entry : platform.trays[1].menu->entries) items.push_back(entry.id + "=" + entry.text);
    const std::vector<std::string> expected_items = {"dashboard=Open Dashboard", "pro_studio=Open Pro Studio",
                                                     "quit=Quit Kavro"};
    EXPECT_EQ(items, expected_items);
}

TEST_F(Assembly, TakesItsMenuAndTrayEntriesOffTheDesktopWhenItEnds) {
    {
        // The inner block ends the application while the fixture's platform lives on, so the
        // platform can be examined after the destructor has run. The checks inside the block prove
        // that there was something to remove.
        auto app = make_app();
        app.run();
        EXPECT_EQ(platform.trays.size(), 2u);
        EXPECT_TRUE(platform.application_menu);
    }
    EXPECT_TRUE(platform.trays.empty());
    EXPECT_FALSE(platform.application_menu);
}

TEST_F(Assembly, StartUpFailuresStopWithTheirMessages) {
    struct Case {
        const char* name;
        std::function<void(testing::FakePlatform&)> arrange;
        std::string message;
    };
    // The start of the message tells the stages apart. A tray that fails before the loop is
    // reported as an error while running, and a window that fails in the start-up hook as a failed
    // setup.
    const Case cases[] = {
        {"configured tray", [](auto& p) { p.fail_next_tray = "no status area"; },
         "error while running Kavro Desktop: no status area"},
        {"main window", [](auto& p) { p.fail_next_window = "no screen"; }, "Failed to setup app: no screen"},
    };
    for (const auto& c : cases) {
        // Each row gets its own platform, so recorded state does not carry over. It is declared
        // before the application that refers to it and is therefore destroyed after it.
        testing::FakePlatform fresh;
        std::vector<std::string> messages;
        c.arrange(fresh);
        Application app(fresh, context, "k", [&](const std::string& m) { messages.push_back(m); });
        app.run();
        ASSERT_FALSE(messages.empty()) << c.name;
        EXPECT_EQ(messages.front(), c.message) << c.name;
    }
}

TEST_F(Assembly, AFailingTrayMenuEntryStopsAfterTheMainWindowExists) {
    // The configured entry succeeds; the menu entry of the start-up hook fails.
    struct FailSecondTray : testing::FakePlatform {
        Result<std::unique_ptr<platform::TrayHandle>> create_tray(const platform::TraySpec& spec) override {
            // `trays` is empty at the first call and holds the configured entry at the second, so
            // the first succeeds and the menu entry fails.
            if (!trays.empty()) return fail("tray unavailable");
            return FakePlatform::create_tray(spec);
        }
    } failing;
    std::vector<std::string> messages;
    Application second(failing, context, "k", [&](const std::string& m) { messages.push_back(m); });
    second.run();
    EXPECT_TRUE(failing.windows.contains("main"));
    // The whole list is compared, so the failure has to be reported exactly once.
    EXPECT_EQ(messages, std::vector<std::string>{"Failed to setup app: tray unavailable"});
}

TEST_F(Assembly, EveryServiceHearsTheWebViewsLifeAndAnyOfThemMayHoldACloseBack) {
    struct Recorder : bridge::Service {
        // The list belongs to the test body and is declared before the application, so it outlives
        // the service that writes through this pointer.
        std::vector<std::string>* heard;
        bool holds = false;
        explicit Recorder(std::vector<std::string>* heard) : heard(heard) {}
        std::string_view name() const override { return "recorder"; }
        bool handle(bridge::Call&) override { return false; }
        void on_window_event(const std::string& label, const platform::WindowEvent& event) override {
            if (event.kind == platform::WindowEventKind::destroyed) heard->push_back("destroyed event " + label);
            if (event.kind == platform::WindowEventKind::close_requested) heard->push_back("close event " + label);
        }
        // The question is noted before the answer is given, so the log shows that the service was
        // asked whichever way `holds` is set.
        bool hold_close(const std::string& label) override {
            heard->push_back("hold close " + label);
            return holds;
        }
        void on_document_committed(const std::string& label, platform::DocumentId document) override {
            heard->push_back("commit " + label + " " + std::to_string(document));
        }
        void on_webview_destroyed(const std::string& label) override { heard->push_back("webview gone " + label); }
    };
    std::vector<std::string> heard;
    std::vector<std::unique_ptr<bridge::Service>> services;
    auto recorder = std::make_unique<Recorder>(&heard);
    // Moving a unique_ptr hands over ownership but leaves the object where it is. The reference
    // stays valid after the move, for as long as the application keeps the service.
    Recorder& recording = *recorder;
    services.push_back(std::move(recorder));
    Application app(platform, context, "k", [](const std::string&) {}, {}, std::move(services));

    app.on_document_committed("main", 7);
    EXPECT_FALSE(app.on_close_requested("main"));
    recording.holds = true;
    EXPECT_TRUE(app.on_close_requested("main"));
    app.on_window_event("main", {.kind = platform::WindowEventKind::destroyed});
    // A close request reaches the service first as a window event and then as the hold_close
    // question, whose answer becomes the result of on_close_requested. The one destroyed event
    // leaves two notes: the event itself, then on_webview_destroyed for the same label.
    EXPECT_EQ(heard, (std::vector<std::string>{"commit main 7", "close event main", "hold close main",
                                               "close event main", "hold close main", "destroyed event main",
                                               "webview gone main"}));
}

class TrayMenu : public Assembly {
protected:
    // No Application is built here, so `platform.windows` starts empty and holds just what the
    // handler or the test creates.
    void choose(const std::string& id) { handle_tray_menu_item({platform, *context}, id); }
};

TEST_F(TrayMenu, OpenProStudioOpensItsWindowOnceAndQuitAsksThePagesBeforeExitingWithZero) {
    choose("pro_studio");
    const auto& pro = platform.windows.at("pro_studio").spec;
    EXPECT_EQ(pro.url, "https://app.kavro.test/pro");
    EXPECT_EQ(pro.title, "Kavro Pro Studio");
    EXPECT_EQ(pro.inner_size.width, 1400);
    EXPECT_EQ(pro.inner_size.height, 900);
    EXPECT_TRUE(pro.centered);
    choose("pro_studio");
    // The second choice finds the window already there and does not focus it, unlike the dashboard
    // entry, which does focus an existing window.
    EXPECT_EQ(platform.windows.at("pro_studio").focus_count, 0);
    choose("unknown");
    choose("quit");
    EXPECT_EQ(platform.calls.back(), "request_quit");
    EXPECT_EQ(platform.exit_status, 0);
}

TEST_F(TrayMenu, OpenDashboardFocusesTheMainWindowOnlyWhileItExists) {
    // With no main window the entry does nothing; in particular it does not create one, so the
    // window map stays empty.
    choose("dashboard");
    EXPECT_TRUE(platform.windows.empty());
    ASSERT_TRUE(platform.create_window(main_window_spec(*context)));
    choose("dashboard");
    EXPECT_EQ(platform.windows.at("main").focus_count, 1);
}

}  // namespace
}  // namespace kavro
