#include "platform/gtk/gtk_platform_internal.h"

namespace kavro::platform::gtk {

// ------------------------------------------------------------------- tray --

Result<> GtkPlatform::create_tray(const TraySpec& spec) {
    auto entry = TrayEntry::create(spec, ++tray_count_, tray_icons_,
                                   [weak = std::weak_ptr<Liveness>(liveness_)](StandardAction action) {
                                       auto alive = weak.lock();
                                       if (alive && alive->platform)
                                           alive->platform->perform(action, alive->platform->active_window());
                                   });
    if (!entry) return fail(entry.error());
    trays_.push_back(std::move(*entry));
    return {};
}

}  // namespace kavro::platform::gtk
