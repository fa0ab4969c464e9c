// Arguments of the menu and tray commands that name menus and their items.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/call.h"
#include "platform/menus.h"
#include "services/builtin/menu/menu_node.h"
#include "services/builtin/resources/resource_table.h"
#include "support/result.h"

namespace kavro::services::menu {

// An item as the page API sends it: [rid, kind].
struct ItemRef {
    ResourceId rid = 0;
    MenuKind kind = MenuKind::item;
};

// The detail of an argument failure, for a value that should be [rid, kind].
Result<ItemRef> decode_item_ref(const Json& value);

// The calling document's node `rid`; with `kind`, only of that kind ("menu
// item `<rid>` is a Check, not a Menu"), and the table's failures.
Result<std::shared_ptr<MenuNode>> find_node(const ResourceTable& table, const bridge::Call& call, ResourceId rid,
                                            std::optional<MenuKind> kind);

namespace args {

struct Item {  // [rid, kind]
    using Value = ItemRef;
    std::string key;
    Result<Value> read(const bridge::Call& call) const;
};
struct OptionalItem {  // [rid, kind] or null
    using Value = std::optional<ItemRef>;
    std::string key;
    Result<Value> read(const bridge::Call& call) const;
};
struct Items {  // [[rid, kind], ...]
    using Value = std::vector<ItemRef>;
    std::string key;
    Result<Value> read(const bridge::Call& call) const;
};
// The kind the page says a node is: "Menu", "Check", …; absent or null
// when it does not say.
struct OptionalKind {
    using Value = std::optional<MenuKind>;
    std::string key = "kind";
    Result<Value> read(const bridge::Call& call) const;
};
// { kind: "Logical" | "Physical", x, y } (or { x, y }, logical), or null.
struct OptionalPosition {
    using Value = std::optional<platform::MenuPosition>;
    std::string key;
    Result<Value> read(const bridge::Call& call) const;
};

}  // namespace args

}  // namespace kavro::services::menu
