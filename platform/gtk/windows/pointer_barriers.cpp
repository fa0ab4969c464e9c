/*
 * Confines the pointer with one X server barrier along each side of a rectangle, and warps a
 * pointer that is outside back in. Objects come only from create(), which checks for X11 and
 * XFixes 5 first, so the other methods do not test for them again. rect_ is the rectangle in
 * force: enclose() sets it last, remove() clears it, and bring_back() does nothing without it.
 */
#include "platform/gtk/windows/pointer_barriers.h"

#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <utility>

namespace kavro::platform::gtk {

Result<std::unique_ptr<PointerBarriers>> PointerBarriers::create(GdkDisplay* display) {
    if (!display || !GDK_IS_X11_DISPLAY(display)) return fail("the pointer can only be confined on an X11 display");
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    // The version is asked for only once the extension is known to be there.
    if (!XFixesQueryExtension(x, &event_base, &error_base) || !XFixesQueryVersion(x, &major, &minor) || major < 5)
        return fail("the pointer cannot be confined: the X server has no pointer barriers");
    return std::unique_ptr<PointerBarriers>(new PointerBarriers(display));
}

PointerBarriers::~PointerBarriers() { remove(); }

void PointerBarriers::remove() {
    // Cleared even when the display is closed, so bring_back() has no stale rectangle to act on.
    rect_.reset();
    if (gdk_display_is_closed(display_)) return;  // the barriers went with the connection
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    // Each id is zeroed as it is destroyed, so a repeated call, such as the destructor's, destroys
    // nothing twice.
    for (XID& barrier : barriers_)
        if (barrier) XFixesDestroyPointerBarrier(x, std::exchange(barrier, 0));
    XFlush(x);
}

void PointerBarriers::enclose(const PixelRect& rect) {
    // An empty rectangle has no pixel to hold the pointer: right - 1 would lie below left, which
    // std::clamp does not allow.
    if (rect.width == 0 || rect.height == 0) return remove();
    if (rect_ && rect_->x == rect.x && rect_->y == rect.y && rect_->width == rect.width &&
        rect_->height == rect.height)
        return;
    remove();
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    const Window root = DefaultRootWindow(x);
    const int left = rect.x, top = rect.y;
    const int right = rect.x + static_cast<int>(rect.width), bottom = rect.y + static_cast<int>(rect.height);

    // The barriers themselves leave a pointer outside where it is.
    keep_within(rect);

    // Each side lets the pointer move only inwards across it: it stops on
    // the first and last column and row of the rectangle.
    barriers_ = {
        XFixesCreatePointerBarrier(x, root, left, top, left, bottom, BarrierPositiveX, 0, nullptr),
        XFixesCreatePointerBarrier(x, root, right, top, right, bottom, BarrierNegativeX, 0, nullptr),
        XFixesCreatePointerBarrier(x, root, left, top, right, top, BarrierPositiveY, 0, nullptr),
        XFixesCreatePointerBarrier(x, root, left, bottom, right, bottom, BarrierNegativeY, 0, nullptr),
    };
    XFlush(x);
    rect_ = rect;
}

void PointerBarriers::bring_back() {
    if (rect_ && !gdk_display_is_closed(display_)) keep_within(*rect_);
}

void PointerBarriers::keep_within(const PixelRect& rect) {
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    const Window root = DefaultRootWindow(x);
    const int left = rect.x, top = rect.y;
    const int right = rect.x + static_cast<int>(rect.width), bottom = rect.y + static_cast<int>(rect.height);
    Window root_back = 0, child = 0;
    int px = 0, py = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    // right and bottom are exclusive: with left 100 and width 200, right is 300, and a pointer at
    // 350 goes to 299. A pointer on another X screen makes the query return False and stays where
    // it is.
    if (XQueryPointer(x, root, &root_back, &child, &px, &py, &wx, &wy, &mask) &&
        (px < left || px >= right || py < top || py >= bottom)) {
        XWarpPointer(x, None, root, 0, 0, 0, 0, std::clamp(px, left, right - 1), std::clamp(py, top, bottom - 1));
        XFlush(x);
    }
}

}  // namespace kavro::platform::gtk
