#include "src/lib/links.h"

#include "config/app_links.h"
#include "services/builtin/event/event_service.h"
#include "src/lib/app.h"
#include "src/lib/logging.h"
#include "src/lib/windows.h"

namespace kavro {

void open_links(AppHandle app, services::EventService& events, const std::vector<std::string>& links,
                const std::string& startup_id) {
    if (links.empty()) return;
    const std::string& link = links.back();
    // Guards the origin rule: nothing but a page of the web application
    // itself opens, whatever another program on the bus passes.
    auto target = config::link_target(link, app.context.url_scheme, app.context.base_url);
    if (!target) {
        // The link itself stays out of the log: a sign-in code travels in it.
        app_logger().warn("{} ({} bytes)", target.error(), link.size());
        return;
    }

    const std::string& main = app.context.main_window.label;
    if (!app.platform.has_window(main)) {
        platform::WindowSpec spec = main_window_spec(app.context);
        spec.url = *target;
        (void)create_window(app, spec);
        return;
    }
    if (!events.emit_to_webview(main, std::string(services::kOpenUrlEvent), Json{{"url", link}}))
        (void)app.platform.load_url(main, *target);
    (void)app.platform.raise_window(main, startup_id);
}

}  // namespace kavro
