// Geometry and states of the shell's windows, in the physical pixels the
// seam speaks, and the monitors they can be on.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "platform/platform.h"

namespace kavro::platform::gtk {

// One shell window as these operations see it.
struct WindowParts {
    GtkWindow* window;
    GtkWidget* content;   // the web view: its size is the window's inner size
    int menu_bar_height;  // logical pixels of the window's own menu bar above the content
};

// A whole window's size in logical pixels.
struct WindowSize {
    int width, height;
};

// The size to give a window at `scale` whose content is to be width × height
// physical pixels: the menu bar sits inside the window, above the content.
// Each side at least 1 and at most kLargestWindowExtent physical pixels.
WindowSize window_size_for(uint32_t width, uint32_t height, int scale, int menu_bar_height);

// Before the window is first shown these set where and how it first appears.
void set_decorated(const WindowParts& parts, bool decorated);
void set_outer_position(const WindowParts& parts, int32_t x, int32_t y);
// Returns the size in logical pixels.
Size set_inner_size(const WindowParts& parts, uint32_t width, uint32_t height);
void maximize(const WindowParts& parts);
void set_fullscreen(const WindowParts& parts, bool fullscreen);
void show(const WindowParts& parts);

std::vector<Monitor> connected_monitors();

}  // namespace kavro::platform::gtk
