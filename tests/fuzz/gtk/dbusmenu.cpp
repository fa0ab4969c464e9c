// Feeds the dbusmenu methods of a tray entry's menu with every argument
// their types allow (what any program on the session bus may send). A call
// either fails with the documented error (an unknown item, an unknown
// method) or answers with the method's out type; an answer names each known
// item at most once and never grows with the call (unknown ids at most 64,
// each once); only clicks click, each known item at most once a call. The
// input: a byte choosing the menu, a byte choosing the method, then the
// arguments in GVariant's serialised form.
#include <algorithm>
#include <set>

#include "platform/gtk/trays/menu_calls.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/gtk/bus_message.h"

namespace {

using namespace kavro::platform;
using namespace kavro::platform::gtk;

struct Method {
    const char* name;
    const char* in;
    const char* out;
};
constexpr Method kMethods[] = {
    {"GetLayout", "(iias)", "(u(ia{sv}av))"},
    {"GetGroupProperties", "(aias)", "(a(ia{sv}))"},
    {"GetProperty", "(is)", "(v)"},
    {"Event", "(isvu)", "()"},
    {"EventGroup", "(a(isvu))", "(ai)"},
    {"AboutToShow", "(i)", "(b)"},
    {"AboutToShowGroup", "(ai)", "(aiai)"},
    {"Unknown", "()", ""},
};

// The tray menu as the shell shows it, with a submenu and a check item; or
// none beyond its root.
Menu tray_menu(bool empty) {
    Menu menu;
    if (empty) return menu;
    MenuEntry sub{.id = "views", .text = "_Views"};
    sub.submenu = {MenuEntry{.id = "map", .text = "Map"}, MenuEntry{.id = "laps", .text = "Laps", .checked = true}};
    menu.entries = {MenuEntry{.id = "dashboard", .text = "Open Dashboard"},
                    MenuEntry{.id = "pro_studio", .text = "Open Pro Studio", .enabled = false},
                    sub,
                    MenuEntry{.separator = true},
                    MenuEntry{.action = StandardAction::quit, .text = "Quit Kavro"}};
    return menu;
}

std::vector<int32_t> ints(GVariant* array) {
    size_t count = 0;
    const auto* values = static_cast<const int32_t*>(g_variant_get_fixed_array(array, &count, sizeof(int32_t)));
    return std::vector<int32_t>(values, values + count);
}

bool unique(const std::vector<int32_t>& ids) { return std::set<int32_t>(ids.begin(), ids.end()).size() == ids.size(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavro::fuzz::InputReader input(data, size);
    const Menu menu = tray_menu(input.byte() & 1);
    const Method& method = kMethods[input.byte() % std::size(kMethods)];
    const std::string_view serialised = input.rest();

    const std::vector<TrayMenuItem> items = number_menu(menu);
    const auto known = [&](int32_t id) { return id >= 0 && static_cast<size_t>(id) < items.size(); };
    const GVariantPtr parameters = kavro::fuzz::bus_arguments(method.in, serialised);
    if (!parameters) return 0;  // GDBus would not deliver it
    const uint32_t revision = 7;
    const MenuCallAnswer answer = answer_menu_call(items, revision, method.name, parameters.get());

    if (std::string_view(method.name) == "Unknown") {
        KAVRO_FUZZ_CHECK(!answer.reply && answer.error == G_DBUS_ERROR_UNKNOWN_METHOD, "an unknown method fails");
        return 0;
    }
    if (!answer.reply) {
        KAVRO_FUZZ_CHECK(answer.error == G_DBUS_ERROR_INVALID_ARGS && !answer.message.empty(),
                         std::string(method.name) + " fails only for what the menu does not have");
        KAVRO_FUZZ_CHECK(answer.clicked.empty(), "a failed call clicks nothing");
        return 0;
    }
    GVariant* reply = answer.reply.get();
    KAVRO_FUZZ_CHECK(g_variant_is_of_type(reply, G_VARIANT_TYPE(method.out)),
                     std::string(method.name) + " answers " + method.out + ", not " + g_variant_get_type_string(reply));
    KAVRO_FUZZ_CHECK(g_variant_get_size(reply) < 64 * 1024, "an answer is bounded by the menu, not by the call");
    KAVRO_FUZZ_CHECK(unique(answer.clicked) && std::all_of(answer.clicked.begin(), answer.clicked.end(), known),
                     "each known item is clicked at most once");

    const std::string_view name = method.name;
    if (name == "GetLayout") {
        uint32_t answered_revision = 0;
        int32_t id = -1;
        g_variant_get(reply, "(u(ia{sv}av))", &answered_revision, &id, nullptr, nullptr);
        int32_t parent = 0;
        g_variant_get_child(parameters.get(), 0, "i", &parent);
        KAVRO_FUZZ_CHECK(answered_revision == revision && id == parent, "the layout of the item asked for");
    } else if (name == "GetGroupProperties") {
        GVariantPtr named(g_variant_get_child_value(parameters.get(), 0));
        std::vector<int32_t> expected;
        for (int32_t id : ints(named.get()))
            if (known(id) && std::find(expected.begin(), expected.end(), id) == expected.end()) expected.push_back(id);
        if (ints(named.get()).empty())
            for (const auto& item : items) expected.push_back(item.id);
        GVariantPtr rows(g_variant_get_child_value(reply, 0));
        std::vector<int32_t> answered;
        for (size_t i = 0; i < g_variant_n_children(rows.get()); ++i) {
            int32_t id = -1;
            g_variant_get_child(rows.get(), i, "(ia{sv})", &id, nullptr);
            answered.push_back(id);
        }
        KAVRO_FUZZ_CHECK(answered == expected, "the properties of each known item named, once, in order");
    } else if (name == "EventGroup" || name == "AboutToShowGroup") {
        GVariantPtr errors(g_variant_get_child_value(reply, name == "EventGroup" ? 0 : 1));
        const std::vector<int32_t> unknown = ints(errors.get());
        KAVRO_FUZZ_CHECK(unique(unknown) && unknown.size() <= kMaxReportedMenuIds &&
                             std::none_of(unknown.begin(), unknown.end(), known),
                         "unknown ids are reported once each, at most 64");
    }
    if (name != "Event" && name != "EventGroup") KAVRO_FUZZ_CHECK(answer.clicked.empty(), "only events click");
    return 0;
}
