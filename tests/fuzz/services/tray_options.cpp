// Feeds the tray service's options of "new" (id, icon, menu, title,
// tooltip, the left-click flags, the template flag) through the service on
// the fake platform. Each call gets one answer: [rid, id] of an entry that
// is on the desktop as the options describe it (its id, its title and
// tooltip as a panel shows them: the page's text or its start and "…",
// within 200 characters on one line and 2,000 on 40 lines; the menu's
// entries; the icon's size; the left click), and a second entry of the same
// id is refused; or an argument failure naming an option, or a text of a
// menu or icon that cannot be used, with nothing left on the desktop. The
// input: the call's JSON body, in which [1, kind] names a Menu and [2,
// kind] a MenuItem made beforehand, and the icon 1 an image of 3 x 2.
#include <algorithm>
#include <cstdlib>

#include "services/builtin/image/image.h"
#include "services/builtin/menu/menu_service.h"
#include "services/builtin/tray/tray_service.h"
#include "support/utf8.h"
#include "tests/fuzz/services/service_host.h"

namespace {

using kavro::Json;
using kavro::fuzz::shown;
namespace services = kavro::services;

size_t characters(std::string_view text) {
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

void check_readable(std::string_view shown_text, std::string_view original, size_t max_chars, size_t max_lines,
                    std::string_view what) {
    KAVRO_FUZZ_CHECK(kavro::utf8::is_valid(shown_text), std::string(what) + " stays UTF-8");
    KAVRO_FUZZ_CHECK(characters(shown_text) <= max_chars, std::string(what) + " has at most its characters");
    KAVRO_FUZZ_CHECK(size_t(std::count(shown_text.begin(), shown_text.end(), '\n')) < max_lines,
                     std::string(what) + " has at most its lines");
    if (shown_text == original) return;
    constexpr std::string_view ellipsis = "…";
    KAVRO_FUZZ_CHECK(shown_text.ends_with(ellipsis) && original.starts_with(shown_text.substr(0, shown_text.size() - ellipsis.size())),
                     std::string(what) + " is the page's text or its start and \"…\": " + shown(shown_text));
}

void put_premade(Json& value, uint64_t menu, uint64_t item) {
    if (value.is_array() && value.size() == 2 && value[0].is_number_unsigned() && value[1].is_string() &&
        (value[0] == 1 || value[0] == 2))
        value[0] = value[0] == 1 ? menu : item;
    if (value.is_structured())
        for (auto& inner : value) put_premade(inner, menu, item);
}

const char* kOptionNames[] = {"id", "icon", "menu", "tooltip", "title", "iconAsTemplate", "menuOnLeftClick",
                              "showMenuOnLeftClick", "tempDirPath"};

bool names_an_option(const std::string& failure) {
    for (const char* name : kOptionNames)
        if (failure.starts_with("invalid args `" + std::string(name) + "` for command `new`: ")) return true;
    return failure.starts_with("invalid args `options` for command `new`: invalid type: ") ||
           failure.starts_with("invalid args `handler` for command `new`: ");
}

bool is_use_failure(const std::string& failure) {
    return (failure.starts_with("resource `") && (failure.ends_with("` not found") || failure.find("` is a") != std::string::npos)) ||
           (failure.starts_with("menu item `") && failure.find("` is a ") != std::string::npos) ||
           kavro::fuzz::is_image_failure(failure);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        // No path a page names for an icon leads anywhere.
        setenv("HOME", "/nonexistent/kavro-fuzz-home", 1);
        setenv("XDG_CONFIG_HOME", "/nonexistent/kavro-fuzz-home/.config", 1);
        return true;
    }();
    (void)quiet;
    auto parsed = kavro::parse_json(kavro::fuzz::as_text(data, size));
    if (!parsed) return 0;
    Json body = std::move(*parsed);

    kavro::fuzz::FuzzHost host;
    services::menu::MenuService menus;
    services::tray::TrayService trays;
    (void)menus.init(host);
    (void)trays.init(host);
    auto& table = host.shared<services::ResourceTable>();
    kavro::bridge::Call owner;
    owner.webview_label = "main";

    const Json item = kavro::fuzz::call_service(menus, "new", Json{{"kind", "MenuItem"}, {"options", {{"text", "Pause"}}}})
                          ->value("a premade item");
    const Json menu = kavro::fuzz::call_service(menus, "new", Json{{"kind", "Menu"}, {"options", {{"items", Json::array({Json::array({item[0], "MenuItem"})})}}}})
                          ->value("a premade menu");
    const auto image = services::Image::from_rgba(3, 2, std::string(24, '\x7f'));
    const uint64_t image_rid = *table.add(owner, *image);
    put_premade(body, menu[0], item[0]);
    Json* options = body.is_object() && body.contains("options") && body["options"].is_object() ? &body["options"] : nullptr;
    if (options && options->contains("icon") && (*options)["icon"] == 1) (*options)["icon"] = image_rid;

    const size_t held = table.size();
    auto answers = kavro::fuzz::call_service(trays, "new", body);
    if (auto failure = answers->failure("new")) {
        KAVRO_FUZZ_CHECK(names_an_option(*failure) || is_use_failure(*failure),
                         "a refusal names an option or what cannot be used: " + shown(*failure));
        KAVRO_FUZZ_CHECK(host.fake.trays.empty() && table.size() == held, "a refused entry leaves nothing");
        return 0;
    }
    const Json made = answers->value("new");
    KAVRO_FUZZ_CHECK(made.is_array() && made.size() == 2 && made[0].is_number_unsigned() && made[1].is_string(),
                     "new answers [rid, id]: " + made.dump());
    KAVRO_FUZZ_CHECK(host.fake.trays.size() == 1, "one entry on the desktop");
    const auto& entry = host.fake.trays.front();
    const Json given = options ? *options : Json::object();
    auto text = [&](const char* name) {
        return given.contains(name) && given[name].is_string() ? given[name].get<std::string>() : std::string();
    };
    const bool has_id = given.contains("id") && given["id"].is_string();
    KAVRO_FUZZ_CHECK(made[1] == (has_id ? given["id"].get<std::string>() : std::string("tray-icon-1")) &&
                         entry.id == made[1].get<std::string>(),
                     "the page's id, else one of its own: " + made[1].dump());
    check_readable(entry.title, text("title"), 200, 1, "the title");
    check_readable(entry.tooltip, text("tooltip"), 2000, 40, "the tooltip");
    auto flag = [&](const char* name) {
        return given.contains(name) && given[name].is_boolean() ? std::optional(given[name].get<bool>()) : std::nullopt;
    };
    KAVRO_FUZZ_CHECK(entry.menu_on_left_click == flag("menuOnLeftClick").value_or(flag("showMenuOnLeftClick").value_or(true)),
                     "the menu opens on a left click unless the page says otherwise");
    KAVRO_FUZZ_CHECK(entry.icon_is_template == flag("iconAsTemplate").value_or(false), "the template flag as given");
    const bool has_menu = given.contains("menu") && !given["menu"].is_null();
    KAVRO_FUZZ_CHECK(entry.menu.has_value() == has_menu && (!has_menu || entry.menu->entries.size() == 1),
                     "the menu named, with its one item");
    const bool has_icon = given.contains("icon") && !given["icon"].is_null();
    KAVRO_FUZZ_CHECK(entry.icon.has_value() == has_icon, "the icon given");
    if (entry.icon && given["icon"] == image_rid)
        KAVRO_FUZZ_CHECK(entry.icon->width == 3 && entry.icon->height == 2, "the image's size");
    KAVRO_FUZZ_CHECK(table.size() == held + 1, "the entry is a resource of the page's");

    auto again = kavro::fuzz::call_service(trays, "new", body);
    KAVRO_FUZZ_CHECK(again->failure("a second new") == "a tray icon with id `" + made[1].get<std::string>() + "` already exists" ||
                         !has_id,
                     "a second entry of the same id is refused");
    return 0;
}
