// Decoding the image formats pages hand over, with the system's decoders:
// libpng (its simplified interface, which keeps libpng's error jumps inside
// the library), TurboJPEG and libwebp. Each decoder reports the size first;
// nothing is allocated for pixels before the size is within bounds, so a
// few hostile bytes that declare a huge image cost nothing, and a decode
// takes at most as long as the pixel bound allows.
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <cstring>
#include <memory>

#include "services/builtin/image/image.h"
#include "services/builtin/image/image_bytes.h"

namespace kavro::services {
namespace {

enum class Format { png, jpeg, webp, unknown };

Format sniff(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return Format::png;
    if (bytes.starts_with("\xff\xd8\xff")) return Format::jpeg;
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return Format::webp;
    return Format::unknown;
}

struct Decoded {
    uint32_t width = 0, height = 0;
    std::string rgba;
};

Result<Decoded> decode_png(std::string_view bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // Frees what libpng holds on every path out.
    struct Release {
        png_image* image;
        ~Release() { png_image_free(image); }
    } release{&image};
    const auto invalid = [&image] { return fail("invalid PNG image: " + std::string(image.message)); };
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return invalid();
    if (!image_size_in_range(image.width, image.height)) return fail(image_size_out_of_range(image.width, image.height));
    image.format = PNG_FORMAT_RGBA;
    Decoded decoded{image.width, image.height, std::string(PNG_IMAGE_SIZE(image), '\0')};
    if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) return invalid();
    return decoded;
}

Result<Decoded> decode_jpeg(std::string_view bytes) {
    std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    if (!handle) return fail("invalid JPEG image: " + std::string(tjGetErrorStr2(nullptr)));
    const auto invalid = [&handle] { return fail("invalid JPEG image: " + std::string(tjGetErrorStr2(handle.get()))); };
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, bytes.size(), &width, &height, &subsampling, &colorspace) != 0)
        return invalid();
    if (width <= 0 || height <= 0) return fail(std::string("invalid JPEG image: its header gives no size"));
    if (!image_size_in_range(width, height)) return fail(image_size_out_of_range(width, height));
    Decoded decoded{static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                    std::string(static_cast<std::size_t>(width) * height * 4, '\0')};
    // A progressive image of thousands of tiny scans would take long for its
    // size: more than the library's limit of scans fails instead.
    if (tjDecompress2(handle.get(), data, bytes.size(), reinterpret_cast<unsigned char*>(decoded.rgba.data()), width,
                      0, height, TJPF_RGBA, TJFLAG_LIMITSCANS) != 0 &&
        tjGetErrorCode(handle.get()) != TJERR_WARNING)  // a warning (stray bytes at the end) still gave the pixels
        return invalid();
    return decoded;
}

Result<Decoded> decode_webp(std::string_view bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK)
        return fail(std::string("invalid WebP image: the header cannot be read"));
    if (features.has_animation) return fail(std::string("invalid WebP image: animations are not supported"));
    if (!image_size_in_range(features.width, features.height))
        return fail(image_size_out_of_range(features.width, features.height));
    Decoded decoded{static_cast<uint32_t>(features.width), static_cast<uint32_t>(features.height),
                    std::string(static_cast<std::size_t>(features.width) * features.height * 4, '\0')};
    if (!WebPDecodeRGBAInto(data, bytes.size(), reinterpret_cast<uint8_t*>(decoded.rgba.data()), decoded.rgba.size(),
                            features.width * 4))
        return fail(std::string("invalid WebP image: the image data is damaged"));
    return decoded;
}

}  // namespace

Result<std::shared_ptr<Image>> Image::decode(std::string_view bytes) {
    if (bytes.size() > kLargestEncodedImage) return fail(encoded_image_too_large());
    Result<Decoded> decoded = fail("");
    switch (sniff(bytes)) {
        case Format::png: decoded = decode_png(bytes); break;
        case Format::jpeg: decoded = decode_jpeg(bytes); break;
        case Format::webp: decoded = decode_webp(bytes); break;
        case Format::unknown: return fail("unsupported image format: expected PNG, JPEG or WebP data");
    }
    if (!decoded) return fail(std::move(decoded.error()));
    return std::shared_ptr<Image>(new Image(decoded->width, decoded->height, std::move(decoded->rgba)));
}

}  // namespace kavro::services
