// The tray: the start-up hook that creates the menu tray entry, and the
// handler of its menu.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "src/lib/app_handle.h"
#include "support/result.h"

namespace kavro {

// The menu tray entry: "Open Dashboard", "Open Pro Studio", "Quit Kavro".
platform::TraySpec menu_tray_entry(AppHandle app);

// The entry the configuration declares (no menu).
platform::TraySpec configured_tray_entry(const config::AppContext& context);

// Runs once when the event loop is ready, after the main window exists:
// creates the menu tray entry, which the caller keeps.
Result<std::unique_ptr<platform::TrayHandle>> startup_hook(AppHandle app);

// What choosing a tray menu item does.
void handle_tray_menu_item(AppHandle app, const std::string& item_id);

}  // namespace kavro
