/*
 * Each signal becomes a main-loop source holding the address of `quit_`, so the object must stay
 * in place until its destructor removes them.
 */
#include "platform/gtk/exit_signals.h"

#include <glib-unix.h>

#include <csignal>

namespace kavro::platform::gtk {

ExitSignals::ExitSignals(std::function<void()> quit) : quit_(std::move(quit)) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sources_.push_back(g_unix_signal_add(
            signal,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                // Keeps the source, so its id stays valid for the destructor.
                return G_SOURCE_CONTINUE;
            },
            &quit_));
}

ExitSignals::~ExitSignals() {
    for (unsigned source : sources_) g_source_remove(source);
}

}  // namespace kavro::platform::gtk
