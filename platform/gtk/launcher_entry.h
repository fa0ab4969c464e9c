// The application's entry in docks and launchers: its progress, sent on the
// session bus as the launcher-entry protocol docks read
// (com.canonical.Unity.LauncherEntry): an `Update` signal keyed by the
// application's desktop entry ("application://<identifier>.desktop"), and
// `Query` for a dock that starts later.
#pragma once

#include <gio/gio.h>

#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/session_bus.h"
#include "platform/windows.h"

namespace kavro::platform::gtk {

// Every member runs on the event-loop thread.
class LauncherEntry {
public:
    // On `bus` (none: progress is kept but shown nowhere), which outlives
    // this; the entry comes back with the bus, with what it showed.
    LauncherEntry(const std::string& identifier, SessionBus* bus);
    ~LauncherEntry();
    LauncherEntry(const LauncherEntry&) = delete;
    LauncherEntry& operator=(const LauncherEntry&) = delete;

    void set(const LauncherProgress& progress);

    // The object path the entry is on: the identifier's path with
    // "/LauncherEntry" ("/app/kavro/desktop/LauncherEntry").
    const std::string& path() const { return path_; }

private:
    void attach(GDBusConnection* connection);
    void detach();
    // { progress, progress-visible, urgent }
    GVariant* properties() const;
    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                               GVariant*, GDBusMethodInvocation* invocation, gpointer self);

    std::string app_uri_;
    std::string path_;
    SessionBus* bus_;
    SessionBus::WatchId watch_ = 0;
    GObjectPtr<GDBusConnection> connection_;
    guint registration_ = 0;
    double fraction_ = 0;
    bool visible_ = false, urgent_ = false;
};

}  // namespace kavro::platform::gtk
