// Feeds the image decoders (PNG, JPEG and WebP, told by their bytes) with
// what a hostile page or file hands over. An accepted image has each side
// from 1 to 16384, at most 16777216 pixels and exactly width x height x 4
// bytes; a refusal is one of the documented texts, naming the format the
// bytes claim ("invalid PNG image: <reason>", one line), the size a header
// declared when it is out of range, or no format at all. Pixels survive the
// trip: an image written here with libpng or libwebp (lossless) decodes to
// the pixels it was made of. The input: one byte, even for bytes to decode
// (the rest), odd for a trip (a width, a height, a format byte, then the
// pixels, repeated to fill the image).
#include <png.h>
#include <webp/encode.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "services/builtin/image/image.h"
#include "support/utf8.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::fuzz::shown;
using kavro::services::Image;

enum class Claimed { png, jpeg, webp, none };

// What the bytes say they are, by their signatures.
Claimed claimed(std::string_view bytes) {
    if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return Claimed::png;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xff\xd8\xff") return Claimed::jpeg;
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return Claimed::webp;
    return Claimed::none;
}

bool in_bounds(uint64_t width, uint64_t height) {
    return width >= 1 && height >= 1 && width <= 16384 && height <= 16384 && width * height <= 16777216;
}

void check_refusal(std::string_view bytes, const std::string& error) {
    KAVRO_FUZZ_CHECK(kavro::utf8::is_valid(error) && error.find('\n') == std::string::npos,
                     "a refusal is one line of text: " + shown(error));
    const Claimed format = claimed(bytes);
    if (format == Claimed::none) {
        KAVRO_FUZZ_CHECK(error == "unsupported image format: expected PNG, JPEG or WebP data",
                         "bytes of no format are refused as such: " + shown(error));
        return;
    }
    // The size a header declared, when it is out of bounds.
    uint64_t width = 0, height = 0;
    if (std::sscanf(error.c_str(), "image size out of range: %" SCNu64 "x%" SCNu64, &width, &height) == 2) {
        KAVRO_FUZZ_CHECK(error == "image size out of range: " + std::to_string(width) + "x" + std::to_string(height) +
                                      " (each side 1 to 16384, at most 16777216 pixels)",
                         "the size's text: " + shown(error));
        KAVRO_FUZZ_CHECK(!in_bounds(width, height), "only a size out of bounds is refused: " + shown(error));
        return;
    }
    const char* prefix = format == Claimed::png ? "invalid PNG image: " : format == Claimed::jpeg ? "invalid JPEG image: "
                                                                                                 : "invalid WebP image: ";
    KAVRO_FUZZ_CHECK(error.starts_with(prefix) && error.size() > std::strlen(prefix),
                     std::string("damaged bytes are refused with ") + prefix + "and a reason: " + shown(error));
}

void check_accepted(const Image& image) {
    KAVRO_FUZZ_CHECK(in_bounds(image.width(), image.height()),
                     "an accepted image is within bounds: " + std::to_string(image.width()) + "x" +
                         std::to_string(image.height()));
    KAVRO_FUZZ_CHECK(image.rgba().size() == uint64_t{image.width()} * image.height() * 4,
                     "an accepted image has width x height x 4 bytes");
    const auto pixels = image.pixels();
    KAVRO_FUZZ_CHECK(pixels.width == image.width() && pixels.height == image.height() &&
                         pixels.rgba == reinterpret_cast<const unsigned char*>(image.rgba().data()),
                     "the desktop gets the image's own pixels");
}

std::string png_of(uint32_t width, uint32_t height, const std::string& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    bytes.resize(size);
    return bytes;
}

std::string webp_of(uint32_t width, uint32_t height, const std::string& rgba) {
    uint8_t* out = nullptr;
    const size_t size =
        WebPEncodeLosslessRGBA(reinterpret_cast<const uint8_t*>(rgba.data()), int(width), int(height), int(width * 4), &out);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

// An image written by the libraries decodes to its pixels; a lossless
// encoder may change the colour of a wholly transparent pixel, which nobody
// sees.
void round_trip(kavro::fuzz::InputReader& input) {
    const uint32_t width = 1 + input.byte() % 48, height = 1 + input.byte() % 48;
    const bool as_webp = input.byte() & 1;
    const std::string_view given = input.rest();
    std::string rgba(size_t{width} * height * 4, '\0');
    for (size_t i = 0; !given.empty() && i < rgba.size(); ++i) rgba[i] = given[i % given.size()];
    const std::string bytes = as_webp ? webp_of(width, height, rgba) : png_of(width, height, rgba);
    KAVRO_FUZZ_CHECK(!bytes.empty(), "the libraries write the image");
    auto image = Image::decode(bytes);
    KAVRO_FUZZ_CHECK(image.has_value(), std::string(as_webp ? "WebP" : "PNG") + " written here decodes: " +
                                            (image ? "" : image.error()));
    check_accepted(**image);
    KAVRO_FUZZ_CHECK((*image)->width() == width && (*image)->height() == height, "the size it was written with");
    const std::string& decoded = (*image)->rgba();
    for (size_t pixel = 0; pixel < rgba.size(); pixel += 4) {
        const bool invisible = rgba[pixel + 3] == 0;
        const size_t compared = invisible ? 3 : 0;
        KAVRO_FUZZ_CHECK(decoded.compare(pixel + compared, 4 - compared, rgba, pixel + compared, 4 - compared) == 0,
                         "pixel " + std::to_string(pixel / 4) + " comes back as it was written");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavro::fuzz::InputReader input(data, size);
    if (input.byte() & 1) {
        round_trip(input);
        return 0;
    }
    const std::string_view bytes = input.rest();
    auto image = Image::decode(bytes);
    if (image) {
        KAVRO_FUZZ_CHECK(claimed(bytes) != Claimed::none, "only bytes of a known format are decoded");
        check_accepted(**image);
    } else {
        check_refusal(bytes, image.error());
    }
    return 0;
}
