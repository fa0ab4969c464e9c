/*
 * Tells whether an image can serve as a window icon as it is, and scales a larger one down with
 * libwebp into plain RGBA bytes; it keeps no state between calls.
 */
#include "services/builtin/window/window_icon.h"

#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kavro::services::window {
namespace {

// The floor of 1 matters for very narrow images: a side of 1 at a scale of 0.25 would round to 0.
uint32_t scaled_side(uint32_t side, double scale) {
    return std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(side * scale)));
}

}  // namespace

bool fits_window_icon(const Image& image) {
    return image.width() <= kLargestWindowIcon && image.height() <= kLargestWindowIcon;
}

// libwebp's rescaler averages the source pixels under each new one,
// weighted by their alpha, which is what an icon scaled down needs.
Result<IconPixels> scaled_icon(const Image& image) {
    // The longer side sets one scale for both: 1024 by 512 gives 0.25, hence 256 by 128.
    const double scale = static_cast<double>(kLargestWindowIcon) / std::max(image.width(), image.height());
    // Capped at the image's own side, so nothing is enlarged: 100 by 50 has a scale of 2.56 and
    // keeps its size.
    const uint32_t width = std::min(image.width(), scaled_side(image.width(), scale));
    const uint32_t height = std::min(image.height(), scaled_side(image.height(), scale));

    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return fail("the icon could not be scaled");
    // Frees the picture's buffers on every return below.
    std::unique_ptr<WebPPicture, decltype(&WebPPictureFree)> owner(&picture, &WebPPictureFree);
    // Must be set before the import, which otherwise fills YUV planes and not the `argb` buffer
    // read below.
    picture.use_argb = 1;
    picture.width = static_cast<int>(image.width());
    picture.height = static_cast<int>(image.height());
    const auto* rgba = reinterpret_cast<const uint8_t*>(image.rgba().data());
    if (!WebPPictureImportRGBA(&picture, rgba, static_cast<int>(image.width() * 4)) ||
        !WebPPictureRescale(&picture, static_cast<int>(width), static_cast<int>(height)))
        return fail("the icon could not be scaled: out of memory");

    IconPixels icon{width, height, std::string(size_t{width} * height * 4, '\0')};
    for (uint32_t y = 0; y < height; ++y) {
        // The stride counts pixels, not bytes, and may exceed the width.
        const uint32_t* row = picture.argb + size_t{y} * picture.argb_stride;
        for (uint32_t x = 0; x < width; ++x) {
            // Alpha is in the top byte: 0x80FF0000 is written as the bytes FF 00 00 80.
            const uint32_t argb = row[x];
            char* out = icon.rgba.data() + (size_t{y} * width + x) * 4;
            out[0] = static_cast<char>((argb >> 16) & 0xff);
            out[1] = static_cast<char>((argb >> 8) & 0xff);
            out[2] = static_cast<char>(argb & 0xff);
            out[3] = static_cast<char>(argb >> 24);
        }
    }
    return icon;
}

}  // namespace kavro::services::window
