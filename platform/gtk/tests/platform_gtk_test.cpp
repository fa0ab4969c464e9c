// Tests of the GTK back end's pieces that run without a display: console
// line routing, theme and drop helpers, window sizes, menu accelerators, the
// worker pool, and tray entries on a private session bus.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <utility>

#include "platform/gtk/console_tee.h"
#include "platform/gtk/event_loop_thread.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_helpers.h"
#include "platform/gtk/gtk_single_instance.h"
#include "platform/gtk/menus/menu_widgets.h"
#include "platform/gtk/session_bus.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/windows/window_geometry.h"
#include "platform/gtk/trays/tray_entry.h"
#include "platform/gtk/worker_pool.h"

namespace kavro::platform::gtk {
namespace {

// The rows pin the shape of a console line: the word CONSOLE, a level in capitals, then a space.
// The text in front may be an address or "[native code]", and the message may be empty, as in the
// WARN row, where a newline follows the space at once.
TEST(ConsoleTee, TellsPageConsoleLinesFromEverythingElse) {
    struct Case {
        const char* line;
        bool console;
    };
    const Case cases[] = {
        {"http://127.0.0.1:17800/app:3:9: CONSOLE LOG hello\n", true},
        {"[native code]: CONSOLE ERROR from page\n", true},
        {"bridge://localhost/x.html:1:1: CONSOLE WARN \n", true},
        {"invoke key mismatch: received CONSOLE\n", false},
        {"CONSOLE log lower-case level\n", false},
        {"Failed to setup app: cannot create a tray entry\n", false},
        {"x: CONSOLE LOG\n", false},  // no message separator after the level
    };
    for (const Case& c : cases) EXPECT_EQ(is_console_line(c.line), c.console) << c.line;
}

// Either sign is enough: the preference flag makes even "HighContrast" dark, and without it the
// name must end in "-dark" or ":dark". "Darkling" stays light because the word has to be a suffix
// set off by its separator, not just a part of the name.
TEST(Theme, IsDarkWhenTheDesktopAsksForIt) {
    struct Case {
        const char* theme;
        bool prefer_dark;
        const char* expected;
    };
    const Case cases[] = {
        {"Adwaita", false, "light"}, {"Adwaita-dark", false, "dark"}, {"Adwaita:dark", false, "dark"},
        {"HighContrast", true, "dark"}, {"", false, "light"},         {"Darkling", false, "light"},
    };
    for (const Case& c : cases) EXPECT_EQ(theme_from(c.theme, c.prefer_dark), c.expected) << c.theme;
}

// What the page's "light" turns a dark desktop theme into: the same rule
// that reads the theme as dark, so every name read as dark has a light one.
TEST(Theme, TheLightVariantOfADarkThemeDropsItsSuffixInAnyCase) {
    struct Case {
        const char* theme;
        std::optional<std::string> light;
    };
    const Case cases[] = {
        {"Adwaita-dark", "Adwaita"}, {"Arc-Dark", "Arc"}, {"Yaru:dark", "Yaru"},
        {"Mint_DARK", "Mint"},       {"Adwaita", std::nullopt}, {"Darkling", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(light_variant(c.theme), c.light) << c.theme;
        EXPECT_EQ(theme_from(c.theme, false), c.light ? "dark" : "light") << c.theme;
    }
}

// The size is divided by the scale before the menu bar is added, so the bar's height counts in
// scaled units: 700 at scale 2 gives 350, plus 30 is 380. The lower bound of 1 applies after the
// addition, which is why a zero height with a bar gives 30 and without one gives 1. The upper
// bound shrinks with the scale: 32767 / 2 is 16383.
TEST(WindowSize, AddsTheMenuBarAndStaysWithinWhatAWindowCanBe) {
    struct Case {
        uint32_t width, height;
        int scale, menu_bar;
        WindowSize expected;
    };
    const Case cases[] = {
        {1000, 700, 1, 30, {1000, 730}},
        {1000, 700, 2, 30, {500, 380}},
        {0, 0, 1, 30, {1, 30}},
        {0, 0, 1, 0, {1, 1}},
        {2147483647u, 2147483647u, 1, 30, {32767, 32767}},  // the sum would overflow an int
        {4294967295u, 4294967295u, 2, 30, {16383, 16383}},
        {32767, 32767 - 30, 1, 30, {32767, 32767}},
    };
    for (const Case& c : cases) {
        const WindowSize size = window_size_for(c.width, c.height, c.scale, c.menu_bar);
        // Both numbers are compared as one pair, so a failure prints width and height together.
        EXPECT_EQ(std::make_pair(size.width, size.height), std::make_pair(c.expected.width, c.expected.height))
            << c.width << "x" << c.height << " at " << c.scale;
    }
}

// The list ends at a null pointer. Percent escapes are decoded as UTF-8 bytes, so "%20" becomes a
// space and "%C3%A9" one letter, and the paths that stay keep their order although the https entry
// between them is dropped.
TEST(FileDrop, KeepsLocalFilesAsPathsAndLeavesOtherUrisOut) {
    const char* uris[] = {"file:///tmp/lap%201.csv", "https://example.com/x.csv", "file:///home/u/%C3%A9.gpx",
                          nullptr};
    EXPECT_EQ(file_paths_from_uris(uris), (std::vector<std::string>{"/tmp/lap 1.csv", "/home/u/é.gpx"}));
}

// The host compares without regard to case, and a missing port equals the scheme's default, so
// https with and without 443 match. Text before "@" is user information and takes no part, so the
// host there is the name after it. A URI without a host, a text that does not parse and a null
// pointer match nothing, not even themselves.
TEST(SameOrigin, ComparesSchemeHostAndPortOnly) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"http://127.0.0.1:17800/app", "http://127.0.0.1:17800/pro?session=1&view=map", true},
        {"https://kavro.example/app", "https://KAVRO.example:443/x", true},
        {"bridge://localhost/app", "bridge://localhost/pro?view=laps", true},
        {"http://127.0.0.1:17800/app", "http://127.0.0.1:17801/app", false},
        {"http://127.0.0.1:17800/app", "https://127.0.0.1:17800/app", false},
        {"http://127.0.0.1/app", "http://localhost/app", false},
        {"https://kavro.example/app", "https://evil.example@kavro.example.attacker.test/", false},
        {"about:blank", "about:blank", false},
        {"not a uri", "not a uri", false},
        {nullptr, "http://127.0.0.1/", false},
    };
    // Streaming a null c.a is fine here, since gtest prints a null char pointer as "(null)".
    for (const Case& c : cases) EXPECT_EQ(same_origin(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

// ------------------------------------------------------------ the menu --

TEST(MenuAccelerators, NameTheKeysAndModifiersGtkUses) {
    struct Case {
        Accelerator accelerator;
        guint keyval;
        int modifiers;
    };
    const Case cases[] = {
        {{.ctrl = true, .shift = true, .key = "S"}, GDK_KEY_s, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
        {{.alt = true, .key = "F4"}, GDK_KEY_F4, GDK_MOD1_MASK},
        {{.super = true, .key = "7"}, GDK_KEY_7, GDK_SUPER_MASK},
        {{.ctrl = true, .key = "Plus"}, GDK_KEY_plus, GDK_CONTROL_MASK},
        {{.ctrl = true, .key = "="}, GDK_KEY_equal, GDK_CONTROL_MASK},
        {{.key = "PageDown"}, GDK_KEY_Page_Down, 0},
        {{.key = "Enter"}, GDK_KEY_Return, 0},
        {{.key = "F24"}, GDK_KEY_F24, 0},
        {{.key = "Nothing"}, 0, 0},
    };
    for (const Case& c : cases) {
        const KeyChord chord = key_chord(c.accelerator);
        EXPECT_EQ(chord.keyval, c.keyval) << c.accelerator.key;
        EXPECT_EQ(chord.modifiers, GdkModifierType(c.modifiers)) << c.accelerator.key;
    }
}

// ------------------------------------------------------------ the pool --

TEST(WorkerPool, RunsFourTasksAtOnceOffTheCallingThread) {
    WorkerPool pool(4);
    std::mutex mutex;
    std::condition_variable changed;
    // The counters and the flag below are plain variables: tasks and test touch them only while
    // holding the mutex.
    int started = 0, finished = 0;
    bool ran_on_caller = false;
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 4; ++i)
        pool.post([&] {
            std::unique_lock lock(mutex);
            // Or-ing keeps the flag set once a single task has run on the caller, whatever the
            // later ones report.
            ran_on_caller |= std::this_thread::get_id() == caller;
            ++started;
            changed.notify_all();
            // Each task waits for all four: only four threads get there.
            changed.wait_for(lock, std::chrono::seconds(5), [&] { return started == 4; });
            ++finished;
            changed.notify_all();
        });
    std::unique_lock lock(mutex);
    // Waiting releases the mutex, without which no task could enter its locked part. The bound is
    // longer than the tasks' own 5 seconds, so a task that gives up waiting can still be counted.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return finished == 4; }));
    EXPECT_EQ(started, 4);
    EXPECT_FALSE(ran_on_caller);
}

// The two halves show both results of wait_idle: true once the posted task has ended, and false
// when the bound runs out while a task is still blocked.
TEST(WorkerPool, WaitIdleWaitsForTasksInFlightWithinItsBound) {
    WorkerPool pool(2);
    // Atomic because the worker writes it and the test reads it without a common lock.
    std::atomic<bool> finished{false};
    pool.post([&] {
        // The pause makes it likely that the task is still running when wait_idle is called, so
        // that the call has something to wait for.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
    });
    EXPECT_TRUE(pool.wait_idle(std::chrono::seconds(10)));
    EXPECT_TRUE(finished);

    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // This task cannot end before the test sets release, so the pool stays busy for the whole of
    // the 300 ms wait below.
    pool.post([&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pool.wait_idle(std::chrono::milliseconds(300)));
    // A false answer must come from the bound running out and not from an early return, hence the
    // check on a clock that never steps back.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    {
        // The flag changes under the mutex so that the worker cannot check it, miss the
        // notification and then go to sleep for good.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    // This wait also protects the locals: mutex, released and release are declared after the pool
    // and so are destroyed before it, and the task must have let go of them by then.
    EXPECT_TRUE(pool.wait_idle(std::chrono::seconds(10)));
}

// ---------------------------------------------------- the event-loop thread --

TEST(EventLoopThread, StopsAMemberCalledFromAnotherThreadNamingIt) {
    // In this style the death test's child process starts the test program afresh and runs this
    // test from its top, rather than continuing from a fork of a process that may have threads.
    // The claim below is therefore made again in the child before the failing call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    claim_event_loop_thread();
    EXPECT_TRUE(on_event_loop_thread());
    bool elsewhere = true;
    // The join comes before the read, so a plain bool is enough to carry the answer back.
    std::thread([&] { elsewhere = on_event_loop_thread(); }).join();
    EXPECT_FALSE(elsewhere);
    check_event_loop_thread("create_tray");  // on its own thread: nothing happens
    // A wrong-thread call must end the whole process, and its message on stderr must contain the
    // name that was passed in.
    EXPECT_DEATH(std::thread([] { check_event_loop_thread("create_tray"); }).join(),
                 "create_tray runs on the event-loop thread only");
}

// ------------------------------------------------------------ the tray --

TEST(TrayIcon, ConvertsRgbaToNetworkOrderArgb) {
    // Two pixels in a row, with bytes that tell the channels apart: 10 20 30 40 must come out as
    // 40 10 20 30, the alpha moved to the front and the colours kept in order.
    const unsigned char rgba[] = {0x10, 0x20, 0x30, 0x40, 0xff, 0x00, 0x80, 0xff};
    EXPECT_EQ(argb32_from_rgba({2, 1, rgba}),
              (std::vector<unsigned char>{0x40, 0x10, 0x20, 0x30, 0xff, 0xff, 0x00, 0x80}));
}

// Comparing addresses shows sharing, not just equality: red and same_red are separate arrays with
// equal bytes, so the lookup has to go by content. The value in first is held throughout, so its
// address cannot be reused by a later one.
TEST(TrayIcon, EntriesShowingTheSameImageShareOnePixmapValue) {
    const unsigned char red[] = {0xff, 0, 0, 0xff}, same_red[] = {0xff, 0, 0, 0xff}, blue[] = {0, 0, 0xff, 0xff};
    TrayIconPixmaps icons;
    GVariantPtr first = icons.of(RgbaImage{1, 1, red});
    EXPECT_EQ(icons.of(RgbaImage{1, 1, same_red}).get(), first.get());
    EXPECT_NE(icons.of(RgbaImage{1, 1, blue}).get(), first.get());
    // Both temporaries live until the end of the statement, so equal addresses mean one shared
    // empty value and not a freed one whose memory was used again.
    EXPECT_EQ(icons.of(std::nullopt).get(), icons.of(std::nullopt).get());
    EXPECT_EQ(g_variant_n_children(icons.of(std::nullopt).get()), 0u);
    EXPECT_STREQ(GText(g_variant_print(first.get(), FALSE)).get(), "[(1, 1, [0xff, 0xff, 0x00, 0x00])]");
}

TEST(TrayMenuIds, TakesEachKnownIdOnceAndReportsUnknownOnesOnceUpToALimit) {
    struct Case {
        std::vector<int32_t> named;
        std::vector<int32_t> taken;
        std::vector<int32_t> unknown;
    };
    std::vector<int32_t> many_unknown;
    // Gives 4, -5, 6, -7 and so on: all different and all outside the known range 0 to 3, so each
    // would be reported if there were no limit.
    for (int32_t id = 4; id < 100000; ++id) many_unknown.push_back(id % 2 ? -id : id);
    // What is kept under the limit is the first ids in the order they came, not the latest or the
    // smallest.
    std::vector<int32_t> first_unknown(many_unknown.begin(), many_unknown.begin() + kMaxReportedMenuIds);
    const Case cases[] = {
        {{}, {}, {}},
        {{2, 0, 3, 1}, {2, 0, 3, 1}, {}},
        {{3, 3, 1, 3, 1, 1}, {3, 1}, {}},
        {{4, -1, 2, 4, -1, INT32_MIN, 2}, {2}, {4, -1, INT32_MIN}},
        {many_unknown, {}, first_unknown},
    };
    for (const Case& c : cases) {
        // The count includes the root, so 4 means that ids 0 to 3 are known.
        MenuIdSorter sorter(4);  // the root and three items
        std::vector<int32_t> taken;
        for (int32_t id : c.named)
            if (sorter.take(id)) taken.push_back(id);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(sorter.unknown(), c.unknown);
    }

    MenuIdSorter sorter(4);
    // check notes an unknown id as take does but does not use up a known one, so 2 can still be
    // taken while 7 is reported.
    sorter.check(2);
    sorter.check(7);
    EXPECT_TRUE(sorter.take(2)) << "a known id checked is still free to take";
    EXPECT_EQ(sorter.unknown(), std::vector<int32_t>{7});
}

// A private session bus for one test, with the environment pointed at it.
class TrayOnBus : public ::testing::Test {
protected:
    // The daemon has to be up before its address can be asked for; starting it also sets the
    // session bus address in the environment, where an entry finds it. The client is a connection
    // of its own, so calls and signals between test and entry really cross the bus.
    void SetUp() override {
        bus_ = GObjectPtr<GTestDBus>::adopt(g_test_dbus_new(G_TEST_DBUS_NONE));
        g_test_dbus_up(bus_.get());
        GErrorPtr error;
        client_ = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(bus_.get()),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, error.out()));
        ASSERT_TRUE(client_) << error->message;
    }
    void TearDown() override {
        // The client lets go of its connection while the daemon still runs; stopping the daemon
        // comes last.
        client_.reset();
        g_test_dbus_down(bus_.get());
    }

    // Calls a method of the entry and waits for the reply, running the loop
    // meanwhile (the entry answers on this thread's main context).
    GVariantPtr call(const TrayEntry& entry, const char* path, const char* interface, const char* method,
                     GVariant* parameters) {
        struct Wait {
            GVariant* reply = nullptr;
            GError* error = nullptr;
            bool done = false;
        } wait;
        g_dbus_connection_call(
            client_.get(), entry.bus_name().c_str(), path, interface, method, parameters, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto& w = *static_cast<Wait*>(data);
                w.reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &w.error);
                w.done = true;
            },
            &wait);
        while (!wait.done) g_main_context_iteration(nullptr, TRUE);
        if (wait.error) {
            ADD_FAILURE() << method << ": " << wait.error->message;
            g_error_free(wait.error);
        }
        return GVariantPtr(wait.reply);
    }
    std::string property(const TrayEntry& entry, const char* name) {
        GVariantPtr reply = call(entry, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                                 g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
        if (!reply) return "";
        GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
        GText text(g_variant_print(value.get(), FALSE));
        return text.get();
    }
    // Runs the loop until `condition` holds, for at most 30 s. The loop
    // sleeps between events (a tick every 10 ms re-checks the condition),
    // so that on a busy two-core machine the bus and the connection's own
    // thread get the processor instead of a spinning test.
    void wait_until(const std::function<bool()>& condition) {
        const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
        const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        while (!condition() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
        g_source_remove(tick);
    }

    GObjectPtr<GTestDBus> bus_;
    GObjectPtr<GDBusConnection> client_;
    // Belongs to the fixture and so outlives the entries, which are locals of the test bodies.
    TrayIconPixmaps icons_;
};

// The callback keeps the bare pointer, so the vector must outlive any entry made from the whole
// spec; the tests declare it before the entry for that reason. The order of the entries matters
// too: on the bus they are numbered 1 dashboard, 2 pro_studio, 3 quit.
TraySpec menu_tray(std::vector<std::string>* chosen) {
    TraySpec spec;
    spec.tooltip = "Kavro Racing Analytics";
    spec.menu = Menu{};
    for (auto [id, text] : {std::pair{"dashboard", "Open Dashboard"}, {"pro_studio", "Open Pro Studio"},
                            {"quit", "Quit Kavro"}}) {
        MenuEntry entry;
        entry.id = id;
        entry.text = text;
        spec.menu->entries.push_back(entry);
    }
    spec.on_menu_item = [chosen](const std::string& id) { chosen->push_back(id); };
    return spec;
}

// The number 7 shows up twice: as the end of the bus name, after the process id, and in the Id
// "tray-7", which stands in because the spec sets no id.
TEST_F(TrayOnBus, ExportsTheItemAndItsMenuAndReportsChosenItems) {
    std::vector<std::string> chosen;
    auto entry = TrayEntry::create(menu_tray(&chosen), 7, icons_, nullptr);
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ((*entry)->bus_name(), "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-7");
    const TrayEntry& tray = **entry;
    wait_until([&] { return property(tray, "Status") == "<'Active'>"; });

    EXPECT_EQ(property(tray, "Category"), "<'ApplicationStatus'>");
    EXPECT_EQ(property(tray, "Id"), "<'tray-7'>");
    EXPECT_EQ(property(tray, "ToolTip"), "<('', @a(iiay) [], 'Kavro Racing Analytics', '')>");
    EXPECT_EQ(property(tray, "ItemIsMenu"), "<true>");
    EXPECT_EQ(property(tray, "Menu"), "<objectpath '/MenuBar'>");

    // Parent 0 is the root, depth -1 asks for all levels, and the empty list of names asks for all
    // properties.
    GVariantPtr layout = call(tray, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                              g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    ASSERT_TRUE(layout);
    GText printed(g_variant_print(layout.get(), FALSE));
    // The leading 1 is the menu's revision, followed by the root with id 0 and its three items,
    // each wrapped in a variant.
    EXPECT_EQ(std::string(printed.get()),
              "(1, (0, {'children-display': <'submenu'>}, "
              "[<(1, {'label': <'Open Dashboard'>, 'enabled': <true>, 'visible': <true>}, @av [])>, "
              "<(2, {'label': <'Open Pro Studio'>, 'enabled': <true>, 'visible': <true>}, @av [])>, "
              "<(3, {'label': <'Quit Kavro'>, 'enabled': <true>, 'visible': <true>}, @av [])>]))");

    // A click on id 2 must arrive as the entry's own id "pro_studio". The second event names a
    // valid item but is no click, so it must add nothing.
    call(tray, "/MenuBar", "com.canonical.dbusmenu", "Event",
         g_variant_new("(isvu)", 2, "clicked", g_variant_new_int32(0), 0u));
    call(tray, "/MenuBar", "com.canonical.dbusmenu", "Event",
         g_variant_new("(isvu)", 3, "hovered", g_variant_new_int32(0), 0u));
    // The reply to Event may come before the callback has run, so the choice is waited for
    // separately.
    wait_until([&] { return !chosen.empty(); });
    EXPECT_EQ(chosen, (std::vector<std::string>{"pro_studio"}));
}

TEST_F(TrayOnBus, EntryWithoutMenuPointsNowhereAndCarriesItsIcon) {
    // Half-transparent red: the expected bytes 80 ff 00 00 show that colours are passed on as they
    // are, not multiplied by the alpha, which would turn ff into 80.
    const unsigned char pixel[] = {0xff, 0x00, 0x00, 0x80};
    TraySpec spec;
    spec.id = "main";
    spec.icon = RgbaImage{1, 1, pixel};
    spec.tooltip = "Kavro Racing Analytics";
    auto entry = TrayEntry::create(spec, 1, icons_, nullptr);
    ASSERT_TRUE(entry) << entry.error();
    wait_until([&] { return property(**entry, "Id") == "<'main'>"; });
    EXPECT_EQ(property(**entry, "ItemIsMenu"), "<false>");
    // The Menu property still needs a valid object path when there is no menu, and this one stands
    // for "none".
    EXPECT_EQ(property(**entry, "Menu"), "<objectpath '/NO_DBUSMENU'>");
    EXPECT_EQ(property(**entry, "IconPixmap"), "<[(1, 1, [byte 0x80, 0xff, 0x00, 0x00])]>");
}

// A stand-in StatusNotifierWatcher on the test's connection that records
// the items registered with it.
class StandInWatcher {
public:
    // The connection is borrowed and must outlive the watcher. The address of registered goes to
    // GIO as callback data, so a watcher must stay where it was built and not be copied or moved.
    explicit StandInWatcher(GDBusConnection* connection) : connection_(connection) {
        static constexpr const char* xml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
</interface></node>)";
        info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data) {
                // "&s" lends a pointer into parameters without copying; push_back then makes the
                // string that outlasts the call.
                const char* service;
                g_variant_get(parameters, "(&s)", &service);
                static_cast<std::vector<std::string>*>(data)->push_back(service);
                // The method has no results, but it must still be answered, or the caller would
                // wait until its timeout.
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {}};
        // The object is exported before the name is requested: an entry may register as soon as it
        // sees the name, and the call has to find something at that path.
        object_ = g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", info_->interfaces[0],
                                                    &vtable, &registered, nullptr, nullptr);
        name_ = g_bus_own_name_on_connection(connection, "org.kde.StatusNotifierWatcher",
                                             G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
    }
    ~StandInWatcher() {
        // The reverse of the constructor's order: the name goes first, so that nobody is drawn to
        // an object about to disappear.
        g_bus_unown_name(name_);
        g_dbus_connection_unregister_object(connection_, object_);
        g_dbus_node_info_unref(info_);
    }

    // Grows while the main loop runs, one element per call in order of arrival, so a repeated
    // registration shows as a repeated name.
    std::vector<std::string> registered;

private:
    GDBusConnection* connection_;
    GDBusNodeInfo* info_;
    unsigned object_ = 0;
    unsigned name_ = 0;
};

TEST_F(TrayOnBus, RegistersWithAWatcherThatAppearsLater) {
    std::vector<std::string> chosen;
    auto entry = TrayEntry::create(menu_tray(&chosen), 2, icons_, nullptr);
    ASSERT_TRUE(entry) << entry.error();
    wait_until([&] { return property(**entry, "Status") == "<'Active'>"; });

    // Up to here no watcher name exists on the bus, so the entry has to notice the name appearing
    // and register then, exactly once.
    StandInWatcher watcher(client_.get());
    wait_until([&] { return !watcher.registered.empty(); });
    EXPECT_EQ(watcher.registered, (std::vector<std::string>{(*entry)->bus_name()}));
}

TEST_F(TrayOnBus, ComesBackOnTheBusAndToTheWatcherWhenItsConnectionIsLost) {
    StandInWatcher watcher(client_.get());
    std::vector<std::string> chosen;
    auto entry = TrayEntry::create(menu_tray(&chosen), 4, icons_, nullptr);
    ASSERT_TRUE(entry) << entry.error();
    wait_until([&] { return watcher.registered.size() == 1; });
    // A fatal check, since the count of 2 awaited below means a second registration only if there
    // was exactly one before.
    ASSERT_EQ(watcher.registered.size(), 1u);

    // As the bus does to a peer it will not serve any longer.
    g_dbus_connection_close((*entry)->connection(), nullptr, nullptr, nullptr);
    wait_until([&] { return watcher.registered.size() == 2; });
    // Both registrations carry the same name, so the entry has to win its old name back on the new
    // connection.
    EXPECT_EQ(watcher.registered, (std::vector<std::string>(2, (*entry)->bus_name())));
    // The name alone is not enough: this read and the click after it show that the item and the
    // menu objects are exported again too.
    EXPECT_EQ(property(**entry, "ToolTip"), "<('', @a(iiay) [], 'Kavro Racing Analytics', '')>");
    call(**entry, "/MenuBar", "com.canonical.dbusmenu", "Event",
         g_variant_new("(isvu)", 1, "clicked", g_variant_new_int32(0), 0u));
    wait_until([&] { return !chosen.empty(); });
    EXPECT_EQ(chosen, (std::vector<std::string>{"dashboard"}));
}

// A host names each item once; a peer that names them tens of thousands of
// times in one call gets one answer per item, and one action per click.
TEST_F(TrayOnBus, AnswersEachItemOnceAndActsOnOneClickPerItemHoweverOftenACallNamesIt) {
    std::vector<std::string> chosen;
    auto entry = TrayEntry::create(menu_tray(&chosen), 5, icons_, nullptr);
    ASSERT_TRUE(entry) << entry.error();
    const TrayEntry& tray = **entry;
    wait_until([&] { return property(tray, "Status") == "<'Active'>"; });
    // Ids 7 and -1 do not exist, and 2 comes twice within a single round. Cycling through the
    // seven values fills the call, and the answer must follow first appearance: 2, 1, 0, 3.
    const int32_t named[] = {2, 1, 7, 2, -1, 0, 3};
    std::vector<int32_t> ids;
    for (size_t i = 0; i < 200000; ++i) ids.push_back(named[i % std::size(named)]);
    GVariantPtr properties = call(
        tray, "/MenuBar", "com.canonical.dbusmenu", "GetGroupProperties",
        g_variant_new("(@ai@as)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ids.data(), ids.size(), sizeof(int32_t)),
                      g_variant_new_strv(nullptr, 0)));
    ASSERT_TRUE(properties);
    GVariantPtr rows(g_variant_get_child_value(properties.get(), 0));
    std::vector<int32_t> answered;
    for (size_t i = 0; i < g_variant_n_children(rows.get()); ++i) {
        int32_t id = 0;
        // The null skips the property dictionary, so just the id is unpacked and nothing has to be
        // freed.
        g_variant_get_child(rows.get(), i, "(i@a{sv})", &id, nullptr);
        answered.push_back(id);
    }
    EXPECT_EQ(answered, (std::vector<int32_t>{2, 1, 0, 3}));

    struct Event {
        int32_t id;
        const char* name;
    };
    // One round holds a click on 2 and on 3, a hover on 1, and two events for the unknown id 9.
    // Over 10000 rounds that must come down to two choices and a single reported error.
    const Event events[] = {{2, "clicked"}, {1, "hovered"}, {9, "clicked"}, {3, "clicked"}, {9, "opened"}};
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(isvu)"));
    for (size_t i = 0; i < 50000; ++i) {
        const Event& event = events[i % std::size(events)];
        g_variant_builder_add(&builder, "(isvu)", event.id, event.name, g_variant_new_int32(0), 0u);
    }
    GVariantPtr errors = call(tray, "/MenuBar", "com.canonical.dbusmenu", "EventGroup",
                              g_variant_new("(@a(isvu))", g_variant_builder_end(&builder)));
    ASSERT_TRUE(errors);
    // The trailing comma is how GLib prints a tuple of one: the reply is the list of unknown ids.
    EXPECT_STREQ(GText(g_variant_print(errors.get(), FALSE)).get(), "([9],)");
    // The test is "at least two" so that surplus clicks do not keep the wait going; they are
    // caught by the exact comparison at the end.
    wait_until([&] { return chosen.size() >= 2; });
    // Runs the loop until no source is ready, so that a repeated action still in the queue would
    // land in chosen before it is compared.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }  // whatever else the call queued
    EXPECT_EQ(chosen, (std::vector<std::string>{"pro_studio", "quit"}));
}

// Signals of one interface at one path that the test's connection hears, as
// "<member> <printed parameters>".
class HeardSignals {
public:
    HeardSignals(GDBusConnection* connection, const char* interface, const char* path) : connection_(connection) {
        subscription_ = g_dbus_connection_signal_subscribe(
            connection, nullptr, interface, nullptr, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const char*, const char*, const char*, const char* member, GVariant* parameters,
               gpointer data) {
                GText printed(g_variant_print(parameters, FALSE));
                static_cast<std::vector<std::string>*>(data)->push_back(std::string(member) + " " + printed.get());
            },
            &heard, nullptr);
        // The match rule reaches the bus on its own; a call answered after it
        // shows the bus has it, so that no signal of the test goes unheard.
        GVariantPtr id(g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr,
            G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
        EXPECT_TRUE(id) << "the bus did not answer";
    }
    ~HeardSignals() { g_dbus_connection_signal_unsubscribe(connection_, subscription_); }

    std::vector<std::string> heard;

private:
    GDBusConnection* connection_;
    unsigned subscription_ = 0;
};

TEST_F(TrayOnBus, TellsHostsOfEachChangeToTheItem) {
    std::vector<std::string> chosen;
    auto entry = TrayEntry::create(menu_tray(&chosen), 8, icons_, nullptr);
    ASSERT_TRUE(entry) << entry.error();
    TrayEntry& tray = **entry;
    wait_until([&] { return property(tray, "Status") == "<'Active'>"; });
    // Subscribed after the entry is active, which keeps the signals of its start-up out of the
    // list.
    HeardSignals item(client_.get(), "org.kde.StatusNotifierItem", "/StatusNotifierItem");
    const unsigned char pixel[] = {0x00, 0xff, 0x00, 0xff};

    struct Case {
        std::function<void()> change;
        const char* signal;
        const char* property;
        const char* value;
    };
    const Case cases[] = {
        {[&] { tray.set_title("Kavro (recording)"); }, "NewTitle ()", "Title", "<'Kavro (recording)'>"},
        {[&] { tray.set_tooltip("Lap 12"); }, "NewToolTip ()", "ToolTip", "<('', @a(iiay) [], 'Lap 12', '')>"},
        {[&] { tray.set_icon(RgbaImage{1, 1, pixel}, false); }, "NewIcon ()", "IconPixmap",
         "<[(1, 1, [byte 0xff, 0x00, 0xff, 0x00])]>"},
    };
    for (const Case& c : cases) {
        // Emptied before each change, so that the exact comparison below sees the signals of that
        // change alone.
        item.heard.clear();
        c.change();
        wait_until([&] { return !item.heard.empty(); });
        EXPECT_EQ(item.heard, std::vector<std::string>{c.signal});
        // The signals carry no values, so a host has to read the property again; the new value
        // must be there by the time it does.
        EXPECT_EQ(property(tray, c.property), c.value);
    }
}

// A host reads the menu again when told to: changed properties of an item
// come as ItemsPropertiesUpdated, a new menu as LayoutUpdated, and each
// change grows the revision that GetLayout answers.
TEST_F(TrayOnBus, TellsHostsOfMenuChangesUnderAGrowingRevision) {
    std::vector<std::string> chosen;
    auto entry = TrayEntry::create(menu_tray(&chosen), 9, icons_, nullptr);
    ASSERT_TRUE(entry) << entry.error();
    TrayEntry& tray = **entry;
    wait_until([&] { return property(tray, "Status") == "<'Active'>"; });
    HeardSignals menu(client_.get(), "com.canonical.dbusmenu", "/MenuBar");
    // Gives an empty text when the call fails, which matches none of the expectations.
    auto layout = [&] {
        GVariantPtr reply = call(tray, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                 g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
        return reply ? std::string(GText(g_variant_print(reply.get(), FALSE)).get()) : std::string();
    };
    const uint32_t first = tray.menu_revision();
    // Three characters cover the bracket, one digit and the comma, so this holds for a starting
    // revision below 10.
    EXPECT_EQ(layout().substr(0, 3), "(" + std::to_string(first) + ",");

    // Fields left out of the change keep their values: enabled is not named here and is still true
    // in the signal. The row carries the item's full set of properties, not just the two that
    // changed.
    ASSERT_TRUE(tray.change_item("pro_studio", {.text = "Open Pro Studio (2)", .checked = true}));
    wait_until([&] { return !menu.heard.empty(); });
    EXPECT_EQ(menu.heard, std::vector<std::string>{
                              "ItemsPropertiesUpdated ([(2, {'label': <'Open Pro Studio (2)'>, 'toggle-type': "
                              "<'checkmark'>, 'toggle-state': <1>, 'enabled': <true>, 'visible': <true>})], [])"});
    const uint32_t second = tray.menu_revision();
    EXPECT_GT(second, first);

    Menu shorter;
    shorter.entries.push_back(MenuEntry{.id = "quit", .text = "Quit Kavro"});
    tray.set_menu(shorter);
    // The list is not cleared in this test, so the signal for the new menu is the second one.
    wait_until([&] { return menu.heard.size() == 2; });
    const uint32_t third = tray.menu_revision();
    EXPECT_GT(third, second);
    ASSERT_EQ(menu.heard.size(), 2u);
    // The 0 is the root's id: the whole menu has to be read again.
    EXPECT_EQ(menu.heard[1], "LayoutUpdated (" + std::to_string(third) + ", 0)");
    // Numbering starts afresh with each menu, so "quit", formerly 3, is now 1.
    EXPECT_EQ(layout(), "(" + std::to_string(third) +
                            ", (0, {'children-display': <'submenu'>}, "
                            "[<(1, {'label': <'Quit Kavro'>, 'enabled': <true>, 'visible': <true>}, @av [])>]))");
    // Id 1 was "dashboard" in the old menu. Getting "quit" shows that clicks are resolved against
    // the new menu, while the callback given at creation stays in use.
    call(tray, "/MenuBar", "com.canonical.dbusmenu", "Event",
         g_variant_new("(isvu)", 1, "clicked", g_variant_new_int32(0), 0u));
    wait_until([&] { return !chosen.empty(); });
    EXPECT_EQ(chosen, std::vector<std::string>{"quit"});

    auto missing = tray.change_item("pro_studio", {.enabled = false});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "menu item `pro_studio` not found");
    // A change that finds no item must leave the revision alone, or hosts would see a new number
    // without a new menu.
    EXPECT_EQ(tray.menu_revision(), third);
}

TEST_F(TrayOnBus, EntryGivenAMenuLaterExportsItAndLosesItAgain) {
    TraySpec spec;
    spec.id = "main";
    auto entry = TrayEntry::create(spec, 10, icons_, nullptr);
    ASSERT_TRUE(entry) << entry.error();
    TrayEntry& tray = **entry;
    wait_until([&] { return property(tray, "Id") == "<'main'>"; });
    EXPECT_EQ(property(tray, "Menu"), "<objectpath '/NO_DBUSMENU'>");

    std::vector<std::string> chosen;
    // Just the menu is taken from this spec; its callback is dropped with the temporary, so
    // nothing is ever written to chosen.
    tray.set_menu(menu_tray(&chosen).menu);
    EXPECT_EQ(property(tray, "Menu"), "<objectpath '/MenuBar'>");
    // Asks for one property of one item, which shows that the menu object really answers at the
    // path and is not merely named by it.
    GVariantPtr properties = call(tray, "/MenuBar", "com.canonical.dbusmenu", "GetProperty",
                                  g_variant_new("(is)", 3, "label"));
    ASSERT_TRUE(properties);
    EXPECT_STREQ(GText(g_variant_print(properties.get(), FALSE)).get(), "(<'Quit Kavro'>,)");

    // Taking the menu away must undo both properties together, since a host told that the item is
    // a menu would look for one at the path.
    tray.set_menu(std::nullopt);
    EXPECT_EQ(property(tray, "Menu"), "<objectpath '/NO_DBUSMENU'>");
    EXPECT_EQ(property(tray, "ItemIsMenu"), "<false>");
}

// The one-instance name on a private bus: the same fixture, without a tray.
class InstanceOnBus : public TrayOnBus {
protected:
    // The unique name of the connection that holds `name`, or "".
    std::string name_owner(const std::string& name) {
        GVariantPtr reply(g_dbus_connection_call_sync(client_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetNameOwner",
                                                      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(s)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
        const char* unique = nullptr;
        if (reply) g_variant_get(reply.get(), "(&s)", &unique);
        return unique ? unique : "";
    }
};

// The bus closes the connection (it restarted, or dropped the peer): the
// instance connects again, takes its name again and answers on it.
TEST_F(InstanceOnBus, TakesItsNameAgainWhenTheBusComesBack) {
    const std::string name = "app.kavro.faultstest";
    std::unique_ptr<SessionBus> bus = SessionBus::connect();
    ASSERT_TRUE(bus);
    auto role = claim_single_instance(bus.get(), name, "");
    ASSERT_TRUE(role) << role.error();
    auto* instance = std::get_if<std::unique_ptr<SingleInstance>>(&*role);
    ASSERT_TRUE(instance);
    std::vector<std::string> activations;
    (*instance)->set_on_activate([&](const std::string& id) { activations.push_back(id); });
    const auto owner = [&] { return name_owner(name); };
    const std::string first = owner();
    EXPECT_EQ(first, g_dbus_connection_get_unique_name(bus->connection()));

    g_dbus_connection_close_sync(bus->connection(), nullptr, nullptr);
    // One reading of the owner a check: between two, the bus may see the
    // old connection end, and "" would pass for a new owner.
    wait_until([&] {
        const std::string now = bus->connection() ? owner() : "";
        return !now.empty() && now != first;
    });
    ASSERT_TRUE(bus->connection());
    EXPECT_EQ(owner(), g_dbus_connection_get_unique_name(bus->connection()));

    GVariantBuilder data;
    g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&data, "{sv}", "desktop-startup-id", g_variant_new_string("launch-2"));
    g_dbus_connection_call(client_.get(), name.c_str(), object_path_for(name).c_str(), "org.freedesktop.Application",
                           "Activate", g_variant_new("(a{sv})", &data), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                           nullptr, nullptr);
    wait_until([&] { return !activations.empty(); });
    EXPECT_EQ(activations, std::vector<std::string>{"launch-2"});
}

// Where the name is still held when the connection comes back (the bus has
// not yet seen the old connection end, or another one holds it a moment),
// the instance waits in the name's queue and takes it once it is free.
TEST_F(InstanceOnBus, WaitsForItsNameWhenItIsStillHeldAsTheBusComesBack) {
    const std::string name = "app.kavro.queuetest";
    std::unique_ptr<SessionBus> bus = SessionBus::connect();
    ASSERT_TRUE(bus);
    auto role = claim_single_instance(bus.get(), name, "");
    ASSERT_TRUE(role) << role.error();
    auto* instance = std::get_if<std::unique_ptr<SingleInstance>>(&*role);
    ASSERT_TRUE(instance);
    const auto request_name = [&](const char* method) {
        GVariantPtr reply(g_dbus_connection_call_sync(client_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", method,
                                                      std::string_view(method) == "RequestName"
                                                          ? g_variant_new("(su)", name.c_str(), 4u)
                                                          : g_variant_new("(s)", name.c_str()),
                                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                      nullptr));
        guint32 code = 0;
        if (reply) g_variant_get(reply.get(), "(u)", &code);
        return code;
    };
    const auto owner = [&] { return name_owner(name); };

    const auto queued = [&] {
        std::vector<std::string> owners;
        GVariantPtr reply(g_dbus_connection_call_sync(client_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "ListQueuedOwners",
                                                      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(as)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
        if (!reply) return owners;
        GVariantIter* names = nullptr;
        const char* unique = nullptr;
        g_variant_get(reply.get(), "(as)", &names);
        while (g_variant_iter_next(names, "&s", &unique)) owners.emplace_back(unique);
        g_variant_iter_free(names);
        return owners;
    };
    // The shell's connection as the bus knows it, once it is open.
    const auto current = [&]() -> std::string {
        GDBusConnection* connection = bus->connection();
        const char* unique = connection && !g_dbus_connection_is_closed(connection)
                                 ? g_dbus_connection_get_unique_name(connection)
                                 : nullptr;
        return unique ? unique : "";
    };
    const std::string first = current();
    const std::string other = g_dbus_connection_get_unique_name(client_.get());

    // The shell's connection goes; before it comes back, another takes the name.
    g_dbus_connection_close_sync(bus->connection(), nullptr, nullptr);
    wait_until([&] { return owner().empty(); });
    ASSERT_EQ(request_name("RequestName"), 1u);  // the primary owner
    wait_until([&] { return !current().empty() && current() != first; });
    ASSERT_FALSE(current().empty());
    // Back, it waits behind the holder.
    wait_until([&] { return queued() == std::vector<std::string>{other, current()}; });
    EXPECT_EQ(queued(), (std::vector<std::string>{other, current()}));

    ASSERT_EQ(request_name("ReleaseName"), 1u);  // released
    wait_until([&] { return owner() == current(); });
    EXPECT_EQ(owner(), current());
}

// A stand-in notification service on the test's connection: it keeps each
// Notify call until the test answers it.
class HeldNotifications {
public:
    explicit HeldNotifications(GDBusConnection* connection) : connection_(connection) {
        static constexpr const char* xml = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
</interface></node>)";
        info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
               GDBusMethodInvocation* invocation, gpointer data) {
                auto& self = *static_cast<HeldNotifications*>(data);
                self.held.push_back(invocation);
                self.most_held = std::max(self.most_held, self.held.size());
            },
            nullptr, nullptr, {}};
        object_ = g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                                    info_->interfaces[0], &vtable, this, nullptr, nullptr);
        name_ = g_bus_own_name_on_connection(connection, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                             [](GDBusConnection*, const char*, gpointer data) {
                                                 static_cast<HeldNotifications*>(data)->owned = true;
                                             },
                                             nullptr, this, nullptr);
    }
    ~HeldNotifications() {
        answer_all();
        g_bus_unown_name(name_);
        g_dbus_connection_unregister_object(connection_, object_);
        g_dbus_node_info_unref(info_);
    }
    // Answers every call held, giving the ids 1, 2, 3, ... in the order the
    // calls came.
    void answer_all() {
        for (GDBusMethodInvocation* invocation : std::exchange(held, {}))
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++last_id));
    }

    bool owned = false;
    std::vector<GDBusMethodInvocation*> held;
    size_t most_held = 0;

private:
    GDBusConnection* connection_;
    GDBusNodeInfo* info_;
    unsigned object_ = 0;
    unsigned name_ = 0;
    uint32_t last_id = 0;
};

using NotificationsOnBus = TrayOnBus;

// A thousand downloads ending at once must not outrun a slow service: the
// bus refuses a peer more calls awaiting replies than it allows, and each
// refused call was a notification the user never saw.
TEST_F(NotificationsOnBus, ABurstWaitsForTheServiceAndEveryNotificationIsShownInOrder) {
    HeldNotifications service(client_.get());
    wait_until([&] { return service.owned; });
    ASSERT_TRUE(service.owned);
    std::unique_ptr<SessionBus> bus = SessionBus::connect();
    ASSERT_TRUE(bus);
    Notifications notifications("Kavro Racing Analytics", "app.kavro.desktop", {}, bus.get());
    constexpr uint32_t kBurst = 300;
    std::vector<uint32_t> shown;
    for (uint32_t i = 0; i < kBurst; ++i) {
        NotificationSpec spec;
        spec.summary = "Download complete";
        spec.body = "lap-" + std::to_string(i) + ".csv";
        notifications.show(spec, {}, [&](uint32_t id) { shown.push_back(id); });
    }
    wait_until([&] {
        service.answer_all();
        return shown.size() == kBurst;
    });
    std::vector<uint32_t> expected(kBurst);
    std::iota(expected.begin(), expected.end(), 1u);
    EXPECT_EQ(shown, expected);
    EXPECT_LE(service.most_held, 8u);
}

TEST_F(NotificationsOnBus, AServiceThatNeverAnswersHoldsBackABoundedNumberAndTheOldestGoUnshown) {
    HeldNotifications service(client_.get());
    wait_until([&] { return service.owned; });
    std::unique_ptr<SessionBus> bus = SessionBus::connect();
    ASSERT_TRUE(bus);
    Notifications notifications("Kavro Racing Analytics", "app.kavro.desktop", {}, bus.get());
    std::vector<std::string> unshown;
    for (int i = 0; i < 8 + 1024 + 3; ++i) {
        NotificationSpec spec;
        spec.summary = "Download complete";
        spec.body = std::to_string(i);
        notifications.show(spec, {}, [&unshown, body = spec.body](uint32_t id) {
            if (id == 0) unshown.push_back(body);
        });
    }
    // The first eight were sent; of those waiting behind them, the oldest three made room.
    EXPECT_EQ(unshown, (std::vector<std::string>{"8", "9", "10"}));
}

TEST(Tray, FailsClearlyWithoutASessionBus) {
    // Keeps "not set" apart from "set but empty", and copies the text because the pointer from
    // g_getenv may not survive a later change of the environment.
    auto saved = [](const char* name) { const char* v = g_getenv(name); return v ? std::optional<std::string>(v) : std::nullopt; };
    auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value) g_setenv(name, value->c_str(), TRUE); else g_unsetenv(name);
    };
    const auto address = saved("DBUS_SESSION_BUS_ADDRESS"), runtime = saved("XDG_RUNTIME_DIR");
    // Both variables have to go: without the address, GIO looks for a socket named "bus" in the
    // runtime directory and could find the user's real session bus there.
    g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
    g_setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime-dir", TRUE);
    TrayIconPixmaps icons;
    auto entry = TrayEntry::create(TraySpec{}, 1, icons, nullptr);
    // Restored before the assertion, which leaves the test on failure and would otherwise hand the
    // changed environment to the tests that follow.
    restore("DBUS_SESSION_BUS_ADDRESS", address);
    restore("XDG_RUNTIME_DIR", runtime);
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.error(), "cannot create a tray entry: no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
}

}  // namespace
}  // namespace kavro::platform::gtk
