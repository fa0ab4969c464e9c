/*
 * Drives the menu service by its commands, as a page would, and compares what the fake host then
 * holds: the menu of a window or of the application, the popups, and the messages sent to page
 * callbacks. Nodes are made first and named afterwards by rid and kind, so a test keeps the rids
 * and builds from the innermost item outwards. A user's choice is played by handing an entry's id
 * to the callback stored with the shown menu. The last test needs no host: it gives texts straight
 * to the accelerator parser.
 */
#include <gtest/gtest.h>

#include "services/builtin/menu/accelerator.h"
#include "services/builtin/menu/application_menu.h"
#include "tests/unit/services/menu_fixture.h"

namespace kavro::services::menu {
namespace {

using testing::call;

// Reads the fake host afresh on each call and keeps no copy, so an expectation always compares the
// menu as it stands after the command before it.
class MenuServiceTest : public testing::MenuFixture {
protected:
    // What the window's own menu shows, one line per entry: indented by
    // depth, "-" for a separator, "[x]"/"[ ]" for check items, "(off)" when
    // disabled, the accelerator's key after "^", an icon's size after "@".
    std::string shown(const std::vector<platform::MenuEntry>& entries, int depth = 0) const {
        // Builds the text depth first, a parent's line before those of its submenu. File holding a
        // separator and a disabled Export gives "File\n  -\n  Export (off)\n".
        std::string out;
        for (const auto& entry : entries) {
            out += std::string(depth * 2, ' ');
            // A separator ends here: its text, state and submenu are not looked at.
            if (entry.separator) {
                out += "-\n";
                continue;
            }
            // `checked` has three states: no value for an entry that is not a check item,
            // otherwise true or false. The first test asks whether there is a value, the second
            // reads it.
            if (entry.checked) out += *entry.checked ? "[x] " : "[ ] ";
            out += entry.text;
            if (!entry.enabled) out += " (off)";
            // Of the modifiers, Ctrl alone is written, so Ctrl+Shift+S would read "^Ctrl+S" here.
            // An expectation about Shift, Alt or Super has to look at the entry itself.
            if (entry.accelerator) out += " ^" + std::string(entry.accelerator->ctrl ? "Ctrl+" : "") + entry.accelerator->key;
            if (entry.icon) out += " @" + std::to_string(entry.icon->image.width) + "x" + std::to_string(entry.icon->image.height);
            // The line break comes before the recursion so that children start on lines of their
            // own; an entry with no submenu adds an empty text.
            out += "\n" + shown(entry.submenu, depth + 1);
        }
        return out;
    }
    std::string window_menu(const std::string& label = "main") const {
        auto found = host.fake.window_menus.find(label);
        return found == host.fake.window_menus.end() ? "<none>" : shown(found->second.menu.entries);
    }
    // The id of the shown entry with that text, as the desktop reports a choice.
    std::string entry_id(const std::vector<platform::MenuEntry>& entries, const std::string& text) const {
        // Depth first, and the first match wins: with Grid both inside File and after it, the id
        // is that of the one inside File. An empty id from a submenu means the text is not there,
        // and the search goes on.
        for (const auto& entry : entries) {
            if (entry.text == text) return entry.id;
            if (auto inner = entry_id(entry.submenu, text); !inner.empty()) return inner;
        }
        return "";
    }
    void choose(const std::string& text, const std::string& label = "main") {
        // `at` throws when the window has no menu, which fails the test instead of quietly
        // choosing nothing.
        const auto& shown_menu = host.fake.window_menus.at(label);
        shown_menu.on_item(entry_id(shown_menu.menu.entries, text));
    }
};

// The nodes here live through the whole test and each block starts from the menu the last one
// left, so moving or adding a command changes the expected texts below it.
TEST_F(MenuServiceTest, AWindowMenuShowsThePagesItemsAndChangesAsTheyChange) {
    // The handlers 11, 12 and 13 are distinct callback numbers, so `sent_to` can tell which item's
    // handler was reached.
    const uint64_t save = make("MenuItem", {{"id", "save"}, {"text", "Save"}, {"accelerator", "CmdOrCtrl+S"}}, 11);
    const uint64_t grid = make("Check", {{"id", "grid"}, {"text", "Grid"}, {"checked", true}}, 12);
    const uint64_t flag = make("Icon", {{"text", "Flag"}, {"icon", image(3, 2)}});
    // Items of a submenu may be described inline; they answer to the handler of the call that made them.
    const uint64_t file = make("Submenu", {{"text", "File"},
                                           {"items", {{save, "MenuItem"},
                                                      {{"item", "Separator"}},
                                                      {{"id", "export"}, {"text", "Export"}, {"enabled", false}},
                                                      {{"item", "Quit"}}}}},
                               13);
    const uint64_t bar = make("Menu", {{"items", {{file, "Submenu"}, {grid, "Check"}, {flag, "Icon"}}}});
    EXPECT_EQ(on("set_as_window_menu", bar, "Menu").value(), nullptr);
    // The accelerator given as CmdOrCtrl+S shows as Ctrl+S, and the 3 by 2 image as "@3x2".
    EXPECT_EQ(window_menu(), "File\n  Save ^Ctrl+S\n  -\n  Export (off)\n  Quit\n[x] Grid\nFlag @3x2\n");
    EXPECT_EQ(on("set_icon", flag, "Icon", {{"icon", nullptr}}).value(), nullptr);
    // Takes Flag out of the bar, so it is missing from the texts expected from here on.
    EXPECT_EQ(on("remove", bar, "Menu", {{"item", {flag, "Icon"}}}).value(), nullptr);
    // Main's page set the menu without naming a window, so it went to main's own and left the
    // other alone.
    EXPECT_EQ(window_menu("charts_1"), "<none>");

    // Each change shows at once: text, enabled and checked in place, the rest by showing the menu again.
    EXPECT_EQ(on("set_text", save, "MenuItem", {{"text", "Save As…"}}).value(), nullptr);
    EXPECT_EQ(on("set_checked", grid, "Check", {{"checked", false}}).value(), nullptr);
    EXPECT_EQ(on("set_accelerator", save, "MenuItem", {{"accelerator", nullptr}}).value(), nullptr);
    // Grid is still in the bar: the same node now stands in two places, and one change to it must
    // show in both.
    EXPECT_EQ(on("append", file, "Submenu", {{"items", {{grid, "Check"}}}}).value(), nullptr);
    EXPECT_EQ(window_menu(), "File\n  Save As…\n  -\n  Export (off)\n  Quit\n  [ ] Grid\n[ ] Grid\n");
    EXPECT_EQ(on("text", save, "MenuItem").value(), "Save As…");

    // A choice reaches the item's handler with its id; a check item turns over first, everywhere it shows.
    choose("Save As…");
    // This picks the Grid inside File, yet the copy in the bar turns over too, since both are one
    // node. It was unchecked above, so it ends checked.
    choose("Grid");
    // `sent_to` returns JSON texts, hence the quotes inside the expected string. One element also
    // shows that the handler ran once.
    EXPECT_EQ(sent_to(11), std::vector<std::string>{"\"save\""});
    EXPECT_EQ(sent_to(12), std::vector<std::string>{"\"grid\""});
    EXPECT_EQ(on("is_checked", grid, "Check").value(), true);
    EXPECT_EQ(window_menu(), "File\n  Save As…\n  -\n  Export (off)\n  Quit\n  [x] Grid\n[x] Grid\n");
    EXPECT_EQ(on("set_enabled", file, "Submenu", {{"enabled", true}}).value(), nullptr);

    // Items answer as [rid, id, kind]; an item the page never held gets a rid of its own.
    Json items = on("items", file, "Submenu").value();
    // Five by now: Save, the separator, Export, Quit and the appended Grid. The assertion stops
    // the test before the indexing below could go past the end.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0], Json::array({save, "save", "MenuItem"}));
    EXPECT_EQ(items[2][1], "export");
    // Export was described inline, so the page first learns its rid from this list; using it in a
    // command proves that it is a working one.
    EXPECT_EQ(on("text", items[2][0].get<uint64_t>(), "MenuItem").value(), "Export");
    // Export sits in File, not directly in the bar, so the search goes into submenus. It returns
    // the same triple as the list did, so asking twice does not give the item a second rid.
    EXPECT_EQ(on("get", bar, "Menu", {{"id", "export"}}).value(), items[2]);
    // An id that no item has is answered with null, not with an error.
    EXPECT_EQ(on("get", bar, "Menu", {{"id", "none"}}).value(), nullptr);
    // Position 1 is the separator, and the removed item is returned as a triple whose last part is
    // its kind.
    EXPECT_EQ(on("remove_at", file, "Submenu", {{"position", 1}}).value()[2], "Predefined");
    // Four items are left, so nothing is at 9: removing there gives null, while inserting past the
    // end is an error, as the next test shows.
    EXPECT_EQ(on("remove_at", file, "Submenu", {{"position", 9}}).value(), nullptr);
    EXPECT_EQ(on("remove", file, "Submenu", {{"item", {save, "MenuItem"}}}).value(), nullptr);
    EXPECT_EQ(window_menu(), "File\n  Export (off)\n  Quit\n  [x] Grid\n[x] Grid\n");
}

// The nodes are nested, menu holding outer and outer holding inner, so that the cases can try to
// close a loop.
TEST_F(MenuServiceTest, BadInputGetsAClearErrorAndChangesNothing) {
    const uint64_t item = make("MenuItem", {{"text", "Item"}});
    const uint64_t check = make("Check", {{"text", "Check"}});
    const uint64_t inner = make("Submenu", {{"text", "Inner"}});
    const uint64_t outer = make("Submenu", {{"text", "Outer"}, {"items", {{inner, "Submenu"}}}});
    const uint64_t menu = make("Menu", {{"items", {{outer, "Submenu"}}}});
    const std::string rid = std::to_string(item);
    // `more` holds the arguments besides rid and kind, which `on` adds; `failure` is the whole
    // message, compared exactly.
    struct Case {
        std::string command;
        uint64_t rid;
        std::string kind;
        Json more;
        std::string failure;
    };
    // The cases share the same nodes, so one that changed something would disturb those after it.
    // Appending outer to inner would make outer hold itself through inner. In the append of check
    // and item the first is valid and the second is not: the whole call must fail without keeping
    // the first. Position 2 is refused because outer has one item.
    const Case cases[] = {
        {"set_checked", item, "MenuItem", {{"checked", true}}, "`set_checked` does not apply to a MenuItem"},
        {"append", item, "MenuItem", {{"items", Json::array()}}, "`append` does not apply to a MenuItem"},
        {"text", item, "Check", {}, "menu item `" + rid + "` is a MenuItem, not a Check"},
        {"text", item, "Gadget", {}, "invalid args `kind` for command `text`: unknown menu item kind `Gadget`, expected one of Menu, Submenu, MenuItem, Check, Icon, Predefined"},
        {"append", inner, "Submenu", {{"items", {{inner, "Submenu"}}}}, "menu item `" + std::to_string(inner) + "` holds this menu: a menu cannot be an item of itself"},
        {"append", inner, "Submenu", {{"items", {{outer, "Submenu"}}}}, "menu item `" + std::to_string(outer) + "` holds this menu: a menu cannot be an item of itself"},
        {"append", outer, "Submenu", {{"items", {{menu, "Menu"}}}}, "a Menu cannot be an item of another menu: make it a Submenu"},
        {"append", outer, "Submenu", {{"items", {{check, "Check"}, {item, "Check"}}}}, "menu item `" + rid + "` is a MenuItem, not a Check"},
        {"append", outer, "Submenu", {{"items", {{item}}}}, "invalid args `items` for command `append`: invalid type: sequence, expected a menu item as [rid, kind] at index 0"},
        {"insert", outer, "Submenu", {{"items", {{item, "MenuItem"}}}, {"position", 2}}, "position 2 is past the end of the menu (1 items)"},
        {"remove", outer, "Submenu", {{"item", {item, "MenuItem"}}}, "menu item `" + rid + "` is not an item of this menu"},
        {"set_accelerator", item, "MenuItem", {{"accelerator", "Ctrl+Hyper+S"}}, "invalid accelerator `Ctrl+Hyper+S`: unknown modifier `Hyper`"},
        {"set_as_window_menu", menu, "Menu", {{"window", "nowhere"}}, "window not found"},
        {"set_as_help_menu_for_nsapp", menu, "Menu", {}, "`set_as_help_menu_for_nsapp` does not apply to a Menu"},
        {"popup", menu, "Menu", {{"at", {{"kind", "Logical"}, {"x", 1e300}, {"y", 0}}}}, "invalid args `at` for command `popup`: invalid value: `1e+300`, expected a coordinate from -1048576 to 1048576"},
    };
    for (const Case& c : cases) EXPECT_EQ(on(c.command, c.rid, c.kind, c.more).failure(), c.failure) << c.command;
    // Still one item, inner. Had the mixed append kept its valid first item, there would be two.
    EXPECT_EQ(on("items", outer, "Submenu").value().size(), 1u);

    // Ids say nothing across pages.
    EXPECT_EQ(on("text", item, "MenuItem", {}, "charts_1").failure(), "resource `" + rid + "` not found");
    EXPECT_EQ(call(menus, "new", {{"kind", "Predefined"}, {"options", {{"item", "Teleport"}}}}).failure(),
              "invalid args `options` for command `new`: field `item`: unknown predefined item \"Teleport\"");
    // The message names the path from the outside in, `items` then `text`, and puts the index in
    // the list at the end.
    EXPECT_EQ(call(menus, "new", {{"kind", "Submenu"}, {"options", {{"items", {{{"text", 5}}}}}}}).failure(),
              "invalid args `options` for command `new`: field `items`: field `text`: invalid type: integer `5`, expected a string at index 0");
}

TEST_F(MenuServiceTest, MenusTooDeepOrTooLargeToShowAreRefusedWhereTheyWouldShow) {
    // 10,000 submenus, each inside the next: made one by one, never shown, and let go without recursing.
    uint64_t chain = make("Submenu", {{"text", "0"}});
    // Each round wraps the previous submenu in a new one, so `chain` ends as the outermost and the
    // one named "0" lies at the bottom.
    for (int depth = 1; depth < 10000; ++depth)
        chain = make("Submenu", {{"text", std::to_string(depth)}, {"items", {{chain, "Submenu"}}}});
    const uint64_t deep = make("Menu", {{"items", {{chain, "Submenu"}}}});
    // Making the menu succeeded; the depth is checked when it is to be shown, by this command and
    // by a popup alike.
    EXPECT_EQ(on("set_as_window_menu", deep, "Menu").failure(), "a menu nested deeper than 16 submenus cannot be shown");
    EXPECT_EQ(on("popup", deep, "Menu").failure(), "a menu nested deeper than 16 submenus cannot be shown");
    call(resources, "close", {{"rid", deep}});
    // The refused command left no partial menu on the window.
    EXPECT_EQ(window_menu(), "<none>");

    // One submenu of 100 items appended 99 times: 9,999 entries shown, and none more.
    Json hundred = Json::array();
    for (int i = 0; i < 100; ++i) hundred.push_back(Json{{"text", std::to_string(i)}});
    const uint64_t shared = make("Submenu", {{"text", "Shared"}, {"items", hundred}});
    Json copies = Json::array();
    // The same node at 99 places. The limit counts entries as shown, so each place counts in full:
    // 99 × (1 + 100) = 9,999.
    for (int i = 0; i < 99; ++i) copies.push_back({shared, "Submenu"});
    const uint64_t big = make("Menu", {{"items", copies}});
    ASSERT_EQ(on("set_as_window_menu", big, "Menu").value(), nullptr);
    const uint64_t one_more = make("MenuItem", {{"text", "one more"}});
    // One item more in the shared submenu appears 99 times: 99 × (1 + 101) = 10,098, past the
    // 10,000 allowed. The append names the submenu, but is checked against the window's menu that
    // shows it.
    EXPECT_EQ(on("append", shared, "Submenu", {{"items", {{one_more, "MenuItem"}}}}).failure(),
              "a menu of more than 10000 entries cannot be shown");
    EXPECT_EQ(on("items", shared, "Submenu").value().size(), 100u);  // the append was undone
    EXPECT_EQ(host.fake.window_menus.at("main").menu.entries.size(), 99u);
}

// One page sets both the application menu and another window's menu, then its document is
// replaced; both must go back although charts_1 itself loaded nothing new.
TEST_F(MenuServiceTest, WhatAPageSetGoesWithItsDocument) {
    ApplicationMenu& application = host.shared<ApplicationMenu>();
    auto standard_handle = host.fake.set_application_menu({{{.text = "Kavro", .submenu = {{.action = platform::StandardAction::quit, .text = "Quit"}}}}});
    ASSERT_TRUE(standard_handle);
    // Gives the standard menu's handle and contents to the application menu. The return to "Kavro"
    // at the end depends on this having happened before a page sets its own.
    application.adopt(std::move(*standard_handle), *host.fake.application_menu);

    const uint64_t item = make("MenuItem", {{"id", "run"}, {"text", "Run"}}, 21);
    const uint64_t tools = make("Submenu", {{"text", "Tools"}, {"items", {{item, "MenuItem"}}}});
    const uint64_t menu = make("Menu", {{"items", {{tools, "Submenu"}}}});
    ASSERT_EQ(on("set_as_app_menu", menu, "Menu").value(), nullptr);
    ASSERT_EQ(on("set_as_window_menu", menu, "Menu", {{"window", "charts_1"}}).value(), nullptr);
    EXPECT_EQ(host.fake.application_menu->entries[0].text, "Tools");
    // The choice comes in through the application menu's callback, not a window's, and must reach
    // the same handler 21.
    host.fake.application_menu_items(entry_id(host.fake.application_menu->entries, "Run"));
    EXPECT_EQ(sent_to(21), std::vector<std::string>{"\"run\""});

    // A page's menu as a whole made again from the standard one.
    Json standard = call(menus, "create_default", Json::object()).value();
    Json standard_items = on("items", standard[0].get<uint64_t>(), "Menu").value();
    ASSERT_EQ(standard_items.size(), 1u);
    EXPECT_EQ(standard_items[0][2], "Submenu");

    // The main page's next document: the window it set gets the application menu back, which is
    // the standard one again, and everything the page made has gone.
    menus.on_document_committed("main", 5);
    resources.on_document_committed("main", 5);
    // No menu of its own is left on charts_1. The commit named main, so what counts is the page
    // that set the menu, not the window it was set on.
    EXPECT_EQ(window_menu("charts_1"), "<none>");
    EXPECT_EQ(host.fake.application_menu->entries[0].text, "Kavro");
    // The count covers the whole host, so it also includes the rids that `create_default` and
    // `items` handed out above.
    EXPECT_EQ(host.shared<ResourceTable>().size(), 0u);
}

TEST_F(MenuServiceTest, APopupShowsWhereAskedAndItsChoiceReachesThePage) {
    const uint64_t copy = make("MenuItem", {{"id", "copy-lap"}, {"text", "Copy lap"}}, 31);
    const uint64_t menu = make("Menu", {{"items", {{copy, "MenuItem"}, {{"item", "SelectAll"}}}}});
    // The popup opens over charts_1 while the page asking is main's: the window says where it
    // shows, not who hears of the choice.
    EXPECT_EQ(on("popup", menu, "Menu", {{"at", {{"kind", "Physical"}, {"x", 40}, {"y", 60.5}}}, {"window", "charts_1"}}).value(), nullptr);
    ASSERT_EQ(host.fake.popups.size(), 1u);
    const auto& popup = host.fake.popups[0];
    EXPECT_EQ(popup.window, "charts_1");
    // `at` is optional, so it is asserted before it is read below.
    ASSERT_TRUE(popup.at);
    EXPECT_TRUE(popup.at->physical);
    // The fraction is kept: a physical position is not rounded to whole pixels on its way to the
    // host.
    EXPECT_EQ(popup.at->y, 60.5);
    EXPECT_EQ(shown(popup.menu.entries), "Copy lap\nSelect All\n");
    EXPECT_EQ(popup.menu.entries[1].action, platform::StandardAction::select_all);
    // The page may let go of the menu while it shows; a choice still arrives.
    call(resources, "close", {{"rid", menu}});
    popup.on_item(popup.menu.entries[0].id);
    EXPECT_EQ(sent_to(31), std::vector<std::string>{"\"copy-lap\""});
}

// Two bounds are at work: how many places one menu has, and how many items one page has made.
TEST_F(MenuServiceTest, APageHasABoundedNumberOfMenuItems) {
    const uint64_t hundred = make("MenuItem", {{"text", "x"}});
    Json items = Json::array();
    // One item put in again and again, so the menu fills up while the page has made hardly
    // anything. The bound per menu therefore counts places, not distinct items.
    for (size_t i = 0; i < kItemsPerMenu; ++i) items.push_back({hundred, "MenuItem"});
    const uint64_t full = make("Menu", {{"items", items}});
    EXPECT_EQ(on("append", full, "Menu", {{"items", {{hundred, "MenuItem"}}}}).failure(), "a menu holds at most 10000 items");

    // Closing what the page holds does not lift the bound while menus still hold the items.
    Json many = Json::array();
    for (size_t i = 0; i < kItemsPerMenu; ++i) many.push_back(Json{{"text", "y"}});
    // Six menus of 10,000 inline items make 60,000, still under 65,536; a seventh would bring them
    // to 70,000. Inline items count even though the page was never given rids for them.
    for (int menu = 0; menu < 6; ++menu) make("Menu", {{"items", many}});
    EXPECT_EQ(call(menus, "new", {{"kind", "Menu"}, {"options", {{"items", many}}}}).failure(),
              "too many menu items: a page may have at most 65536 at once");
    EXPECT_EQ(on("text", hundred, "MenuItem", {}, "charts_1").failure(), "resource `" + std::to_string(hundred) + "` not found");
    // The bound is kept per page: main has used up its share, and charts_1 can still make an item.
    EXPECT_TRUE(call(menus, "new", {{"kind", "MenuItem"}, {"options", Json::object()}}, "charts_1").value().is_array());
}

TEST(Accelerators, ReadModifiersAndOneKey) {
    struct Case {
        const char* text;
        Result<platform::Accelerator> expected;
    };
    // Builds an expected success; the flags go in the order Ctrl, Shift, Alt, Super.
    auto keys = [](bool ctrl, bool shift, bool alt, bool super, std::string key) -> Result<platform::Accelerator> {
        return platform::Accelerator{ctrl, shift, alt, super, std::move(key)};
    };
    // Names are read in either case and brought to one spelling: "f4" to "F4", "Esc" to "Escape",
    // "ArrowUp" to "Up". A "+" in last place after a separator is the key itself, so "Ctrl++" is
    // Ctrl with "+", while "Ctrl+" has no key. Whatever stands before the last separator is read
    // as a modifier, which is why "Ctrl+A+B" complains about `A` and not about `B`.
    const Case cases[] = {
        {"CmdOrCtrl+Shift+S", keys(true, true, false, false, "S")},
        {"alt+f4", keys(false, false, true, false, "F4")},
        {"Super+Esc", keys(false, false, false, true, "Escape")},
        {"Ctrl++", keys(true, false, false, false, "+")},
        {"Ctrl+Plus", keys(true, false, false, false, "Plus")},
        {"Option+ArrowUp", keys(false, false, true, false, "Up")},
        {"q", keys(false, false, false, false, "Q")},
        {"+", keys(false, false, false, false, "+")},
        {"", fail("invalid accelerator ``: it is empty")},
        {"Ctrl+", fail("invalid accelerator `Ctrl+`: no key after the modifiers")},
        {"Ctrl+Ctrl+A", fail("invalid accelerator `Ctrl+Ctrl+A`: a modifier given twice")},
        {"Ctrl+F25", fail("invalid accelerator `Ctrl+F25`: unknown key `F25`")},
        {"Ctrl+A+B", fail("invalid accelerator `Ctrl+A+B`: unknown modifier `A`")},
        {"+A", fail("invalid accelerator `+A`: a \"+\" with nothing before it")},
        {"Ctrl+é", fail("invalid accelerator `Ctrl+é`: unknown key `é`")},
    };
    // Compares whole results, so a success where a failure is expected, or a different message,
    // fails the case.
    for (const Case& c : cases) EXPECT_EQ(parse_accelerator(c.text), c.expected) << c.text;
    EXPECT_EQ(parse_accelerator(std::string(100, 'A')).error(),
              "invalid accelerator `" + std::string(64, 'A') + "…`: it is longer than 64 bytes");
    // A long text is quoted up to the last whole character within 64 bytes.
    EXPECT_EQ(parse_accelerator(std::string(63, 'A') + "é+B").error(),
              "invalid accelerator `" + std::string(63, 'A') + "…`: it is longer than 64 bytes");
}

}  // namespace
}  // namespace kavro::services::menu
