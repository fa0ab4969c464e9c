// Pixels the core hands the desktop: icons of windows, menu items and tray
// entries.
#pragma once

#include <cstdint>

namespace kavro::platform {

// A view of RGBA pixels, 8 bits a channel, not premultiplied; the desktop
// copies what it keeps.
struct RgbaImage {
    uint32_t width = 0, height = 0;
    const unsigned char* rgba = nullptr;  // width * height * 4 bytes, rows top to bottom
};

}  // namespace kavro::platform
