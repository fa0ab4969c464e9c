/*
 * Turns a node graph into the desktop's menu entries and searches it. The conversion is a mutual
 * recursion of shown_entry and shown_items, bounded by nesting depth and by one entry count for
 * the whole menu, because a shared item yields an entry in each place that holds it. The searches
 * go through walk instead, which is iterative and looks at a shared node once. The two name tables
 * serve lookups in both directions.
 */
#include "services/builtin/menu/menu_node.h"

#include <unordered_set>

#include "services/dialog/readable.h"

namespace kavro::services::menu {
namespace {

struct KindName {
    MenuKind kind;
    std::string_view name;
};
constexpr KindName kKindNames[] = {
    {MenuKind::menu, "Menu"}, {MenuKind::submenu, "Submenu"},   {MenuKind::item, "MenuItem"},
    {MenuKind::check, "Check"}, {MenuKind::icon, "Icon"}, {MenuKind::predefined, "Predefined"},
};

using platform::StandardAction;
// The row without an action is how shown_entry knows a separator. The last column is the text an
// item gets when the page gives none.
constexpr Predefined kPredefined[] = {
    {"Separator", std::nullopt, ""},
    {"Copy", StandardAction::copy, "Copy"},
    {"Cut", StandardAction::cut, "Cut"},
    {"Paste", StandardAction::paste, "Paste"},
    {"SelectAll", StandardAction::select_all, "Select All"},
    {"Undo", StandardAction::undo, "Undo"},
    {"Redo", StandardAction::redo, "Redo"},
    {"Minimize", StandardAction::minimize, "Minimize"},
    {"Maximize", StandardAction::maximize, "Maximize"},
    {"Fullscreen", StandardAction::toggle_fullscreen, "Toggle Full Screen"},
    {"Hide", StandardAction::hide, "Hide"},
    {"HideOthers", StandardAction::hide_others, "Hide Others"},
    {"ShowAll", StandardAction::show_all, "Show All"},
    {"CloseWindow", StandardAction::close_window, "Close Window"},
    {"Quit", StandardAction::quit, "Quit"},
    {"Services", StandardAction::services, "Services"},
    {"BringAllToFront", StandardAction::bring_all_to_front, "Bring All to Front"},
    {"About", StandardAction::about, "About"},
};

struct Limits {
    // Passed by reference through the whole recursion, so it counts entries at all depths
    // together.
    size_t entries = 0;
};

Result<std::vector<platform::MenuEntry>> shown_items(const MenuNode& container, size_t depth, Limits& limits);

Result<platform::MenuEntry> shown_entry(const MenuNode& node, size_t depth, Limits& limits) {
    // Counted before anything is built, with separators and submenus included: entry 10000 passes,
    // entry 10001 fails the whole menu.
    if (++limits.entries > kShownEntries)
        return fail("a menu of more than " + std::to_string(kShownEntries) + " entries cannot be shown");
    platform::MenuEntry entry;
    if (node.predefined) {
        // A separator carries nothing else, so its text and state are skipped.
        if (!node.predefined->action) return platform::MenuEntry{.separator = true};
        entry.action = node.predefined->action;
    } else {
        // The serial, not the page's id: a page may give several nodes the same id, and a choice
        // must lead back to one node.
        entry.id = node.entry_id();
    }
    entry.text = shown_text(node.text);
    entry.enabled = node.enabled;
    if (node.type == MenuKind::check) entry.checked = node.checked;
    entry.accelerator = node.accelerator;
    entry.icon = node.icon;
    if (node.type == MenuKind::submenu) {
        // The root's own items are at depth 0, so sixteen submenus inside one another sit at
        // depths 0 to 15 and pass, and a seventeenth at depth 16 fails.
        if (depth >= kShownDepth)
            return fail("a menu nested deeper than " + std::to_string(kShownDepth) + " submenus cannot be shown");
        entry.submenu_kind = true;
        auto items = shown_items(node, depth + 1, limits);
        if (!items) return fail(std::move(items.error()));
        entry.submenu = std::move(*items);
    }
    return entry;
}

Result<std::vector<platform::MenuEntry>> shown_items(const MenuNode& container, size_t depth, Limits& limits) {
    std::vector<platform::MenuEntry> entries;
    entries.reserve(container.items.size());
    for (const auto& item : container.items) {
        auto entry = shown_entry(*item, depth, limits);
        if (!entry) return fail(std::move(entry.error()));
        entries.push_back(std::move(*entry));
    }
    return entries;
}

// Visits every node of `root`'s tree once, `root` first, until `visit`
// returns true; returns the node it stopped at.
template <class Visit>
const MenuNode* walk(const MenuNode& root, Visit visit) {
    // A node is marked when it is pushed, not when it is popped, so it never waits twice and a
    // cycle would still end. For a root holding A and B, with C in A, the order is root, A, C, B.
    std::unordered_set<const MenuNode*> seen{&root};
    std::vector<const MenuNode*> pending{&root};
    while (!pending.empty()) {
        const MenuNode* node = pending.back();
        pending.pop_back();
        if (visit(*node)) return node;
        // Reversed, so that the first item is looked at first.
        for (auto it = node->items.rbegin(); it != node->items.rend(); ++it)
            if (seen.insert(it->get()).second) pending.push_back(it->get());
    }
    return nullptr;
}

}  // namespace

std::string_view kind_name(MenuKind kind) {
    for (const auto& row : kKindNames)
        if (row.kind == kind) return row.name;
    return {};
}

std::optional<MenuKind> kind_from_name(std::string_view name) {
    for (const auto& row : kKindNames)
        if (row.name == name) return row.kind;
    return std::nullopt;
}

const Predefined* find_predefined(std::string_view name) {
    // The returned row lies in a constant table, so nodes can keep the pointer for as long as they
    // like.
    for (const auto& row : kPredefined)
        if (row.name == name) return &row;
    return nullptr;
}

const Predefined* predefined_of(platform::StandardAction action) {
    // The separator's empty action equals no given action, so this never returns that row.
    for (const auto& row : kPredefined)
        if (row.action == action) return &row;
    return nullptr;
}

MenuNode::MenuNode(MenuKind type, std::string id, uint64_t serial, std::shared_ptr<size_t> live)
    : type(type), id(std::move(id)), serial(serial), live_(std::move(live)) {
    if (live_) ++*live_;
}

MenuNode::~MenuNode() {
    // A chain of submenus thousands deep would otherwise end in as many
    // nested destructor calls. Items that nobody else holds are emptied
    // here, one at a time, before they go.
    std::vector<std::shared_ptr<MenuNode>> ending = std::move(items);
    while (!ending.empty()) {
        std::shared_ptr<MenuNode> node = std::move(ending.back());
        ending.pop_back();
        // A count of 1 means this local pointer is the last owner, so the node ends with this
        // round and its items are taken over first. Shared nodes keep theirs. Moving leaves null
        // pointers in the node's list, whose count is 0, so its own destructor passes over them.
        if (node.use_count() == 1)
            for (auto& item : node->items) ending.push_back(std::move(item));
    }
    if (live_) --*live_;
}

bool holds(const MenuNode& node, const MenuNode& target) {
    return walk(node, [&](const MenuNode& visited) { return &visited == &target; }) != nullptr;
}

std::shared_ptr<MenuNode> find_entry(const std::shared_ptr<MenuNode>& root, std::string_view entry_id) {
    if (!root) return nullptr;
    // The root is tested apart, since the walk below compares only the items of each visited node:
    // it needs their shared pointers, not plain references.
    if (root->entry_id() == entry_id) return root;
    std::shared_ptr<MenuNode> found;
    walk(*root, [&](const MenuNode& node) {
        for (const auto& item : node.items)
            if (item->entry_id() == entry_id) found = item;
        return found != nullptr;
    });
    return found;
}

std::shared_ptr<MenuNode> find_by_id(const MenuNode& root, std::string_view id) {
    std::shared_ptr<MenuNode> found;
    // The root itself is not a candidate. A node's direct items are compared before anything
    // inside them: with A holding an `x`, followed by a sibling B whose id is `x`, B is found.
    walk(root, [&](const MenuNode& node) {
        for (const auto& item : node.items)
            if (item->id == id) {
                found = item;
                return true;
            }
        return false;
    });
    return found;
}

std::string shown_text(const std::string& text) { return dialog::readable(text, kShownTextChars, 1); }

Result<platform::Menu> shown_menu(const MenuNode& root) {
    // The count starts anew for each menu, and the root itself takes no entry.
    Limits limits;
    auto items = shown_items(root, 0, limits);
    if (!items) return fail(std::move(items.error()));
    return platform::Menu{std::move(*items)};
}

}  // namespace kavro::services::menu
