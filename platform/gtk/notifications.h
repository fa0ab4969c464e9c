// The desktop's notification service (org.freedesktop.Notifications on the
// session bus), as the shell uses it: show or update a notification, hear
// which action the user chose, close it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/session_bus.h"

namespace kavro::platform::gtk {

// The key of the action a click on the notification itself invokes.
inline constexpr const char* kDefaultAction = "default";

struct NotificationSpec {
    std::string summary;
    std::string body;
    // (key, label) pairs in the order shown; `kDefaultAction` for a click.
    std::vector<std::pair<std::string, std::string>> actions;
    // The notification to update in place (an id `show` reported), or 0.
    uint32_t replaces = 0;
    std::string category;          // "transfer", "transfer.complete", ...
    int progress = -1;             // 0 to 100 while something runs, else -1
    bool transient = false;        // kept out of the desktop's history
};

// What happens to one notification afterwards. Both run on the event-loop
// thread, at most until the notification is closed.
struct NotificationHandlers {
    std::function<void(const std::string& action)> on_action;
    std::function<void()> on_closed;
};

class Notifications {
public:
    // `application_name` and `icon` go with every notification (the icon as
    // pixels, the identifier as the desktop entry and the icon's name). On
    // `bus` (none: no notification is shown), which outlives this; while the
    // bus is away nothing is shown, and the notifications shown before it
    // went count as closed.
    Notifications(std::string application_name, std::string identifier, RgbaPixels icon, SessionBus* bus);
    ~Notifications();
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;

    // Shows `spec` (or updates the notification it replaces); `shown` gets
    // the id the service gave it, or 0 when there is no service (the shell
    // goes on without). Event-loop thread.
    void show(const NotificationSpec& spec, NotificationHandlers handlers,
              std::function<void(uint32_t id)> shown = {});
    // Asks the service to close the notification; its handlers go at once.
    void close(uint32_t id);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace kavro::platform::gtk
