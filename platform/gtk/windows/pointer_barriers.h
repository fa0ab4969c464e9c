// Barriers of the X server (XFixes pointer barriers) that keep the pointer
// within a rectangle of the screen: a window's confinement of the pointer.
// Unlike a pointer grab, they leave the pointer's events to go where they
// go, so the page goes on hearing its pointer.
#pragma once

#include <gdk/gdkx.h>

#include <array>
#include <memory>
#include <optional>

#include "platform/windows.h"
#include "support/result.h"

namespace kavro::platform::gtk {

// Event-loop thread.
class PointerBarriers {
public:
    // Fails when the display is not an X11 display, or its server has no
    // pointer barriers (XFixes 5).
    static Result<std::unique_ptr<PointerBarriers>> create(GdkDisplay* display);
    ~PointerBarriers();
    PointerBarriers(const PointerBarriers&) = delete;
    PointerBarriers& operator=(const PointerBarriers&) = delete;

    // Barriers along the rectangle's four sides (root coordinates, physical
    // pixels) instead of the earlier ones; a pointer outside it is moved to
    // its nearest point within first.
    void enclose(const PixelRect& rect);
    // Moves a pointer that got past the barriers (the server lets a large
    // diagonal step from a pointer resting on one go through) back to the
    // nearest point within the rectangle.
    void bring_back();

private:
    explicit PointerBarriers(GdkDisplay* display) : display_(display) {}
    void remove();
    // Moves the pointer within `rect` if it is outside.
    void keep_within(const PixelRect& rect);

    GdkDisplay* display_;
    std::array<XID, 4> barriers_{};
    std::optional<PixelRect> rect_;
};

}  // namespace kavro::platform::gtk
