// The X server going away under the shell: it crashed, or the session ended
// without telling its programs. GDK's own handler ends the process on the
// spot, silently, with the window state unsaved. Instead the shell hears of
// it and ends its loop, so that its exit work runs without the windows,
// which went with the display.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace kavro::platform::gtk {

// Calls `on_lost` once, on the event-loop thread, from within the X library
// call that found the connection to `display` broken; the call then returns
// as if the display had answered nothing. `on_lost` must not use the
// display. Nothing happens on a display that is not X11.
void watch_for_display_loss(GdkDisplay* display, std::function<void()> on_lost);

}  // namespace kavro::platform::gtk
