/*
 * Turns a tray menu into numbered rows and answers the dbusmenu calls of a host from those rows
 * alone. number_menu walks the menu once and gives the rows, in which a row's id is also its
 * index. answer_menu_call then looks the method up in a table and runs its function, which reads
 * the arguments, checks the ids against the rows and builds either a reply or an error. Nothing is
 * clicked here: the ids of clicked items go back in the answer, and the caller acts on them. The
 * rows point into the menu they were numbered from, so that menu has to outlive them unmoved.
 */
#include "platform/gtk/trays/menu_calls.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>

#include "platform/gtk/gtk_helpers.h"
#include "platform/gtk/menus/menu_widgets.h"

namespace kavro::platform::gtk {

namespace {

// How large a menu item's icon is sent: hosts show them at 16 to 24 pixels.
constexpr uint32_t kMenuIconSide = 32;

// A menu item's icon as the PNG bytes of "icon-data", no larger than a
// host shows it.
GVariantPtr icon_data(const MenuIcon& icon) {
    // A missing pixbuf or a failed encoding gives a null pointer, and the item is then sent
    // without "icon-data" rather than failing the menu.
    auto pixbuf = pixbuf_within(icon.image, kMenuIconSide);
    gchar* png = nullptr;
    gsize size = 0;
    if (!pixbuf || !gdk_pixbuf_save_to_buffer(pixbuf.get(), &png, &size, "png", nullptr, nullptr)) return {};
    // The variant copies the bytes, so the PNG buffer can be freed right after.
    GVariant* value = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, png, size, 1);
    g_free(png);
    return GVariantPtr(g_variant_ref_sink(value));
}

// The PNG of each image once, however many items show it.
using IconDataCache = std::map<const unsigned char*, GVariantPtr>;

// Appends the entries depth first below the row `parent`, which must already be in `items`. For
// entries A, B with a submenu holding C, and D, the ids are A 1, B 2, C 3 and D 4; the root's
// children are 1, 2 and 4, and B's child is 3.
void number_entries(const std::vector<MenuEntry>& entries, int32_t parent, std::vector<TrayMenuItem>& items,
                    IconDataCache& icons) {
    for (const MenuEntry& entry : entries) {
        // A skipped entry takes no number, so the ids stay without gaps.
        if (entry.action && !action_name(*entry.action)) continue;  // not on this desktop
        TrayMenuItem item;
        // The id is the index the row is about to get; the lookups by id in this file rest on
        // that.
        item.id = static_cast<int32_t>(items.size());
        item.parent = parent;
        item.entry = &entry;
        if (entry.icon) {
            // The key is the address of the pixels, so items that share one buffer share one PNG.
            // The cache lasts for a single numbering, while the menu holds the images.
            GVariantPtr& png = icons[entry.icon->image.rgba];
            if (!png) png = icon_data(*entry.icon);
            // The row takes a reference of its own, because the cache goes away when the numbering
            // ends.
            if (png) item.icon_data = GVariantPtr(g_variant_ref(png.get()));
        }
        // The parent is reached by index each time: push_back may move the rows, and a reference
        // kept across it would dangle.
        items[static_cast<size_t>(parent)].children.push_back(item.id);
        items.push_back(std::move(item));
        if (is_submenu(entry)) number_entries(entry.submenu, items.back().id, items, icons);
    }
}

// A "shortcut" value: one chord, its modifiers and then its key, by the
// names GTK gives them.
GVariant* shortcut(const Accelerator& accelerator) {
    // With ctrl and shift set and a key that GDK names "F5", the value is [["Control", "Shift",
    // "F5"]].
    const KeyChord chord = key_chord(accelerator);
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
    if (accelerator.ctrl) g_variant_builder_add(&keys, "s", "Control");
    if (accelerator.alt) g_variant_builder_add(&keys, "s", "Alt");
    if (accelerator.shift) g_variant_builder_add(&keys, "s", "Shift");
    if (accelerator.super) g_variant_builder_add(&keys, "s", "Super");
    // Without a key value, or with one GDK has no name for, the accelerator's own key text is sent
    // instead.
    const char* name = chord.keyval ? gdk_keyval_name(chord.keyval) : nullptr;
    g_variant_builder_add(&keys, "s", name ? name : accelerator.key.c_str());
    GVariantBuilder chords;
    g_variant_builder_init(&chords, G_VARIANT_TYPE("aas"));
    g_variant_builder_add_value(&chords, g_variant_builder_end(&keys));
    return g_variant_builder_end(&chords);
}

// dbusmenu labels mark the access key with "_"; a literal one is doubled.
std::string menu_label(const std::string& text) {
    // "save_as" becomes "save__as", which a host shows with one underscore and no access key.
    std::string label;
    for (char c : text) {
        label += c;
        if (c == '_') label += '_';
    }
    return label;
}

// An "ai" value.
GVariant* int32_array(const std::vector<int32_t>& values) {
    // An empty vector may have a null data(), so the empty array is made from its element type
    // alone.
    if (values.empty()) return g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0);
    return g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, values.data(), values.size(), sizeof(int32_t));
}

// The item properties the menu has, as WantedProperties knows them.
constexpr std::string_view item_property_names[] = {"type",        "label",        "enabled",   "visible",
                                                    "children-display", "toggle-type", "toggle-state",
                                                    "shortcut",    "icon-data"};

// Builds the row `id` and what lies below it; the caller has checked the id. A depth of 0 stops at
// the row, a positive one counts down by one a level, and a negative one stays -1 and takes the
// whole subtree. Depth 1 from the root gives the root and its direct children, whose own child
// lists are empty.
GVariant* menu_layout(const std::vector<TrayMenuItem>& items, int32_t id, int32_t depth, const WantedProperties& wanted) {
    const TrayMenuItem& item = items[static_cast<size_t>(id)];
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (depth != 0)
        for (int32_t child : item.children)
            g_variant_builder_add(&children, "v", menu_layout(items, child, depth < 0 ? -1 : depth - 1, wanted));
    return g_variant_new("(i@a{sv}@av)", id, menu_item_properties(item, wanted), g_variant_builder_end(&children));
}

bool known_item(const std::vector<TrayMenuItem>& items, int32_t id) {
    // The sign is tested first, since a negative id cast to size_t would become a huge index.
    return id >= 0 && static_cast<size_t>(id) < items.size();
}

// Takes over the floating reply. The error code beside it has no meaning while the reply is set.
MenuCallAnswer replied(GVariant* reply) { return {GVariantPtr(g_variant_ref_sink(reply)), G_DBUS_ERROR_FAILED, {}, {}}; }

// The null reply is what marks the answer as a failure for the caller.
MenuCallAnswer refused(GDBusError error, std::string message) { return {GVariantPtr(), error, std::move(message), {}}; }

MenuCallAnswer get_layout(const std::vector<TrayMenuItem>& items, uint32_t revision, GVariant* parameters) {
    int32_t parent, depth;
    GVariant* names;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    // "@as" hands out a reference of our own, which this owner releases on the refusal as well as
    // on the reply.
    GVariantPtr names_owner(names);
    if (!known_item(items, parent)) return refused(G_DBUS_ERROR_INVALID_ARGS, "unknown menu item " + std::to_string(parent));
    return replied(g_variant_new("(u@(ia{sv}av))", revision, menu_layout(items, parent, depth, WantedProperties(names))));
}

MenuCallAnswer get_group_properties(const std::vector<TrayMenuItem>& items, uint32_t, GVariant* parameters) {
    GVariant *ids, *names;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    GVariantPtr ids_owner(ids), names_owner(names);
    const WantedProperties wanted(names);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ia{sv})"));
    auto add = [&](int32_t id) {
        g_variant_builder_add(&builder, "(i@a{sv})", id, menu_item_properties(items[static_cast<size_t>(id)], wanted));
    };
    size_t count = 0;
    // The ids are read in place, so this pointer holds just as long as `ids_owner`.
    const auto* named = static_cast<const int32_t*>(g_variant_get_fixed_array(ids, &count, sizeof(int32_t)));
    // No ids named means every row, the root included.
    if (count == 0) {
        for (const TrayMenuItem& item : items) add(item.id);
    } else {
        // Unknown and repeated ids are passed over without an error. With 4 rows, [2, 2, 9] gives
        // the properties of item 2 once.
        MenuIdSorter sorter(items.size());
        for (size_t i = 0; i < count; ++i)
            if (sorter.take(named[i])) add(named[i]);
    }
    return replied(g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&builder)));
}

MenuCallAnswer get_property(const std::vector<TrayMenuItem>& items, uint32_t, GVariant* parameters) {
    int32_t id;
    const char* property;
    g_variant_get(parameters, "(i&s)", &id, &property);
    GVariantPtr value;
    if (known_item(items, id)) {
        // All properties of the row are built and the one asked for is picked out. A property the
        // row does not carry, such as "shortcut" on an item without an accelerator, is refused
        // just like an unknown id.
        GVariantPtr properties(
            g_variant_ref_sink(menu_item_properties(items[static_cast<size_t>(id)], WantedProperties::all())));
        // The lookup gives the value without its variant wrapper, so the reply below wraps it
        // again for the "v" argument.
        value = GVariantPtr(g_variant_lookup_value(properties.get(), property, nullptr));
    }
    if (!value)
        return refused(G_DBUS_ERROR_INVALID_ARGS,
                       "no property " + std::string(property) + " on menu item " + std::to_string(id));
    return replied(g_variant_new("(v)", value.get()));
}

// Only clicks do anything.
MenuCallAnswer event(const std::vector<TrayMenuItem>& items, uint32_t, GVariant* parameters) {
    int32_t id;
    const char* event_id;
    // The null pointers skip the event's data and timestamp. The "&s" text points into
    // `parameters` and is not freed.
    g_variant_get(parameters, "(i&svu)", &id, &event_id, nullptr, nullptr);
    if (!known_item(items, id)) return refused(G_DBUS_ERROR_INVALID_ARGS, "unknown menu item " + std::to_string(id));
    // Other events on a known item get the same empty reply, with no click noted.
    MenuCallAnswer answer = replied(g_variant_new("()"));
    if (std::strcmp(event_id, "clicked") == 0) answer.clicked.push_back(id);
    return answer;
}

// Each item is clicked at most once a call.
MenuCallAnswer event_group(const std::vector<TrayMenuItem>& items, uint32_t, GVariant* parameters) {
    GVariantIter* events;
    g_variant_get(parameters, "(a(isvu))", &events);
    MenuIdSorter sorter(items.size());
    std::vector<int32_t> clicked;
    int32_t id;
    const char* event_id;
    GVariant* data;
    uint32_t timestamp;
    // The loop frees `data` before it reads the next event and at the end, so leaving it early
    // would leak the current one.
    while (g_variant_iter_loop(events, "(i&svu)", &id, &event_id, &data, &timestamp)) {
        // Another event leaves the id free, so a later click on it still counts. With 4 rows, the
        // events hover 2, click 2, click 2, click 9 give one click on 2 and report 9 as unknown.
        if (std::strcmp(event_id, "clicked") != 0)
            sorter.check(id);
        else if (sorter.take(id))
            clicked.push_back(id);
    }
    g_variant_iter_free(events);
    // Unknown ids do not fail the call as they do in `event`; they are listed in the reply, and
    // the clicks on known items still go through.
    MenuCallAnswer answer = replied(g_variant_new("(@ai)", int32_array(sorter.unknown())));
    answer.clicked = std::move(clicked);
    return answer;
}

MenuCallAnswer about_to_show(const std::vector<TrayMenuItem>&, uint32_t, GVariant*) {
    // The rows are complete from the numbering on, so opening a submenu never asks for an update,
    // whatever the id.
    return replied(g_variant_new("(b)", FALSE));
}

MenuCallAnswer about_to_show_group(const std::vector<TrayMenuItem>& items, uint32_t, GVariant* parameters) {
    GVariant* ids;
    g_variant_get(parameters, "(@ai)", &ids);
    GVariantPtr ids_owner(ids);
    size_t count = 0;
    const auto* named = static_cast<const int32_t*>(g_variant_get_fixed_array(ids, &count, sizeof(int32_t)));
    MenuIdSorter sorter(items.size());
    // Repeats need no care here: a known id leaves no trace, and an unknown one is noted once.
    for (size_t i = 0; i < count; ++i) sorter.check(named[i]);
    return replied(g_variant_new("(@ai@ai)", int32_array({}), int32_array(sorter.unknown())));
}

// Answers every method of com.canonical.dbusmenu: a row per method.
struct MenuMethodRow {
    std::string_view name;
    // One signature serves all rows, so functions that need no revision or no arguments leave
    // those parameters unnamed.
    MenuCallAnswer (*answer)(const std::vector<TrayMenuItem>& items, uint32_t revision, GVariant* parameters);
};
// A method that the exported interface declares needs a row here, or its callers are told that it
// does not exist.
constexpr MenuMethodRow kMenuMethods[] = {
    {"GetLayout", get_layout},
    {"GetGroupProperties", get_group_properties},
    {"GetProperty", get_property},
    {"Event", event},
    {"EventGroup", event_group},
    {"AboutToShow", about_to_show},
    {"AboutToShowGroup", about_to_show_group},
};

}  // namespace

std::vector<TrayMenuItem> number_menu(const Menu& menu) {
    // Row 0 is the root: the defaults of a row already give it id 0 and no entry. An empty menu
    // yields this row alone.
    std::vector<TrayMenuItem> items(1);
    IconDataCache icons;
    number_entries(menu.entries, 0, items, icons);
    return items;
}

bool MenuIdSorter::take(int32_t id) {
    if (!known(id)) {
        note_unknown(id);
        return false;
    }
    // A repeat is turned down like an unknown id, but it is not reported as an error.
    if (taken_[static_cast<size_t>(id)]) return false;
    taken_[static_cast<size_t>(id)] = true;
    return true;
}

void MenuIdSorter::check(int32_t id) {
    if (!known(id)) note_unknown(id);
}

void MenuIdSorter::note_unknown(int32_t id) {
    // The size is tested first, so once the list is full further unknown ids cost no search, and
    // before that the search covers fewer than 64 ids.
    if (unknown_.size() < kMaxReportedMenuIds && std::find(unknown_.begin(), unknown_.end(), id) == unknown_.end())
        unknown_.push_back(id);
}

WantedProperties::WantedProperties(GVariant* names) {
    // Leaves the mask at all ones.
    if (!names || g_variant_n_children(names) == 0) return;  // all
    // Bit i stands for entry i of the name table: ["label", "enabled"] sets bits 1 and 2, a mask
    // of 6. Names outside the table set nothing, so a list of only such names selects no property
    // at all.
    mask_ = 0;
    GVariantIter iter;
    g_variant_iter_init(&iter, names);
    const char* name;
    while (g_variant_iter_next(&iter, "&s", &name))
        for (size_t i = 0; i < std::size(item_property_names); ++i)
            if (item_property_names[i] == name) mask_ |= 1u << i;
}

bool WantedProperties::operator()(std::string_view name) const {
    for (size_t i = 0; i < std::size(item_property_names); ++i)
        if (item_property_names[i] == name) return mask_ & (1u << i);
    // A name missing from the table is never wanted, not even by all(); a new property has to be
    // added there before it is sent.
    return false;
}

GVariant* menu_item_properties(const TrayMenuItem& item, const WantedProperties& wanted) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    // The root has no entry to read from, so it says just that it holds children.
    if (!item.entry) {
        if (wanted("children-display"))
            g_variant_builder_add(&builder, "{sv}", "children-display", g_variant_new_string("submenu"));
        return g_variant_builder_end(&builder);
    }
    const MenuEntry& entry = *item.entry;
    // A separator carries its type, "enabled" and "visible", and none of the properties of a
    // clickable item.
    if (entry.separator) {
        if (wanted("type"))
            g_variant_builder_add(&builder, "{sv}", "type", g_variant_new_string("separator"));
    } else {
        if (wanted("label"))
            g_variant_builder_add(&builder, "{sv}", "label",
                                  g_variant_new_string(menu_label(entry.text).c_str()));
        if (is_submenu(entry) && wanted("children-display"))
            g_variant_builder_add(&builder, "{sv}", "children-display", g_variant_new_string("submenu"));
        if (entry.accelerator && wanted("shortcut"))
            g_variant_builder_add(&builder, "{sv}", "shortcut", shortcut(*entry.accelerator));
        if (item.icon_data && wanted("icon-data"))
            g_variant_builder_add(&builder, "{sv}", "icon-data", item.icon_data.get());
        // `checked` has three states: unset sends neither toggle property, while false and true
        // send a checkmark with state 0 or 1.
        if (entry.checked && wanted("toggle-type"))
            g_variant_builder_add(&builder, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
        if (entry.checked && wanted("toggle-state"))
            g_variant_builder_add(&builder, "{sv}", "toggle-state", g_variant_new_int32(*entry.checked ? 1 : 0));
    }
    if (wanted("enabled"))
        g_variant_builder_add(&builder, "{sv}", "enabled", g_variant_new_boolean(entry.enabled));
    if (wanted("visible"))
        g_variant_builder_add(&builder, "{sv}", "visible", g_variant_new_boolean(TRUE));
    return g_variant_builder_end(&builder);
}

MenuCallAnswer answer_menu_call(const std::vector<TrayMenuItem>& items, uint32_t revision, std::string_view method,
                                GVariant* parameters) {
    for (const MenuMethodRow& row : kMenuMethods)
        if (row.name == method) return row.answer(items, revision, parameters);
    // The method name is compared exactly, including case.
    return refused(G_DBUS_ERROR_UNKNOWN_METHOD, "no method " + std::string(method));
}

}  // namespace kavro::platform::gtk
