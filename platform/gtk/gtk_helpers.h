// Small pieces of the GTK back end that need no window to be exercised.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

namespace kavro::platform::gtk {

// Runs `task` on the event-loop thread on a later turn of the loop. Posted
// work runs at default priority, ahead of redraws, so answers are not held
// back by a busy page. Any thread.
void post_task(std::function<void()> task);

// The standard actions this desktop performs, under their names ("quit",
// "close-window", ...); null for services, hide, hide_others, show_all and
// bring_all_to_front, which have no counterpart here.
const char* action_name(StandardAction action);

// A copy of the image's pixels, scaled down to at most `largest_side` pixels
// a side (its proportions kept) when it is larger; null for an image
// without pixels.
GObjectPtr<GdkPixbuf> pixbuf_within(const RgbaImage& image, uint32_t largest_side);

// The theme a dark variant's name is made from: "Adwaita" for
// "Adwaita-dark" (also ":dark", "_dark", in any case); none for a name of no
// dark variant.
std::optional<std::string> light_variant(std::string_view theme_name);

// "dark" when the desktop asks for a dark variant (the prefer-dark setting,
// or a theme named as one: light_variant), else "light".
std::string theme_from(std::string_view theme_name, bool prefer_dark);
std::string theme_name(GtkSettings* settings);

// Local file paths of the "file:" URIs of a dropped "text/uri-list"; other
// URIs are left out.
std::vector<std::string> file_paths_from_uris(const char* const* uris);

// Whether two absolute URIs have one origin: scheme, host and port (a
// scheme's default port written out or not). False when either is not an
// absolute URI or names no host.
bool same_origin(const char* a, const char* b);

}  // namespace kavro::platform::gtk
