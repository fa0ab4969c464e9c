/*
 * Drives the tray commands and reads the result from the fake platform's list of tray entries and
 * from the messages sent to the page's channels. A tray icon is a resource that refers to other
 * resources, its menu and its image, so the tests first make those and pass their ids. Changes go
 * through the tray, menu and resources services, and the entry must follow each of them. The
 * remaining tests cover refused input, the bound per page, the end of a document and icons decoded
 * away from the event loop.
 */
#include <gtest/gtest.h>

#include "services/builtin/image/image.h"
#include "tests/unit/services/menu_fixture.h"

namespace kavro::services::tray {
namespace {

using testing::call;

class TrayServiceTest : public testing::MenuFixture {
protected:
    // [rid, id] of a new tray icon, or the failure.
    testing::Outcome tray(Json options, uint32_t handler = 0, const std::string& window = "main") {
        Json args = {{"options", std::move(options)}};
        // 0 stands for no handler. Any other number is sent as a channel reference, and the click
        // events then arrive under that number in sent_to.
        if (handler) args["handler"] = "__CHANNEL__:" + std::to_string(handler);
        return call(trays, "new", args, window);
    }
    testing::Outcome on(const std::string& command, uint64_t rid, Json more = Json::object(),
                        const std::string& window = "main") {
        // Writes the id into the helper's own copy of the arguments, so callers pass only what is
        // particular to the command.
        more["rid"] = rid;
        return call(trays, command, more, window);
    }
    // Returns a reference into the platform's list, so it is valid only while the entry exists.
    // With an empty list the size check fails and at() then throws, which ends the test.
    const testing::FakeTray& only_tray() {
        EXPECT_EQ(host.fake.trays.size(), 1u);
        return host.fake.trays.at(0);
    }
};

TEST_F(TrayServiceTest, APagesTrayIconIsOnTheDesktopWithItsMenuAndHearsItsClicks) {
    // The item comes first, then the menu that lists its id, then the tray icon that names the
    // menu. Channel 41 belongs to the item and 42 to the tray icon, which keeps a menu choice and
    // a click apart below.
    const uint64_t pause = make("MenuItem", {{"id", "pause"}, {"text", "Pause"}}, 41);
    const uint64_t menu = make("Menu", {{"items", {{pause, "MenuItem"}}}});
    const uint64_t icon = image(32, 16);
    Json made = tray({{"id", "live"}, {"tooltip", "Live timing"}, {"title", "P1"}, {"menu", {menu, "Menu"}},
                      {"icon", icon}, {"menuOnLeftClick", false}},
                     42)
                    .value();
    // The answer is a pair: the resource id that later commands take, and the icon's own id, which
    // get_by_id and remove_by_id take.
    ASSERT_TRUE(made.is_array());
    EXPECT_EQ(made[1], "live");
    const uint64_t rid = made[0].get<uint64_t>();
    {
        const auto& entry = only_tray();
        EXPECT_EQ(entry.id, "live");
        EXPECT_EQ(entry.tooltip, "Live timing");
        EXPECT_EQ(entry.title, "P1");
        EXPECT_FALSE(entry.menu_on_left_click);
        ASSERT_TRUE(entry.icon);
        EXPECT_EQ(entry.icon->width, 32u);
        EXPECT_EQ(entry.icon->height, 16u);
        ASSERT_TRUE(entry.menu);
        ASSERT_EQ(entry.menu->entries.size(), 1u);
        EXPECT_EQ(entry.menu->entries[0].text, "Pause");
    }

    // An item's change shows in the entry's menu; a choice there reaches the item's handler.
    ASSERT_EQ(call(menus, "set_text", {{"rid", pause}, {"kind", "MenuItem"}, {"text", "Resume"}}).value(), nullptr);
    ASSERT_EQ(call(menus, "set_enabled", {{"rid", pause}, {"kind", "MenuItem"}, {"enabled", false}}).value(), nullptr);
    EXPECT_EQ(only_tray().menu->entries[0].text, "Resume");
    EXPECT_FALSE(only_tray().menu->entries[0].enabled);
    ASSERT_EQ(call(menus, "set_enabled", {{"rid", pause}, {"kind", "MenuItem"}, {"enabled", true}}).value(), nullptr);
    // The choice goes in under the id the platform entry carries, and the handler hears the page's
    // id `pause`. The message is JSON text, hence the quotes inside the string.
    only_tray().on_menu_item(only_tray().menu->entries[0].id);
    EXPECT_EQ(sent_to(41), std::vector<std::string>{"\"pause\""});
    // The click gives only a point, so the event's rectangle starts at that same point, (5, 7),
    // and has the size 0 by 0. The button state is reported as `Up`.
    only_tray().on_click({.button = platform::TrayClick::Button::middle, .x = 5, .y = 7});
    EXPECT_EQ(sent_to(42), std::vector<std::string>{
                               R"({"type":"Click","id":"live","position":{"x":5,"y":7},"rect":{"position":{"x":5,"y":7},)"
                               R"("size":{"width":0,"height":0}},"button":"Middle","buttonState":"Up"})"});

    // The entry changes through its commands.
    EXPECT_EQ(on("set_tooltip", rid, {{"tooltip", nullptr}}).value(), nullptr);
    EXPECT_EQ(on("set_visible", rid, {{"visible", false}}).value(), nullptr);
    EXPECT_EQ(on("set_icon_as_template", rid, {{"asTemplate", true}}).value(), nullptr);
    EXPECT_EQ(on("set_show_menu_on_left_click", rid, {{"onLeft", true}}).value(), nullptr);
    // This command is answered with null like the others, but none of the checks below finds a
    // trace of it in the entry.
    EXPECT_EQ(on("set_temp_dir_path", rid, {{"path", "/tmp/anything"}}).value(), nullptr);
    EXPECT_EQ(on("set_menu", rid, {{"menu", nullptr}}).value(), nullptr);
    {
        const auto& entry = only_tray();
        // A null tooltip becomes the empty text and a null menu takes the menu off. The icon is
        // still the 32 pixel one, so marking it as a template did not replace it.
        EXPECT_EQ(entry.tooltip, "");
        EXPECT_FALSE(entry.visible);
        EXPECT_TRUE(entry.icon_is_template);
        ASSERT_TRUE(entry.icon);
        EXPECT_EQ(entry.icon->width, 32u);
        EXPECT_TRUE(entry.menu_on_left_click);
        EXPECT_FALSE(entry.menu);
    }
    EXPECT_EQ(on("set_icon", rid, {{"icon", nullptr}}).value(), nullptr);
    EXPECT_FALSE(only_tray().icon);

    // Found by its id from its own page only; closing it takes it off the desktop.
    EXPECT_EQ(call(trays, "get_by_id", {{"id", "live"}}).value(), rid);
    // An icon of another page is answered with null, as an unknown id is, and not with a failure.
    // remove_by_id differs: there an unknown id fails.
    EXPECT_EQ(call(trays, "get_by_id", {{"id", "live"}}, "charts_1").value(), nullptr);
    // The desktop entry lives as long as its resource, so the general `close` command of the
    // resources service is enough to remove it.
    EXPECT_EQ(call(resources, "close", {{"rid", rid}}).value(), nullptr);
    EXPECT_TRUE(host.fake.trays.empty());
    EXPECT_EQ(call(trays, "get_by_id", {{"id", "live"}}).value(), nullptr);
}

TEST_F(TrayServiceTest, BadInputGetsAClearErrorAndLeavesNoEntry) {
    const uint64_t item = make("MenuItem", {{"text", "Item"}});
    const uint64_t menu = make("Menu");
    // This entry stays through the whole table of failures. The size of 1 checked afterwards
    // therefore means that no refused request left an entry.
    ASSERT_TRUE(tray({{"id", "dup"}}).value().is_array());
    // A menu is given as its id and its kind, and both are checked: an item is no menu at all, and
    // a Menu passed as a Submenu is refused too.
    const std::pair<Json, std::string> cases[] = {
        {{{"id", "dup"}}, "a tray icon with id `dup` already exists"},
        {{{"menu", {item, "MenuItem"}}}, "menu item `" + std::to_string(item) + "` is a MenuItem: a tray icon's menu is a Menu or a Submenu"},
        {{{"menu", {menu, "Submenu"}}}, "menu item `" + std::to_string(menu) + "` is a Menu, not a Submenu"},
        {{{"icon", item}}, "resource `" + std::to_string(item) + "` is a menu item, not an image"},
        {{{"icon", {137, 80, 78}}}, "unsupported image format: expected PNG, JPEG or WebP data"},
        {{{"tooltip", 5}}, "invalid args `tooltip` for command `new`: invalid type: integer `5`, expected a string"},
    };
    for (const auto& [options, failure] : cases) EXPECT_EQ(tray(options).failure(), failure) << options.dump();
    EXPECT_EQ(host.fake.trays.size(), 1u);

    EXPECT_EQ(call(trays, "remove_by_id", {{"id", "none"}}).failure(), "tray icon `none` not found");
    EXPECT_EQ(call(trays, "remove_by_id", {{"id", "dup"}}).value(), nullptr);
    EXPECT_TRUE(host.fake.trays.empty());
    EXPECT_EQ(call(trays, "set_title", {{"rid", item}, {"title", "x"}}).failure(),
              "resource `" + std::to_string(item) + "` is a menu item, not a tray icon");

    // The platform's own text reaches the page unchanged when the desktop refuses the entry.
    host.fake.fail_next_tray = "cannot create a tray entry: no D-Bus session bus";
    EXPECT_EQ(tray(Json::object()).failure(), "cannot create a tray entry: no D-Bus session bus");
}

TEST_F(TrayServiceTest, APageHasAtMostSixteenTrayIconsAndTheyGoWithItsDocument) {
    for (size_t i = 0; i < kTrayIconsPerWebview; ++i) ASSERT_TRUE(tray(Json::object()).value().is_array());
    EXPECT_EQ(tray(Json::object()).failure(), "too many tray icons: a page may have at most 16 at once");
    // The bound is counted for each page, so `charts_1` still gets its icon after `main` was
    // refused. That makes 16 + 1 = 17 entries.
    ASSERT_TRUE(tray(Json::object(), 0, "charts_1").value().is_array());
    EXPECT_EQ(host.fake.trays.size(), 17u);

    // Both services are told of the new document, the resources service first. Only the icon of
    // `charts_1` remains, and calls that still carry the earlier document are refused from here
    // on.
    resources.on_document_committed("main", 3);
    trays.on_document_committed("main", 3);
    EXPECT_EQ(host.fake.trays.size(), 1u);
    // A call of the document that went makes nothing.
    EXPECT_EQ(tray(Json::object()).failure(), "the page that asked is gone");
    EXPECT_EQ(host.fake.trays.size(), 1u);
}

TEST_F(TrayServiceTest, AnIconFromBytesIsDecodedOffTheEventLoop) {
    // Posted work now waits for run_pending, which makes the time between the request and its
    // answer visible to the test.
    host.fake.run_posted_at_once = false;
    // A PNG of 2x1 pixels.
    const std::vector<int> png = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 2, 0, 0,
                                  0, 1, 8, 6, 0, 0, 0, 244, 34, 127, 138, 0, 0, 0, 14, 73, 68, 65, 84, 120, 156, 99,
                                  248, 207, 192, 240, 31, 4, 1, 16, 248, 3, 253, 78, 149, 193, 111, 0, 0, 0, 0, 73,
                                  69, 78, 68, 174, 66, 96, 130};
    // The request is neither answered nor shown until both steps have run: one run_pending
    // decodes, the next makes the entry on the event loop. The width of 2 shows that the decoded
    // image arrived.
    auto outcome = tray({{"icon", png}});
    EXPECT_FALSE(outcome.answered());
    EXPECT_TRUE(host.fake.trays.empty());
    host.fake.run_pending();  // the decoding
    host.fake.run_pending();  // back on the event loop
    ASSERT_TRUE(outcome.value().is_array());
    ASSERT_TRUE(only_tray().icon);
    EXPECT_EQ(only_tray().icon->width, 2u);
}

}  // namespace
}  // namespace kavro::services::tray
