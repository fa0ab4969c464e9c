#include "platform/gtk/display_loss.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <utility>

namespace kavro::platform::gtk {
namespace {

// Xlib's handlers take no data of ours but the exit handler's; one display
// is watched per process.
std::function<void()>& lost_handler() {
    static std::function<void()> handler;
    return handler;
}

// Returning from the error handler hands over to the exit handler below
// (GDK's own handler would end the process here).
int on_io_error(Display*) { return 0; }

// Returning from here leaves the display marked broken: Xlib answers every
// later call on it at once, with nothing, instead of ending the process.
void on_io_error_exit(Display*, void*) {
    if (auto handler = std::exchange(lost_handler(), nullptr)) handler();
}

}  // namespace

void watch_for_display_loss(GdkDisplay* display, std::function<void()> on_lost) {
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    lost_handler() = std::move(on_lost);
    XSetIOErrorHandler(on_io_error);
    XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), on_io_error_exit, nullptr);
}

}  // namespace kavro::platform::gtk
