// A page's image as a window's icon: window managers keep an icon's pixels
// in a property of the window, which task bars and switchers read, so a
// large image is scaled down first (on a worker: a big one takes a while).
#pragma once

#include <cstdint>
#include <string>

#include "platform/images.h"
#include "services/builtin/image/image.h"

namespace kavro::services::window {

// The largest side of a window's icon: what the largest icons of a desktop
// (a switcher's, a dock's) show, and 256 KiB of pixels.
inline constexpr uint32_t kLargestWindowIcon = 256;

struct IconPixels {
    uint32_t width = 0, height = 0;
    std::string rgba;
    platform::RgbaImage view() const {
        return {width, height, reinterpret_cast<const unsigned char*>(rgba.data())};
    }
};

bool fits_window_icon(const Image& image);

// The image scaled to fit kLargestWindowIcon a side, its proportions kept
// (each side at least one pixel), its colours averaged with their alpha.
// Fails only when the memory for it cannot be had. Any thread.
Result<IconPixels> scaled_icon(const Image& image);

}  // namespace kavro::services::window
