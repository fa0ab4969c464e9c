// Menus and menu items as pages make them: a tree (a graph, where one item
// is appended to several menus) of nodes, each a resource of the page that
// made it, turned into the desktop's menus where they are shown.
//
// Threads: the event-loop thread only, as the resource table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/channel.h"
#include "platform/menus.h"
#include "services/builtin/resources/resource_table.h"
#include "support/result.h"

namespace kavro::services::menu {

// What a page may make and show. Enough for any menu a person uses; each
// bound keeps a page from making the shell build, send or lay out more
// than that (a menu nested 10,000 deep, a million items, an item appended
// to itself through its submenus).
inline constexpr size_t kMenuItemsPerWebview = 65536;  // nodes alive, whoever holds them
inline constexpr size_t kItemsPerMenu = 10000;         // the items of one menu or submenu
inline constexpr size_t kShownEntries = 10000;         // a shown menu's entries, at every depth
// Submenus within submenus of a shown menu. A desktop panel reads a tray
// menu over D-Bus as nested values, which the bus refuses beyond 64 levels
// (three a submenu).
inline constexpr size_t kShownDepth = 16;
// How much of a text a menu shows (the page keeps its whole text).
inline constexpr size_t kShownTextChars = 200;

// The kinds, by the names pages use.
enum class MenuKind { menu, submenu, item, check, icon, predefined };
std::string_view kind_name(MenuKind kind);  // "Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined"
std::optional<MenuKind> kind_from_name(std::string_view name);

// The predefined items, by the names pages use ("Copy", "Separator",
// "About", …): the standard action (none for a separator) and its text.
struct Predefined {
    std::string_view name;
    std::optional<platform::StandardAction> action;
    std::string_view text;
};
const Predefined* find_predefined(std::string_view name);
const Predefined* predefined_of(platform::StandardAction action);

class MenuNode final : public Resource {
public:
    static constexpr std::string_view kKind = "menu item";
    std::string_view kind() const override { return kKind; }

    // `live` counts the nodes of the page (web view) that makes this one.
    MenuNode(MenuKind type, std::string id, uint64_t serial, std::shared_ptr<size_t> live);
    // Lets go of its items without recursing, however deep they nest.
    ~MenuNode() override;
    MenuNode(const MenuNode&) = delete;
    MenuNode& operator=(const MenuNode&) = delete;

    bool holds_items() const { return type == MenuKind::menu || type == MenuKind::submenu; }
    // The id of the node's entries in the desktop's menus.
    std::string entry_id() const { return std::to_string(serial); }

    const MenuKind type;
    const std::string id;  // the page's
    const uint64_t serial;
    std::string text;
    bool enabled = true;
    bool checked = false;                               // check items
    std::optional<platform::Accelerator> accelerator;
    std::optional<platform::MenuIcon> icon;             // icon items, submenus
    const Predefined* predefined = nullptr;             // predefined items
    std::vector<std::shared_ptr<MenuNode>> items;       // menus, submenus
    // Where the user's choice goes: the page's handler.
    std::optional<bridge::Channel> handler;
    // The id the page holds the node under, once it was handed out (an item
    // of a menu it asked for may never have been).
    ResourceId rid = 0;

private:
    std::shared_ptr<size_t> live_;
};

// Whether `node` is `target` or holds it at any depth. Each node is looked
// at once, however often it is shared.
bool holds(const MenuNode& node, const MenuNode& target);

// The node of `root`'s tree (`root` included) whose entries are `entry_id`.
std::shared_ptr<MenuNode> find_entry(const std::shared_ptr<MenuNode>& root, std::string_view entry_id);

// The first node below `root` with the page's id `id`, depth first.
std::shared_ptr<MenuNode> find_by_id(const MenuNode& root, std::string_view id);

// What a node's text looks like in a menu.
std::string shown_text(const std::string& text);

// The items of `root` (a menu or submenu) as the desktop shows them. Fails
// with "a menu nested deeper than 16 submenus cannot be shown" or "a menu
// of more than 10000 entries cannot be shown".
Result<platform::Menu> shown_menu(const MenuNode& root);

}  // namespace kavro::services::menu
