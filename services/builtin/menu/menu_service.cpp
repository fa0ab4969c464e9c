/*
 * Serves the menu commands of pages. handle dispatches a command to a method that reads its
 * arguments, finds its nodes in the resource table, acts and answers. Creation has two stages:
 * options are parsed into an ItemSpec tree, and nodes are built from it once the icons are loaded.
 * Edits of a menu's items go through restructure, which shows affected menus again and undoes what
 * cannot be shown. Window and application menus live in Shown records, dropped when their
 * document, web view or window goes. init must come before handle, which uses the pointers it
 * sets.
 */
#include "services/builtin/menu/menu_service.h"

#include <algorithm>
#include <functional>

#include "bridge/args.h"
#include "bridge/channel.h"
#include "bridge/command_table.h"
#include "bridge/service_host.h"
#include "services/builtin/menu/accelerator.h"
#include "services/builtin/menu/menu_args.h"

namespace kavro::services::menu {

// What `new` makes: one node, and the items of a menu or submenu, each an
// existing item or one described inline.
struct MenuService::ItemSpec {
    // Set by whoever makes the spec, before OptionsReader::read, which chooses the fields to look
    // at by it.
    MenuKind kind = MenuKind::item;
    // Without one, make_node uses the node's serial as its id.
    std::optional<std::string> id;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::optional<platform::Accelerator> accelerator;
    std::optional<size_t> icon;  // index into the images loaded for the call
    const Predefined* predefined = nullptr;
    struct Child {
        // One of the two is set for each child. build tests `existing` first and otherwise
        // dereferences `described`.
        std::optional<ItemRef> existing;
        std::unique_ptr<ItemSpec> described;
    };
    std::vector<Child> items;
};

namespace {

using bridge::Call;
using bridge::args::invalid_args;
using bridge::args::type_mismatch;

constexpr std::initializer_list<MenuKind> kContainerKinds = {MenuKind::menu, MenuKind::submenu};
// Each kind but Menu; the commands for text and enabled state refuse a Menu through this list.
constexpr std::initializer_list<MenuKind> kTextKinds = {MenuKind::submenu, MenuKind::item, MenuKind::check,
                                                        MenuKind::icon, MenuKind::predefined};
// kTextKinds without Submenu, which opens rather than acts and takes no accelerator.
constexpr std::initializer_list<MenuKind> kAcceleratorKinds = {MenuKind::item, MenuKind::check, MenuKind::icon,
                                                               MenuKind::predefined};

// Reads the options of `new` (or of an item described inline) into `spec`;
// the error is the detail of the argument failure. Icons become sources in
// `icons`, loaded before anything is built.
class OptionsReader {
public:
    // Both references are kept, so the reader must not outlive the call or the icon list. The list
    // is shared by all nested items, which gives each icon in the call its own index.
    OptionsReader(const Call& call, std::vector<std::optional<ImageSource>>& icons) : call_(call), icons_(icons) {}

    Result<> read(const Json& options, MenuService::ItemSpec& spec) const;

private:
    Result<std::unique_ptr<MenuService::ItemSpec>> described(const Json& options) const;
    Result<> read_image(const Json& value, MenuService::ItemSpec& spec) const;

    const Call& call_;
    std::vector<std::optional<ImageSource>>& icons_;
};

// The field `name` of an options object, or none when it is absent or null.
const Json* field(const Json& options, const char* name) {
    // The pointer leads into `options` itself and is good only while that object lives unchanged.
    auto found = options.find(name);
    return found == options.end() || found->is_null() ? nullptr : &*found;
}

std::string field_failure(const char* name, const std::string& detail) {
    // Nesting shows in the text: a bad text in the third inline item reads "field `items`: field
    // `text`: … at index 2".
    return "field `" + std::string(name) + "`: " + detail;
}

Result<> OptionsReader::read(const Json& options, MenuService::ItemSpec& spec) const {
    // Expects spec.kind to be set. Fields that do not belong to the kind are passed over without a
    // failure. The first bad field ends the read and leaves the spec half filled, so callers drop
    // it on failure.
    if (!options.is_object()) return fail(type_mismatch(options, "an object of menu item options"));
    auto text_field = [&](const char* name, std::string& out) -> Result<> {
        const Json* value = field(options, name);
        // An absent or null field leaves the spec's default standing; for `enabled`, read the same
        // way below, that means true.
        if (!value) return {};
        if (!value->is_string()) return fail(field_failure(name, type_mismatch(*value, "a string")));
        out = value->get<std::string>();
        return {};
    };
    auto bool_field = [&](const char* name, bool& out) -> Result<> {
        const Json* value = field(options, name);
        if (!value) return {};
        if (!value->is_boolean()) return fail(field_failure(name, type_mismatch(*value, "a boolean")));
        out = value->get<bool>();
        return {};
    };
    if (const Json* id = field(options, "id")) {
        if (!id->is_string()) return fail(field_failure("id", type_mismatch(*id, "a string")));
        spec.id = id->get<std::string>();
    }
    if (auto read = text_field("text", spec.text); !read) return read;
    if (auto read = bool_field("enabled", spec.enabled); !read) return read;
    // Read for check items only: a MenuItem made with `checked` at the top level ignores it.
    if (spec.kind == MenuKind::check)
        if (auto read = bool_field("checked", spec.checked); !read) return read;
    if (const Json* accelerator = field(options, "accelerator")) {
        if (!accelerator->is_string())
            return fail(field_failure("accelerator", type_mismatch(*accelerator, "a string")));
        auto parsed = parse_accelerator(accelerator->get_ref<const std::string&>());
        if (!parsed) return fail(std::move(parsed.error()));
        spec.accelerator = std::move(*parsed);
    }
    if (spec.kind == MenuKind::icon || spec.kind == MenuKind::submenu)
        if (const Json* icon = field(options, "icon"))
            if (auto read = read_image(*icon, spec); !read) return read;
    if (spec.kind == MenuKind::predefined) {
        const Json* item = field(options, "item");
        if (!item) return fail(field_failure("item", "a predefined item needs `item`, e.g. \"Copy\""));
        // "Copy", or { "About": metadata } for the about item.
        std::string name;
        // Of an object only its single key counts; the metadata under it is not read.
        if (item->is_string())
            name = item->get<std::string>();
        else if (item->is_object() && item->size() == 1)
            name = item->begin().key();
        spec.predefined = find_predefined(name);
        // The replace handler matters here: the default one throws on a string that is not valid
        // UTF-8, and this text comes from the page.
        if (!spec.predefined)
            return fail(field_failure("item", "unknown predefined item " + item->dump(-1, ' ', false, Json::error_handler_t::replace)));
        // A page's own text wins. Without one, "SelectAll" shows as "Select All", and a
        // separator's text stays blank.
        if (spec.text.empty()) spec.text = spec.predefined->text;
    }
    if (spec.kind == MenuKind::menu || spec.kind == MenuKind::submenu) {
        if (const Json* items = field(options, "items")) {
            if (!items->is_array()) return fail(field_failure("items", type_mismatch(*items, "a list of menu items")));
            // Bounds one menu only. The total over nested menus is bounded later, when make_node
            // counts the page's nodes.
            if (items->size() > kItemsPerMenu)
                return fail(field_failure("items", "a menu holds at most " + std::to_string(kItemsPerMenu) + " items"));
            for (size_t i = 0; i < items->size(); ++i) {
                const Json& item = (*items)[i];
                MenuService::ItemSpec::Child child;
                // The JSON type tells the two forms apart: an array is a reference to an existing
                // item, anything else is read as inline options.
                if (item.is_array()) {
                    auto existing = decode_item_ref(item);
                    // Only the form is checked here. The node is looked up in build, after the
                    // icons are loaded, so it can still turn out to be missing then.
                    if (!existing) return fail(field_failure("items", existing.error() + " at index " + std::to_string(i)));
                    child.existing = *existing;
                } else {
                    // described calls read again for the inner item, so submenus given inline are
                    // parsed to their full depth here.
                    auto inner = described(item);
                    if (!inner) return fail(field_failure("items", inner.error() + " at index " + std::to_string(i)));
                    child.described = std::move(*inner);
                }
                spec.items.push_back(std::move(child));
            }
        }
    }
    return {};
}

// An item described inline is of the kind its options tell: a predefined
// item names `item`, a check item has `checked`, an icon item `icon`, a
// submenu `items`; anything else is a plain item.
Result<std::unique_ptr<MenuService::ItemSpec>> OptionsReader::described(const Json& options) const {
    if (!options.is_object()) return fail(type_mismatch(options, "a menu item as [rid, kind] or its options"));
    auto spec = std::make_unique<MenuService::ItemSpec>();
    // The order of the tests decides when several fields are present: { item: "Copy", checked:
    // true } is a Predefined. A null field counts as present, unlike in `field`, so { checked:
    // null } makes a Check that starts unchecked.
    spec->kind = options.contains("item")      ? MenuKind::predefined
                 : options.contains("checked") ? MenuKind::check
                 : options.contains("icon")    ? MenuKind::icon
                 : options.contains("items")   ? MenuKind::submenu
                                               : MenuKind::item;
    if (auto read = this->read(options, *spec); !read) return fail(std::move(read.error()));
    return spec;
}

// The image reader takes its value from a call; an icon inside the options
// is read as the argument `icon` of a call that holds just that.
Result<> OptionsReader::read_image(const Json& value, MenuService::ItemSpec& spec) const {
    Call holder;
    // The real command name goes along so that a failure of the image reader can name the command
    // the page called.
    holder.command = call_.command;
    holder.body = Json{{"icon", value}};
    auto source = services::args::Image{"icon"}.read(holder);
    if (!source) return fail(std::move(source.error()));
    // The index is taken before the push: with two icons already listed, this one gets 2. build
    // finds the loaded image under the same index, so sources must not be reordered or dropped in
    // between.
    spec.icon = icons_.size();
    icons_.push_back(std::move(*source));
    return {};
}

// A whole number from 0 to `max`, the position of an item in a menu.
struct Position {
    using Value = size_t;
    std::string key = "position";
    Result<Value> read(const Call& call) const {
        auto value = bridge::args::value(call, key);
        if (!value) return fail(std::move(value.error()));
        // Bounds the number by the largest possible menu, not by the menu at hand. The commands
        // check that themselves, and differently: insert fails past the end, remove_at answers
        // null.
        auto number = bridge::args::decode_whole_number(*value, kItemsPerMenu);
        if (!number) return fail(invalid_args(key, call.command, number.error()));
        return static_cast<size_t>(*number);
    }
};

// A window's own menu bar.
class WindowMenuDisplay final : public MenuDisplay {
public:
    // Creates nothing on the window yet; the first show does.
    WindowMenuDisplay(std::shared_ptr<MenuNode> root, platform::Platform& platform, std::string label)
        : MenuDisplay(std::move(root)), platform_(platform), label_(std::move(label)) {}

    Result<> show(const platform::Menu& menu, platform::MenuItemChosen on_item) override {
        // Later shows reuse the handle and replace the menu in place, which is the path show_again
        // takes after an edit.
        if (handle_) {
            handle_->set_menu(menu, std::move(on_item));
            return {};
        }
        // On failure handle_ stays empty, so `change` does nothing and another show would ask the
        // platform anew.
        auto handle = platform_.set_window_menu(label_, menu, std::move(on_item));
        if (!handle) return fail(std::move(handle.error()));
        handle_ = std::move(*handle);
        return {};
    }
    void change(const std::string& entry_id, const platform::MenuItemChange& change) override {
        if (handle_) (void)handle_->change_item(entry_id, change);
    }

private:
    platform::Platform& platform_;
    std::string label_;
    // Owned by the display, so the window's menu handle ends when the Shown record that keeps the
    // display is dropped.
    std::unique_ptr<platform::MenuHandle> handle_;
};

// The application menu, while a page's menu is it.
class AppMenuDisplay final : public MenuDisplay {
public:
    // Owns no handle: the ApplicationMenu keeps it. Dropping this display therefore does not bring
    // the standard menu back, which is why forget_shown calls restore.
    AppMenuDisplay(std::shared_ptr<MenuNode> root, ApplicationMenu& menu)
        : MenuDisplay(std::move(root)), menu_(menu) {}

    Result<> show(const platform::Menu& menu, platform::MenuItemChosen on_item) override {
        menu_.show(menu, std::move(on_item));
        return {};
    }
    void change(const std::string& entry_id, const platform::MenuItemChange& change) override {
        menu_.change(entry_id, change);
    }

private:
    ApplicationMenu& menu_;
};

}  // namespace

Result<> MenuService::init(bridge::ServiceHost& host) {
    // Plain pointers to objects the host owns, so the host must outlive the service's use of them.
    // The other methods dereference them without a test.
    platform_ = &host.platform();
    table_ = &host.shared<ResourceTable>();
    displays_ = &host.shared<MenuDisplays>();
    application_menu_ = &host.shared<ApplicationMenu>();
    images_ = &host.shared<ImageLoader>();
    return {};
}

bool MenuService::handle(bridge::Call& call) {
    using bridge::RunsOn;
    // Each command runs on the event loop, so the nodes, the maps and the serial counter need no
    // locks. A command moved to another thread would break that. The two nsapp commands share one
    // method.
    static constexpr bridge::Command<MenuService> kCommands[] = {
        {"new", RunsOn::event_loop, &MenuService::create},
        {"create_default", RunsOn::event_loop, &MenuService::create_default},
        {"append", RunsOn::event_loop, &MenuService::append},
        {"prepend", RunsOn::event_loop, &MenuService::prepend},
        {"insert", RunsOn::event_loop, &MenuService::insert},
        {"remove", RunsOn::event_loop, &MenuService::remove},
        {"remove_at", RunsOn::event_loop, &MenuService::remove_at},
        {"items", RunsOn::event_loop, &MenuService::items},
        {"get", RunsOn::event_loop, &MenuService::get},
        {"popup", RunsOn::event_loop, &MenuService::popup},
        {"set_as_app_menu", RunsOn::event_loop, &MenuService::set_as_app_menu},
        {"set_as_window_menu", RunsOn::event_loop, &MenuService::set_as_window_menu},
        {"set_as_help_menu_for_nsapp", RunsOn::event_loop, &MenuService::set_as_nsapp_menu},
        {"set_as_windows_menu_for_nsapp", RunsOn::event_loop, &MenuService::set_as_nsapp_menu},
        {"text", RunsOn::event_loop, &MenuService::text},
        {"set_text", RunsOn::event_loop, &MenuService::set_text},
        {"is_enabled", RunsOn::event_loop, &MenuService::is_enabled},
        {"set_enabled", RunsOn::event_loop, &MenuService::set_enabled},
        {"is_checked", RunsOn::event_loop, &MenuService::is_checked},
        {"set_checked", RunsOn::event_loop, &MenuService::set_checked},
        {"set_accelerator", RunsOn::event_loop, &MenuService::set_accelerator},
        {"set_icon", RunsOn::event_loop, &MenuService::set_icon},
    };
    return bridge::dispatch_command(*platform_, kCommands, *this, call);
}

// ------------------------------------------------------------------ nodes --

Result<std::shared_ptr<MenuNode>> MenuService::target(const Call& call, std::initializer_list<MenuKind> kinds) const {
    // Common start of the commands on one node. Two separate checks follow: the kind the page
    // claims, if any, must be the node's, and the node's kind must be among those the command
    // takes. A rightly named MenuItem still fails for set_checked.
    auto read = bridge::args::read(call, services::args::Rid{}, args::OptionalKind{});
    if (!read) return fail(std::move(read.error()));
    auto& [rid, kind] = *read;
    auto node = find_node(*table_, call, rid, kind);
    if (!node) return node;
    if (std::find(kinds.begin(), kinds.end(), (*node)->type) == kinds.end())
        return fail("`" + call.command + "` does not apply to a " + std::string(kind_name((*node)->type)));
    return node;
}

Result<std::shared_ptr<MenuNode>> MenuService::make_node(const Call& call, MenuKind kind,
                                                         std::optional<std::string> id) {
    // One counter per web view, made on first use. Each node holds it too and lowers it when it
    // ends, so the count covers nodes that live on in menus after the page closed their rid.
    auto& live = live_[call.webview_label];
    if (!live) live = std::make_shared<size_t>(0);
    // The node's constructor raises the count, so with 65535 alive one more can be made, and with
    // 65536 none.
    if (*live >= kMenuItemsPerWebview)
        return fail("too many menu items: a page may have at most " + std::to_string(kMenuItemsPerWebview) +
                    " at once");
    // One sequence for all pages, so entry ids do not repeat between nodes of this service.
    // Without an id from the page, the twelfth serial also gives the id "12".
    const uint64_t serial = next_serial_++;
    return std::make_shared<MenuNode>(kind, id ? std::move(*id) : std::to_string(serial), serial, live);
}

Result<std::shared_ptr<MenuNode>> MenuService::build(const Call& call, const ItemSpec& spec, const Images& images,
                                                     const std::optional<bridge::Channel>& handler) {
    // Nothing enters the resource table here. When a child fails, the shared pointers let go of
    // all nodes made so far and the page's count falls back; only rid_of in the caller makes the
    // result reachable for the page.
    auto made = make_node(call, spec.kind, spec.id);
    if (!made) return made;
    std::shared_ptr<MenuNode> node = std::move(*made);
    node->text = spec.text;
    node->enabled = spec.enabled;
    node->checked = spec.checked;
    node->accelerator = spec.accelerator;
    node->predefined = spec.predefined;
    // An image slot may be empty, and the node then simply has no icon.
    if (spec.icon && images[*spec.icon]) node->icon = menu_icon(images[*spec.icon]);
    node->handler = handler;
    for (const auto& child : spec.items) {
        std::shared_ptr<MenuNode> item;
        if (child.existing) {
            // Looked up for the calling document, so a page can use only references the table
            // grants it. The node is shared, not copied: a later change to it shows in each menu
            // that holds it.
            auto found = find_node(*table_, call, child.existing->rid, child.existing->kind);
            if (!found) return fail(std::move(found.error()));
            item = std::move(*found);
        } else {
            // Items described inline answer to the handler of the call that made them.
            auto built = build(call, *child.described, images, handler);
            if (!built) return built;
            item = std::move(*built);
        }
        // Only an existing item can trip this, since the options reader never gives an inline item
        // the kind Menu.
        if (item->type == MenuKind::menu)
            return fail("a Menu cannot be an item of another menu: make it a Submenu");
        // No cycle can arise here: an item that existed before cannot hold a node that is only now
        // being made.
        node->items.push_back(std::move(item));
    }
    return node;
}

Result<ResourceId> MenuService::rid_of(const Call& call, const std::shared_ptr<MenuNode>& node) {
    // A rid of 0 means none was handed out. A remembered rid may be stale, as the page can have
    // closed it, so it is used again only if the table still leads from it to this very node.
    if (node->rid != 0)
        if (auto held = table_->get<MenuNode>(call, node->rid); held && held->get() == node.get()) return node->rid;
    auto rid = table_->add(call, node);
    if (!rid) return fail(std::move(rid.error()));
    // Remembered so that asking for the same item twice gives the page the same rid while the
    // table holds it.
    node->rid = *rid;
    return *rid;
}

Result<Json> MenuService::answer_item(const Call& call, const std::shared_ptr<MenuNode>& node) {
    // No node is an answer, not a failure: `get` relies on this when no id matches.
    if (!node) return Json(nullptr);
    auto rid = rid_of(call, node);
    if (!rid) return fail(std::move(rid.error()));
    return Json::array({*rid, node->id, kind_name(node->type)});
}

// --------------------------------------------------------------- creation --

void MenuService::create(Call& call) {
    // Whatever can be judged from the call alone is refused before icons are loaded. The nodes are
    // made only in the callback.
    auto read = bridge::args::read(call, bridge::args::Text{"kind"}, bridge::args::OptionalAny{"options"},
                                   bridge::args::OptionalAny{"handler"});
    if (!read) return call.answer.reject(read.error());
    auto& [kind_text, options, handler_value] = *read;
    auto kind = kind_from_name(kind_text);
    if (!kind)
        return call.answer.reject(invalid_args("kind", call.command,
                                               "unknown menu item kind `" + kind_text +
                                                   "`, expected one of Menu, Submenu, MenuItem, Check, Icon, "
                                                   "Predefined"));
    std::optional<bridge::Channel> handler;
    // The value serves only to tell whether a handler was given; the channel is read from the call
    // again, by its key.
    if (handler_value) {
        auto channel = bridge::args::channel(call, "handler", *platform_);
        if (!channel) return call.answer.reject(channel.error());
        handler = std::move(*channel);
    }
    // The spec owns its children through unique pointers and cannot be copied. Sharing it lets the
    // callback keep it after this method has returned.
    auto spec = std::make_shared<ItemSpec>();
    spec->kind = *kind;
    std::vector<std::optional<ImageSource>> icons;
    // Missing options count as an empty object. That gives a plain item its defaults, but a
    // Predefined still fails for want of `item`.
    if (auto parsed = OptionsReader(call, icons).read(options.value_or(Json::object()), *spec); !parsed)
        return call.answer.reject(invalid_args("options", call.command, parsed.error()));

    images_->load_then(*platform_, call, std::move(icons), [this, spec, handler](Call& call, Images images) {
        // Loading may take a while, and the web view may have gone on to another document by then.
        // Without this check the nodes would be made for a page that is no longer there.
        if (!documents_.current(call)) return call.answer.reject(CurrentDocuments::kGoneText);
        auto node = build(call, *spec, images, handler);
        if (!node) return call.answer.reject(node.error());
        auto rid = rid_of(call, *node);
        if (!rid) return call.answer.reject(rid.error());
        call.answer.resolve(Json::array({*rid, (*node)->id}));
    });
}

void MenuService::create_default(Call& call) {
    // The standard menu, as nodes the page may change like its own.
    std::function<Result<std::shared_ptr<MenuNode>>(const platform::MenuEntry&)> node_of =
        [&](const platform::MenuEntry& entry) -> Result<std::shared_ptr<MenuNode>> {
        // Each entry becomes a Submenu or a Predefined node. These are fresh nodes on each call,
        // so whatever the page does to them leaves the stored standard menu, which restore shows,
        // as it was.
        const bool submenu = platform::is_submenu(entry);
        auto made = make_node(call, submenu ? MenuKind::submenu : MenuKind::predefined, std::nullopt);
        if (!made) return made;
        std::shared_ptr<MenuNode> node = std::move(*made);
        node->text = entry.text;
        node->enabled = entry.enabled;
        // An action is mapped back to its table row; an entry with neither submenu nor action is
        // taken for a separator.
        if (!submenu) node->predefined = entry.action ? predefined_of(*entry.action) : find_predefined("Separator");
        for (const auto& inner : entry.submenu) {
            auto item = node_of(inner);
            if (!item) return item;
            node->items.push_back(std::move(*item));
        }
        return node;
    };
    auto made = make_node(call, MenuKind::menu, std::nullopt);
    if (!made) return call.answer.reject(made.error());
    std::shared_ptr<MenuNode> menu = std::move(*made);
    for (const auto& entry : application_menu_->standard().entries) {
        auto item = node_of(entry);
        if (!item) return call.answer.reject(item.error());
        menu->items.push_back(std::move(*item));
    }
    // Only the menu gets a rid here. Its items are entered in the table when `items`, `get` or
    // `remove_at` hands them out.
    auto rid = rid_of(call, menu);
    if (!rid) return call.answer.reject(rid.error());
    call.answer.resolve(Json::array({*rid, menu->id}));
}

// -------------------------------------------------------------- structure --

Result<> MenuService::restructure(const MenuNode& container, const std::function<void()>& change,
                                  const std::function<void()>& undo) {
    // Looked for before the change: the menus that show the container are
    // within the bounds now, and may not be after it.
    auto affected = displays_->showing(container);
    // show_again builds all menus before it shows one, so when it fails the displays still show
    // the state that undo brings back. Undo must reverse the change exactly. For example,
    // appending to a shown menu of 10000 entries makes 10001, which fails, and the item is taken
    // out again.
    change();
    if (auto shown = displays_->show_again(affected); !shown) {
        undo();
        return shown;
    }
    return {};
}

// Shared by append, prepend and insert. Every reference is looked up and checked before the menu
// is touched, so one bad item means none is added.
void MenuService::insert_items(Call& call, std::optional<size_t> position) {
    auto container = target(call, kContainerKinds);
    if (!container) return call.answer.reject(container.error());
    auto refs = args::Items{"items"}.read(call);
    if (!refs) return call.answer.reject(refs.error());
    MenuNode& menu = **container;
    std::vector<std::shared_ptr<MenuNode>> adding;
    // The loop also keeps the graph free of cycles. Nodes in a cycle would hold each other through
    // shared pointers and never end, and shown_items would go round until a bound stopped it.
    for (const ItemRef& ref : *refs) {
        auto item = find_node(*table_, call, ref.rid, ref.kind);
        if (!item) return call.answer.reject(item.error());
        if ((*item)->type == MenuKind::menu)
            return call.answer.reject("a Menu cannot be an item of another menu: make it a Submenu");
        // What the item holds must not hold this menu, nor be it.
        if (holds(**item, menu))
            return call.answer.reject("menu item `" + std::to_string(ref.rid) +
                                      "` holds this menu: a menu cannot be an item of itself");
        adding.push_back(std::move(*item));
    }
    // An item listed twice counts twice and takes two places.
    if (menu.items.size() + adding.size() > kItemsPerMenu)
        return call.answer.reject("a menu holds at most " + std::to_string(kItemsPerMenu) + " items");
    // No position means the end. In a menu of 3 items, position 3 also appends, and 4 is refused.
    const size_t at = position.value_or(menu.items.size());
    if (at > menu.items.size())
        return call.answer.reject("position " + std::to_string(at) + " is past the end of the menu (" +
                                  std::to_string(menu.items.size()) + " items)");
    // The closures refer to locals, which is fine as restructure runs them before it returns. Undo
    // erases exactly the inserted range: two items put in at 1 are erased from 1 up to, not
    // including, 3.
    auto done = restructure(
        menu, [&] { menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(at), adding.begin(), adding.end()); },
        [&] {
            menu.items.erase(menu.items.begin() + static_cast<std::ptrdiff_t>(at),
                             menu.items.begin() + static_cast<std::ptrdiff_t>(at + adding.size()));
        });
    if (!done) return call.answer.reject(done.error());
    call.answer.resolve(nullptr);
}

void MenuService::append(Call& call) { insert_items(call, std::nullopt); }

void MenuService::prepend(Call& call) { insert_items(call, 0); }

void MenuService::insert(Call& call) {
    auto position = Position{}.read(call);
    if (!position) return call.answer.reject(position.error());
    insert_items(call, *position);
}

void MenuService::remove(Call& call) {
    auto container = target(call, kContainerKinds);
    if (!container) return call.answer.reject(container.error());
    auto ref = args::Item{"item"}.read(call);
    if (!ref) return call.answer.reject(ref.error());
    auto item = find_node(*table_, call, ref->rid, ref->kind);
    if (!item) return call.answer.reject(item.error());
    MenuNode& menu = **container;
    // Nodes are compared by identity. Where the item stands more than once, only its first place
    // goes: removing A from A, B, A leaves B, A.
    auto at = std::find(menu.items.begin(), menu.items.end(), *item);
    if (at == menu.items.end())
        return call.answer.reject("menu item `" + std::to_string(ref->rid) + "` is not an item of this menu");
    // An index and not the iterator, because the erase makes `at` invalid and undo still needs the
    // place.
    const auto index = at - menu.items.begin();
    (void)restructure(
        menu, [&] { menu.items.erase(menu.items.begin() + index); },
        [&] { menu.items.insert(menu.items.begin() + index, *item); });
    call.answer.resolve(nullptr);
}

void MenuService::remove_at(Call& call) {
    auto container = target(call, kContainerKinds);
    if (!container) return call.answer.reject(container.error());
    auto position = Position{}.read(call);
    if (!position) return call.answer.reject(position.error());
    MenuNode& menu = **container;
    // Past the end there is nothing to remove, and the page gets null rather than a failure. The
    // test also keeps the index below in range.
    if (*position >= menu.items.size()) return call.answer.resolve(nullptr);
    // This copy keeps the node alive once the menu lets go of it, which may have been its last
    // owner. Both undo and the answer need it.
    std::shared_ptr<MenuNode> removed = menu.items[*position];
    (void)restructure(
        menu, [&] { menu.items.erase(menu.items.begin() + static_cast<std::ptrdiff_t>(*position)); },
        [&] { menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(*position), removed); });
    // Enters the node in the table if it had no rid yet, so the page can go on using the removed
    // item.
    auto answer = answer_item(call, removed);
    if (!answer) return call.answer.reject(answer.error());
    call.answer.resolve(*answer);
}

void MenuService::items(Call& call) {
    auto container = target(call, kContainerKinds);
    if (!container) return call.answer.reject(container.error());
    Json answer = Json::array();
    // Listing also registers: items without a valid rid get one. If that fails partway, the
    // command is rejected, but the items before keep the rids they got.
    for (const auto& item : (*container)->items) {
        auto entry = answer_item(call, item);
        if (!entry) return call.answer.reject(entry.error());
        answer.push_back(std::move(*entry));
    }
    call.answer.resolve(answer);
}

void MenuService::get(Call& call) {
    auto container = target(call, kContainerKinds);
    if (!container) return call.answer.reject(container.error());
    auto id = bridge::args::text(call, "id");
    if (!id) return call.answer.reject(id.error());
    // Searches at any depth below the menu, not only its direct items.
    auto answer = answer_item(call, find_by_id(**container, *id));
    if (!answer) return call.answer.reject(answer.error());
    call.answer.resolve(*answer);
}

// ------------------------------------------------------------------ shown --

void MenuService::popup(Call& call) {
    auto container = target(call, kContainerKinds);
    if (!container) return call.answer.reject(container.error());
    auto read = bridge::args::read(call, bridge::args::OptionalText{"window"}, args::OptionalPosition{"at"});
    if (!read) return call.answer.reject(read.error());
    auto& [window, at] = *read;
    // A popup is a snapshot: it is not recorded with the displays, so later changes to the nodes
    // do not reach it while it is open. Its chooser holds the root, which keeps the tree there for
    // the user's choice.
    auto menu = shown_menu(**container);
    if (!menu) return call.answer.reject(menu.error());
    // Without a `window` the menu opens in the window the call came from.
    if (auto shown = platform_->popup_menu(window.value_or(call.window_label), *menu, at,
                                           displays_->chooser(*container));
        !shown)
        return call.answer.reject(shown.error());
    call.answer.resolve(nullptr);
}

void MenuService::set_as_app_menu(Call& call) {
    auto menu = target(call, {MenuKind::menu});
    if (!menu) return call.answer.reject(menu.error());
    auto display = std::make_shared<AppMenuDisplay>(*menu, *application_menu_);
    if (auto shown = displays_->show(display); !shown) return call.answer.reject(shown.error());
    // This record is the display's only lasting owner; MenuDisplays knows it weakly, so without it
    // the display would end with this method. It is stored after the show succeeded, so a failure
    // leaves the earlier record in place.
    app_menu_ = Shown{call.webview_label, call.document, std::move(display)};
    call.answer.resolve(nullptr);
}

void MenuService::set_as_window_menu(Call& call) {
    auto menu = target(call, kContainerKinds);
    if (!menu) return call.answer.reject(menu.error());
    auto window = bridge::args::optional_text(call, "window");
    if (!window) return call.answer.reject(window.error());
    // May name another window than the caller's.
    const std::string label = window->value_or(call.window_label);
    auto display = std::make_shared<WindowMenuDisplay>(*menu, *platform_, label);
    // The new menu is on the window before the one it replaces goes.
    if (auto shown = displays_->show(display); !shown) return call.answer.reject(shown.error());
    // Keyed by the window, while the record names the web view and document that set the menu. The
    // entry therefore goes when either the window is destroyed or that page goes.
    window_menus_[label] = Shown{call.webview_label, call.document, std::move(display)};
    call.answer.resolve(nullptr);
}

// The application's Help and Window menus, which the desktop fills on
// macOS; this desktop has no such menus, so there is nothing to do.
void MenuService::set_as_nsapp_menu(Call& call) {
    // The argument is still checked, so a wrong rid or kind fails here as in the other commands.
    auto submenu = target(call, {MenuKind::submenu});
    if (!submenu) return call.answer.reject(submenu.error());
    call.answer.resolve(nullptr);
}

// ------------------------------------------------------------- properties --

void MenuService::text(Call& call) {
    auto node = target(call, kTextKinds);
    if (!node) return call.answer.reject(node.error());
    // The whole text as the page set it, not the shortened form the menus show.
    call.answer.resolve((*node)->text);
}

void MenuService::set_text(Call& call) {
    auto node = target(call, kTextKinds);
    if (!node) return call.answer.reject(node.error());
    auto text = bridge::args::text(call, "text");
    if (!text) return call.answer.reject(text.error());
    (*node)->text = std::move(*text);
    // The node keeps the full text and the displays get the shortened one, the same form
    // shown_entry uses when a menu is built anew.
    displays_->changed(**node, {.text = shown_text((*node)->text)});
    call.answer.resolve(nullptr);
}

void MenuService::is_enabled(Call& call) {
    auto node = target(call, kTextKinds);
    if (!node) return call.answer.reject(node.error());
    call.answer.resolve((*node)->enabled);
}

void MenuService::set_enabled(Call& call) {
    auto node = target(call, kTextKinds);
    if (!node) return call.answer.reject(node.error());
    auto enabled = bridge::args::boolean(call, "enabled");
    if (!enabled) return call.answer.reject(enabled.error());
    (*node)->enabled = *enabled;
    // The node was updated first, and `chosen` reads it there: a choice of a disabled item is
    // dropped even if a display still let it through.
    displays_->changed(**node, {.enabled = *enabled});
    call.answer.resolve(nullptr);
}

void MenuService::is_checked(Call& call) {
    auto node = target(call, {MenuKind::check});
    if (!node) return call.answer.reject(node.error());
    call.answer.resolve((*node)->checked);
}

void MenuService::set_checked(Call& call) {
    auto node = target(call, {MenuKind::check});
    if (!node) return call.answer.reject(node.error());
    auto checked = bridge::args::boolean(call, "checked");
    if (!checked) return call.answer.reject(checked.error());
    (*node)->checked = *checked;
    // Only the displays are told. The page's handler hears of a check item when the user chooses
    // it, in MenuDisplays::chosen, not when the page sets the state itself.
    displays_->changed(**node, {.checked = *checked});
    call.answer.resolve(nullptr);
}

void MenuService::set_accelerator(Call& call) {
    auto node = target(call, kAcceleratorKinds);
    if (!node) return call.answer.reject(node.error());
    auto text = bridge::args::optional_text(call, "accelerator");
    if (!text) return call.answer.reject(text.error());
    // Left empty when the argument is absent or null, which takes the accelerator away. Parsing
    // goes into this local first, so an unreadable text is refused with the node unchanged.
    // MenuDisplays::changed is for text, enabled and checked state, so here the menus that hold
    // the node are shown again whole.
    std::optional<platform::Accelerator> accelerator;
    if (*text) {
        auto parsed = parse_accelerator(**text);
        if (!parsed) return call.answer.reject(parsed.error());
        accelerator = std::move(*parsed);
    }
    (*node)->accelerator = std::move(accelerator);
    (void)displays_->show_again(displays_->showing(**node));
    call.answer.resolve(nullptr);
}

void MenuService::set_icon(Call& call) {
    auto node = target(call, {MenuKind::icon, MenuKind::submenu});
    if (!node) return call.answer.reject(node.error());
    auto source = services::args::OptionalImage{"icon"}.read(call);
    if (!source) return call.answer.reject(source.error());
    // The node is captured as a shared pointer, so it outlives the loading even if the page closes
    // its rid meanwhile. One source goes in, so images[0] is the one to read.
    images_->load_then(*platform_, call, {std::move(*source)}, [this, node = *node](Call& call, Images images) {
        if (!documents_.current(call)) return call.answer.reject(CurrentDocuments::kGoneText);
        // An empty image takes the icon away instead of leaving the old one.
        if (images[0])
            node->icon = menu_icon(images[0]);
        else
            node->icon.reset();
        (void)displays_->show_again(displays_->showing(*node));
        call.answer.resolve(nullptr);
    });
}

// -------------------------------------------------------------- lifecycle --

void MenuService::forget_shown(const std::function<bool(const Shown&)>& gone) {
    // Dropping a record ends its display, and with it a window's menu handle. The application menu
    // needs the further step below, as its handle belongs to ApplicationMenu and would go on
    // showing the page's menu.
    std::erase_if(window_menus_, [&](const auto& item) { return gone(item.second); });
    if (app_menu_ && gone(*app_menu_)) {
        // The page's display goes before the standard menu returns, so no later change to its
        // nodes can reach the application menu through it.
        app_menu_.reset();
        application_menu_->restore();
    }
}

void MenuService::on_window_event(const std::string& label, const platform::WindowEvent& event) {
    // Only the window's own menu goes. An application menu set from that window stays until its
    // document or web view goes.
    if (event.kind == platform::WindowEventKind::destroyed) window_menus_.erase(label);
}

void MenuService::on_document_committed(const std::string& webview, platform::DocumentId document) {
    documents_.committed(webview, document);
    // Menus of the committed document itself are kept. If document 4 set a menu and document 5 is
    // committed in the same web view, the menu of 4 goes, while one already set by 5 stays.
    forget_shown([&](const Shown& shown) { return shown.webview == webview && shown.document != document; });
}

void MenuService::on_webview_destroyed(const std::string& webview) {
    documents_.destroyed(webview);
    forget_shown([&](const Shown& shown) { return shown.webview == webview; });
    // Removes only the map's share of the counter. Nodes still alive hold it and count down on it,
    // while a new web view with the same label starts from zero.
    live_.erase(webview);
}

}  // namespace kavro::services::menu
