/*
 * Turns the JSON arguments of menu commands into typed values in two layers. The decode functions
 * look at one JSON value and fail with a bare detail; the read methods fetch that value from the
 * call by key and wrap the detail in an argument failure naming the key and the command. An
 * ItemRef is still only a pair of numbers and names from the page: it becomes a node when
 * find_node looks its rid up for the calling document, so one that decodes well may still name
 * nothing.
 */
#include "services/builtin/menu/menu_args.h"

#include "bridge/args.h"

namespace kavro::services::menu {
namespace {

// Positions a page may name: far beyond any screen, and within what every
// conversion to the desktop's integers holds.
constexpr double kFarthest = 1 << 20;

std::string kinds_expected() { return "one of Menu, Submenu, MenuItem, Check, Icon, Predefined"; }

Result<MenuKind> decode_kind(const Json& value) {
    if (!value.is_string()) return fail(bridge::args::type_mismatch(value, "a string"));
    auto kind = kind_from_name(value.get_ref<const std::string&>());
    if (!kind)
        return fail("unknown menu item kind `" + value.get<std::string>() + "`, expected " + kinds_expected());
    return *kind;
}

}  // namespace

Result<ItemRef> decode_item_ref(const Json& value) {
    // The size is tested before value[0] and value[1] are read, so neither index can miss.
    if (!value.is_array() || value.size() != 2)
        return fail(bridge::args::type_mismatch(value, "a menu item as [rid, kind]"));
    auto rid = bridge::args::decode_whole_number(value[0], kLargestResourceId);
    if (!rid) return fail(std::move(rid.error()));
    auto kind = decode_kind(value[1]);
    if (!kind) return fail(std::move(kind.error()));
    return ItemRef{*rid, *kind};
}

Result<std::shared_ptr<MenuNode>> find_node(const ResourceTable& table, const bridge::Call& call, ResourceId rid,
                                            std::optional<MenuKind> kind) {
    // The table's lookup is tied to the call as well as the rid. A kind given by the page must
    // then match the node's own: for rid 7 held by a Check, asking for a Menu fails, while asking
    // without a kind returns it.
    auto node = table.get<MenuNode>(call, rid);
    if (!node) return fail(std::move(node.error()));
    if (kind && (*node)->type != *kind)
        return fail("menu item `" + std::to_string(rid) + "` is a " + std::string(kind_name((*node)->type)) +
                    ", not a " + std::string(kind_name(*kind)));
    return std::move(*node);
}

namespace args {

Result<ItemRef> Item::read(const bridge::Call& call) const {
    auto value = bridge::args::value(call, key);
    if (!value) return fail(std::move(value.error()));
    auto item = decode_item_ref(*value);
    if (!item) return fail(bridge::args::invalid_args(key, call.command, item.error()));
    return *item;
}

Result<std::optional<ItemRef>> OptionalItem::read(const bridge::Call& call) const {
    auto value = bridge::args::optional_value(call, key);
    if (!value) return fail(std::move(value.error()));
    // Two layers to unwrap: the Result tells whether reading worked, the optional inside it
    // whether the page sent anything. Nothing sent is a success here.
    if (!*value) return std::nullopt;
    auto item = decode_item_ref(**value);
    if (!item) return fail(bridge::args::invalid_args(key, call.command, item.error()));
    return *item;
}

Result<std::vector<ItemRef>> Items::read(const bridge::Call& call) const {
    auto value = bridge::args::value(call, key);
    if (!value) return fail(std::move(value.error()));
    if (!value->is_array())
        return fail(bridge::args::invalid_args(key, call.command,
                                               bridge::args::type_mismatch(*value, "a list of menu items")));
    // Checked before any element is decoded, so an oversized list is refused without walking it.
    // Exactly 10000 items pass.
    if (value->size() > kItemsPerMenu)
        return fail(bridge::args::invalid_args(
            key, call.command, "a menu holds at most " + std::to_string(kItemsPerMenu) + " items"));
    std::vector<ItemRef> items;
    for (size_t i = 0; i < value->size(); ++i) {
        auto item = decode_item_ref((*value)[i]);
        // The first bad element ends the read and the list so far is dropped. Indexes count from
        // zero: in [[3,"Check"],[4,"Foo"]] the failure ends with "at index 1".
        if (!item)
            return fail(bridge::args::invalid_args(key, call.command, item.error() + " at index " + std::to_string(i)));
        items.push_back(*item);
    }
    return items;
}

Result<std::optional<MenuKind>> OptionalKind::read(const bridge::Call& call) const {
    auto value = bridge::args::optional_value(call, key);
    if (!value) return fail(std::move(value.error()));
    if (!*value) return std::nullopt;
    auto kind = decode_kind(**value);
    if (!kind) return fail(bridge::args::invalid_args(key, call.command, kind.error()));
    return *kind;
}

Result<std::optional<platform::MenuPosition>> OptionalPosition::read(const bridge::Call& call) const {
    auto value = bridge::args::optional_value(call, key);
    if (!value) return fail(std::move(value.error()));
    if (!*value) return std::nullopt;
    const Json& at = **value;
    auto invalid = [&](const std::string& detail) {
        return fail(bridge::args::invalid_args(key, call.command, detail));
    };
    if (!at.is_object()) return invalid(bridge::args::type_mismatch(at, "a position { kind, x, y }"));
    platform::MenuPosition position;
    // Only an absent `kind` falls back to the default. A null one is found, equals neither name,
    // and fails as an unknown position kind.
    if (auto kind = at.find("kind"); kind != at.end()) {
        if (*kind == "Physical")
            position.physical = true;
        else if (*kind != "Logical")
            return invalid("unknown position kind " + kind->dump() + ", expected Logical or Physical");
    }
    // Each pair ties a field name to the member it fills, so both coordinates get the same checks.
    // x comes first, so a position with neither reports x.
    for (auto [name, coordinate] : {std::pair{"x", &position.x}, std::pair{"y", &position.y}}) {
        auto found = at.find(name);
        if (found == at.end()) return invalid(std::string("a position needs `") + name + "`");
        if (!found->is_number()) return invalid(bridge::args::type_mismatch(*found, "f64"));
        const double number = found->get<double>();
        // Written as "not within" rather than "below or above", so that a NaN, which compares
        // false with everything, is refused too. 1048576 passes, 1048577 does not.
        if (!(number >= -kFarthest && number <= kFarthest))
            return invalid("invalid value: `" + found->dump() + "`, expected a coordinate from -1048576 to 1048576");
        *coordinate = number;
    }
    return position;
}

}  // namespace args

}  // namespace kavro::services::menu
