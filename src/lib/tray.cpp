#include "src/lib/tray.h"

#include <spdlog/spdlog.h>

#include <array>
#include <string_view>

#include "src/lib/logging.h"
#include "src/lib/windows.h"

namespace kavro {
namespace {

constexpr std::string_view kTooltip = "Kavro Racing Analytics";

struct TrayMenuItem {
    std::string_view id;
    std::string_view text;
    void (*action)(AppHandle);
};

void focus_dashboard(AppHandle app) {
    // The main window is not recreated when the user closed it.
    if (app.platform.has_window("main")) (void)app.platform.focus_window("main");
}

void open_tray_pro_studio(AppHandle app) {
    // No test for an open window: a second "Open Pro Studio" fails on the
    // duplicate label, which is ignored, so nothing visible happens.
    (void)create_window(app, {.label = "pro_studio", .url = app.context.base_url + "/pro",
                              .title = "Kavro Pro Studio", .inner_size = {1400, 900},
                              .centered = true});
}

// As the application menu's Quit: the pages are asked first.
void quit(AppHandle app) { app.platform.request_quit(); }

// In display order.
constexpr std::array<TrayMenuItem, 3> kTrayMenu = {{
    {"dashboard", "Open Dashboard", focus_dashboard},
    {"pro_studio", "Open Pro Studio", open_tray_pro_studio},
    {"quit", "Quit Kavro", quit},
}};

}  // namespace

platform::TraySpec configured_tray_entry(const config::AppContext& context) {
    return {.id = context.tray.id.empty() ? "main" : context.tray.id,
            .icon = context.tray_icon.view(),
            .icon_is_template = context.tray.icon_is_template,
            .tooltip = context.tray.tooltip,
            .menu_on_left_click = context.tray.menu_on_left_click};
}

platform::TraySpec menu_tray_entry(AppHandle app) {
    platform::Menu menu;
    for (const TrayMenuItem& item : kTrayMenu)
        menu.entries.push_back({.id = std::string(item.id), .text = std::string(item.text)});
    // The desktop shows nothing recognisable for an entry without an image,
    // so the menu entry carries the configured tray image too.
    return {.icon = app.context.tray_icon.view(),
            .icon_is_template = app.context.tray.icon_is_template,
            .tooltip = std::string(kTooltip),
            .menu = std::move(menu),
            .menu_on_left_click = true,
            .on_menu_item = [app](const std::string& id) { handle_tray_menu_item(app, id); }};
}

Result<std::unique_ptr<platform::TrayHandle>> startup_hook(AppHandle app) {
    auto created = app.platform.create_tray(menu_tray_entry(app));
    if (!created) return created;
    app_logger().info("Kavro Desktop started");
    return created;
}

void handle_tray_menu_item(AppHandle app, const std::string& item_id) {
    for (const TrayMenuItem& item : kTrayMenu)
        if (item.id == item_id) return item.action(app);
}

}  // namespace kavro
