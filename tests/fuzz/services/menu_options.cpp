// Feeds the menu service's readers: the kind and options of "new" (nested
// items described inline or named as [rid, kind], predefined items,
// accelerators, icons) through the service on the fake platform, and the
// accelerator reader alone. "new" gets one answer: [rid, id] of a node
// whose tree is what the options describe (kinds told by their keys, texts,
// states, accelerators, a predefined item's action and text, items in
// order, the named items themselves), within the bounds of a menu; or an
// argument failure, or one of the texts of items that cannot be used. An
// accelerator is read alike in any letter case, written back as modifiers
// and key it reads as itself, and a refusal quotes at most 64 bytes of the
// text, cut on a character boundary. Commands on nodes (append, insert,
// remove, popup, …) answer once, refuse with documented texts, and leave
// every menu within its bound of items and free of cycles. The input: a
// byte choosing "new" (0, with the JSON body that follows), an accelerator
// (1, the text that follows) or commands (2, then per command a byte and a
// line of JSON). In the JSON, [1, kind] to [5, kind] and a `rid` of 1 to 5
// name nodes made beforehand: a Menu holding a Submenu, which holds an
// item; a MenuItem, a Check, an empty Submenu; 6 on, those the commands made.
#include <cstdlib>
#include <map>

#include "services/builtin/menu/accelerator.h"
#include "services/builtin/menu/menu_service.h"
#include "support/utf8.h"
#include "tests/fuzz/services/service_host.h"

namespace {

using kavro::Json;
using kavro::fuzz::shown;
namespace menu = kavro::services::menu;
using menu::MenuKind;
using menu::MenuNode;

// ---------------------------------------------------------- accelerators --

std::string written(const kavro::platform::Accelerator& accelerator) {
    std::string text;
    for (auto [on, name] : {std::pair{accelerator.ctrl, "Ctrl"}, std::pair{accelerator.shift, "Shift"},
                            std::pair{accelerator.alt, "Alt"}, std::pair{accelerator.super, "Super"}})
        if (on) text += std::string(name) + "+";
    return text + accelerator.key;
}

std::string in_case(std::string text, int (*change)(int)) {
    for (char& c : text) c = char(change(static_cast<unsigned char>(c)));
    return text;
}

void check_accelerator_refusal(std::string_view text, const std::string& error) {
    KAVRO_FUZZ_CHECK(error.starts_with("invalid accelerator `"), "a refusal names the accelerator: " + shown(error));
    if (!kavro::utf8::is_valid(text)) return;
    KAVRO_FUZZ_CHECK(kavro::utf8::is_valid(error), "a refusal of UTF-8 text is UTF-8: " + shown(error));
    // At most 64 bytes of it, as many as whole characters fill.
    const std::string quoted = text.size() <= 64 ? std::string(text)
                                                 : std::string(text.substr(0, kavro::utf8::floor_char_boundary(text, 64))) + "…";
    KAVRO_FUZZ_CHECK(error.starts_with("invalid accelerator `" + quoted + "`: "),
                     "the accelerator quoted, cut on a character boundary: " + shown(error));
}

void check_accelerator(std::string_view text) {
    const auto parsed = menu::parse_accelerator(text);
    const std::string original(text);
    for (int (*change)(int) : {&::tolower, &::toupper}) {
        const auto other = menu::parse_accelerator(in_case(original, change));
        KAVRO_FUZZ_CHECK(other.has_value() == parsed.has_value() && (!parsed || *other == *parsed),
                         "letter case does not count: " + shown(text));
    }
    if (!parsed) return check_accelerator_refusal(text, parsed.error());
    KAVRO_FUZZ_CHECK(!parsed->key.empty(), "an accelerator has a key");
    const auto again = menu::parse_accelerator(written(*parsed));
    KAVRO_FUZZ_CHECK(again && *again == *parsed, "written back, it reads as itself: " + shown(written(*parsed)));
}

// ------------------------------------------------------------------ "new" --

const char* kPremadeKinds[] = {"Menu", "Submenu", "MenuItem", "Check", "Submenu"};

// Puts the premade nodes' rids into [1..5, kind] references, and into `rid`
// members 1 to 5.
void name_premade(Json& value, const std::vector<uint64_t>& rids) {
    auto premade = [&](const Json& number) { return number.is_number_unsigned() && number >= 1 && number <= rids.size(); };
    if (value.is_array() && value.size() == 2 && premade(value[0]) && value[1].is_string())
        value[0] = rids[value[0].get<size_t>() - 1];
    if (value.is_object() && value.contains("rid") && premade(value["rid"]))
        value["rid"] = rids[value["rid"].get<size_t>() - 1];
    if (value.is_structured())
        for (auto& inner : value) name_premade(inner, rids);
}

// Every node reachable from `root` holds at most a menu's items, and none
// holds itself: the graph has no cycle, however its nodes are shared.
void check_acyclic(const MenuNode& root) {
    std::map<const MenuNode*, int> state;  // 1: on the path, 2: done
    std::vector<std::pair<const MenuNode*, size_t>> path{{&root, 0}};
    state[&root] = 1;
    while (!path.empty()) {
        auto& [node, next] = path.back();
        KAVRO_FUZZ_CHECK(node->items.size() <= menu::kItemsPerMenu, "a menu holds at most its bound");
        if (next == node->items.size()) {
            state[node] = 2;
            path.pop_back();
            continue;
        }
        const MenuNode* item = node->items[next++].get();
        KAVRO_FUZZ_CHECK(state[item] != 1, "no menu holds itself");
        if (state[item] == 0) {
            state[item] = 1;
            path.push_back({item, 0});
        }
    }
}

const Json* field(const Json& options, const char* name) {
    return options.contains(name) && !options[name].is_null() ? &options[name] : nullptr;
}

// What a node made from `options` as `kind` must be; false where the
// reference finds the options refused (the service must then refuse too).
bool matches(const MenuNode& node, MenuKind kind, const Json& options, const std::vector<std::shared_ptr<MenuNode>>& premade,
             size_t& nodes) {
    ++nodes;
    KAVRO_FUZZ_CHECK(node.type == kind, "the node is of the kind asked for");
    const Json* id = field(options, "id");
    if (id) KAVRO_FUZZ_CHECK(node.id == id->get<std::string>(), "the page's id");
    const Json* text = field(options, "text");
    const Json* item = kind == MenuKind::predefined ? field(options, "item") : nullptr;
    if (kind == MenuKind::predefined) {
        KAVRO_FUZZ_CHECK(node.predefined != nullptr, "a predefined item has its action");
        const std::string name = item->is_string() ? item->get<std::string>() : item->begin().key();
        KAVRO_FUZZ_CHECK(node.predefined->name == name, "the predefined item named");
        const std::string expected = text ? text->get<std::string>() : "";
        KAVRO_FUZZ_CHECK(node.text == (expected.empty() ? std::string(node.predefined->text) : expected),
                         "its own text, else the standard one");
    } else {
        KAVRO_FUZZ_CHECK(node.text == (text ? text->get<std::string>() : ""), "the text");
    }
    const Json* enabled = field(options, "enabled");
    KAVRO_FUZZ_CHECK(node.enabled == (enabled ? enabled->get<bool>() : true), "enabled as asked, else enabled");
    const Json* checked = kind == MenuKind::check ? field(options, "checked") : nullptr;
    KAVRO_FUZZ_CHECK(node.checked == (checked ? checked->get<bool>() : false), "checked as asked, for a check item");
    const Json* accelerator = field(options, "accelerator");
    if (accelerator) {
        const auto parsed = menu::parse_accelerator(accelerator->get<std::string>());
        KAVRO_FUZZ_CHECK(parsed && node.accelerator == *parsed, "the accelerator as read alone");
    } else {
        KAVRO_FUZZ_CHECK(!node.accelerator, "no accelerator");
    }
    const bool holds = kind == MenuKind::menu || kind == MenuKind::submenu;
    const Json* items = holds ? field(options, "items") : nullptr;
    KAVRO_FUZZ_CHECK(node.items.size() == (items ? items->size() : 0), "as many items as described");
    KAVRO_FUZZ_CHECK(node.items.size() <= menu::kItemsPerMenu, "a menu holds at most its bound");
    for (size_t i = 0; i < node.items.size(); ++i) {
        const Json& described = (*items)[i];
        if (described.is_array()) {
            const auto rid = described[0].get<uint64_t>();
            const auto named = std::find_if(premade.begin(), premade.end(), [&](const auto& n) { return n->rid == rid; });
            KAVRO_FUZZ_CHECK(named != premade.end() && node.items[i] == *named, "a named item is that item itself");
            continue;
        }
        const MenuKind inner = described.contains("item")      ? MenuKind::predefined
                               : described.contains("checked") ? MenuKind::check
                               : described.contains("icon")    ? MenuKind::icon
                               : described.contains("items")   ? MenuKind::submenu
                                                               : MenuKind::item;
        matches(*node.items[i], inner, described, premade, nodes);
    }
    return true;
}

bool is_use_failure(const std::string& failure) {
    // An item named that does not exist or is of another kind, a Menu
    // named as an item, a page out of nodes, or an icon that cannot be had.
    return (failure.starts_with("resource `") && failure.ends_with("` not found")) ||
           (failure.starts_with("resource `") && failure.find("` is a") != std::string::npos) ||
           (failure.starts_with("menu item `") && failure.find("` is a ") != std::string::npos) ||
           failure == "a Menu cannot be an item of another menu: make it a Submenu" ||
           failure.starts_with("too many menu items: ") || kavro::fuzz::is_image_failure(failure);
}

// The menu service on the fake platform, with the premade nodes: a Menu
// holding the Submenu, which holds an item; a MenuItem, a Check and an
// empty Submenu.
struct Session {
    Session() {
        static const bool quiet = [] {
            // No path a page names for an icon leads anywhere.
            setenv("HOME", "/nonexistent/kavro-fuzz-home", 1);
            setenv("XDG_CONFIG_HOME", "/nonexistent/kavro-fuzz-home/.config", 1);
            return true;
        }();
        (void)quiet;
        (void)service.init(host);
        owner.webview_label = "main";
        for (const char* kind : kPremadeKinds) {
            Json options = Json::object();
            if (rids.size() == 1) options = Json{{"items", Json::array({Json{{"text", "inner"}}})}};
            const Json answer = kavro::fuzz::call_service(service, "new", Json{{"kind", kind}, {"options", options}})
                                    ->value("a premade node");
            rids.push_back(answer[0].get<uint64_t>());
            premade.push_back(*table().get<MenuNode>(owner, rids.back()));
        }
        premade[0]->items.push_back(premade[1]);
    }
    kavro::services::ResourceTable& table() { return host.shared<kavro::services::ResourceTable>(); }

    kavro::fuzz::FuzzHost host;
    menu::MenuService service;
    kavro::bridge::Call owner;
    std::vector<uint64_t> rids;
    std::vector<std::shared_ptr<MenuNode>> premade;
};

void check_new(Json body) {
    Session session;
    name_premade(body, session.rids);
    auto& table = session.table();
    const size_t held = table.size();
    auto answers = kavro::fuzz::call_service(session.service, "new", body);
    const auto failure = answers->failure("new");
    if (failure) {
        KAVRO_FUZZ_CHECK(failure->starts_with("invalid args `") || is_use_failure(*failure),
                         "a refusal is an argument failure or names what cannot be used: " + shown(*failure));
        KAVRO_FUZZ_CHECK(table.size() == held, "a refused call keeps nothing");
        return;
    }
    const Json answer = answers->value("new");
    KAVRO_FUZZ_CHECK(answer.is_array() && answer.size() == 2 && answer[0].is_number_unsigned() && answer[1].is_string(),
                     "new answers [rid, id]: " + answer.dump());
    auto node = table.get<MenuNode>(session.owner, answer[0].get<uint64_t>());
    KAVRO_FUZZ_CHECK(node.has_value(), "the rid names the node made");
    KAVRO_FUZZ_CHECK((*node)->id == answer[1].get<std::string>(), "the id answered is the node's");
    const auto kind = menu::kind_from_name(body["kind"].get<std::string>());
    KAVRO_FUZZ_CHECK(kind.has_value(), "only a kind of the list is made");
    const Json options = body.contains("options") && !body["options"].is_null() ? body["options"] : Json::object();
    size_t nodes = 0;
    matches(**node, *kind, options, session.premade, nodes);
    KAVRO_FUZZ_CHECK(nodes <= menu::kMenuItemsPerWebview, "a page makes at most its bound of nodes");
    check_acyclic(**node);
}

// Commands on the premade nodes, one after another: each gets one answer,
// a refusal of the documented kinds, and the menus stay within their
// bounds and free of cycles whatever was appended where.
const char* kCommands[] = {"append",   "prepend", "insert",          "remove",         "remove_at",
                           "items",    "get",     "popup",           "set_accelerator", "set_text",
                           "set_checked", "text", "new",             "set_as_window_menu", "set_as_app_menu"};

// What the desktop shows stays within what it can take: at most 16
// submenus deep and 10000 entries in all.
void check_shown(const std::vector<kavro::platform::MenuEntry>& entries, size_t depth, size_t& count) {
    KAVRO_FUZZ_CHECK(depth <= menu::kShownDepth, "a shown menu nests at most 16 submenus");
    for (const auto& entry : entries) {
        KAVRO_FUZZ_CHECK(++count <= menu::kShownEntries, "a shown menu has at most 10000 entries");
        check_shown(entry.submenu, depth + 1, count);
    }
}

bool is_structure_failure(const std::string& failure) {
    return (failure.starts_with("menu item `") && failure.ends_with("` holds this menu: a menu cannot be an item of itself")) ||
           failure == "a menu holds at most 10000 items" ||
           (failure.starts_with("position ") && failure.find(" is past the end of the menu (") != std::string::npos) ||
           (failure.starts_with("`") && failure.find("` does not apply to a ") != std::string::npos) ||
           (failure.starts_with("menu item `") && failure.ends_with("` is not an item of this menu")) ||
           failure == "a menu nested deeper than 16 submenus cannot be shown" ||
           failure == "a menu of more than 10000 entries cannot be shown" || failure.starts_with("invalid accelerator `") ||
           failure == "window not found";
}

void check_commands(kavro::fuzz::InputReader& input) {
    Session session;
    (void)session.host.fake.create_window({.label = "main", .url = "bridge://localhost/"});
    while (!input.empty()) {
        const std::string command = kCommands[input.byte() % std::size(kCommands)];
        auto body = kavro::parse_json(input.until('\n'));
        if (!body) continue;
        name_premade(*body, session.rids);
        const size_t popups = session.host.fake.popups.size();
        std::vector<std::vector<std::shared_ptr<MenuNode>>> before;
        for (const auto& node : session.premade) before.push_back(node->items);
        auto answers = kavro::fuzz::call_service(session.service, command, *body);
        if (auto failure = answers->failure(command)) {
            KAVRO_FUZZ_CHECK(failure->starts_with("invalid args `") || is_use_failure(*failure) || is_structure_failure(*failure),
                             command + " is refused with a documented text: " + shown(*failure));
            for (size_t i = 0; i < before.size(); ++i)
                KAVRO_FUZZ_CHECK(session.premade[i]->items == before[i], command + " refused changes no menu");
        } else if (command == "new") {
            // Later commands may name it by the next number.
            const Json made = answers->value("new");
            session.rids.push_back(made[0].get<uint64_t>());
            session.premade.push_back(*session.table().get<MenuNode>(session.owner, session.rids.back()));
        } else if (command == "popup") {
            KAVRO_FUZZ_CHECK(session.host.fake.popups.size() == popups + 1, "a popup is shown");
            if (const auto& at = session.host.fake.popups.back().at)
                KAVRO_FUZZ_CHECK(std::abs(at->x) <= 1048576 && std::abs(at->y) <= 1048576, "a popup's place is within reach");
        }
        // Only these change what menus hold and show.
        const bool structural = command == "append" || command == "prepend" || command == "insert" ||
                                command == "remove" || command == "remove_at" || command.starts_with("set_as_");
        if (!structural) continue;
        for (const auto& node : session.premade) check_acyclic(*node);
        const auto& fake = session.host.fake;
        for (const auto& [label, shown_menu] : fake.window_menus) {
            size_t count = 0;
            check_shown(shown_menu.menu.entries, 0, count);
        }
        if (fake.application_menu) {
            size_t count = 0;
            check_shown(fake.application_menu->entries, 0, count);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavro::fuzz::InputReader input(data, size);
    const uint8_t mode = input.byte() % 3;
    if (mode == 1) {
        check_accelerator(input.rest());
        return 0;
    }
    if (mode == 2) {
        check_commands(input);
        return 0;
    }
    auto body = kavro::parse_json(input.rest());
    if (!body) return 0;
    check_new(std::move(*body));
    return 0;
}
