// Links into the application: the desktop hands the running shell a link of
// the application's scheme (a sign-in redirect coming back from the system
// browser, a link to a lap someone shared). The main window comes to the
// front, opened again if the user had closed it, and shows the web
// application's page the link names, or, when its page subscribed to
// "bridge://open-url", receives the link as that event instead.
#pragma once

#include <string>
#include <vector>

#include "src/lib/app_handle.h"

namespace kavro {

namespace services { class EventService; }

// Opens the last of `links` (a launcher that passes several means the one
// chosen last); `startup_id` is the id of the launch that asked. A link that
// config::link_target refuses is logged and leaves every window as it was.
void open_links(AppHandle app, services::EventService& events, const std::vector<std::string>& links,
                const std::string& startup_id);

}  // namespace kavro
