/*
 * Turns an image argument into RGBA pixels in two stages. The argument readers look only at the
 * JSON and produce an ImageSource; ImageLoader then looks up the rid, decodes the bytes, or reads
 * and decodes the file. Failures travel upwards as Result texts until code that holds the call
 * rejects it with them. ImageLoader::load_then splits the second stage between threads: rids are
 * resolved on the event loop, where the resource table may be used, and bytes and paths on a
 * worker.
 */
#include "services/builtin/image/image.h"

#include <sys/stat.h>

#include "bridge/args.h"
#include "bridge/service_host.h"
#include "services/builtin/image/image_bytes.h"
#include "services/fs/access.h"
#include "services/fs/commands.h"
#include "support/file_reading.h"

namespace kavro::services {

// Takes 64-bit sides because the refused numbers are quoted as they were given, before any
// narrowing to 32 bits.
std::string image_size_out_of_range(uint64_t width, uint64_t height) {
    return "image size out of range: " + std::to_string(width) + "x" + std::to_string(height) + " (each side 1 to " +
           std::to_string(kLargestImageSide) + ", at most " + std::to_string(kLargestImagePixels) + " pixels)";
}

// Both bounds matter: 16384x1024 is exactly 16777216 pixels and passes, while 16384x1025 fails
// although each side is in range.
bool image_size_in_range(uint64_t width, uint64_t height) {
    // Each side is bounded before the product is taken: it cannot overflow.
    return width >= 1 && height >= 1 && width <= kLargestImageSide && height <= kLargestImageSide &&
           width * height <= kLargestImagePixels;
}

std::string encoded_image_too_large() {
    return "image data is larger than " + std::to_string(kLargestEncodedImage) + " bytes";
}

Result<std::shared_ptr<Image>> Image::from_rgba(uint64_t width, uint64_t height, std::string rgba) {
    if (!image_size_in_range(width, height)) return fail(image_size_out_of_range(width, height));
    // After the range check this is at most 16777216 * 4 = 67108864.
    const uint64_t needed = width * height * 4;
    // The length must match exactly, neither short nor long: pixels() hands out a bare pointer
    // with only width and height, so its users derive the length from those.
    if (rgba.size() != needed)
        return fail("image data has " + std::to_string(rgba.size()) + " bytes, but " + std::to_string(width) + "x" +
                    std::to_string(height) + " RGBA pixels need " + std::to_string(needed));
    // The constructor is private, which rules out std::make_shared. The casts lose nothing, since
    // each side is at most 16384 here.
    return std::shared_ptr<Image>(
        new Image(static_cast<uint32_t>(width), static_cast<uint32_t>(height), std::move(rgba)));
}

// ------------------------------------------------------------------ arguments --

Result<std::string> decode_byte_array(const Json& value, std::size_t limit, std::string_view too_large) {
    if (!value.is_array()) return fail(bridge::args::type_mismatch(value, "an array of bytes"));
    // Checked before the reserve, so an over-long array costs no second buffer. The caller
    // supplies the text because limits differ: 16 MiB for encoded data, 64 MiB for raw pixels.
    if (value.size() > limit) return fail(std::string(too_large));
    std::string bytes;
    bytes.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        const Json& element = value[index];
        auto byte = bridge::args::decode_whole_number(element, 255);
        if (!byte) {
            const std::string at = " at index " + std::to_string(index);
            // Separates a wrong type from a wrong number: in [0, "a"] the string is a type
            // mismatch at index 1, in [0, 256] the number is an invalid value at index 1.
            if (!element.is_number()) return fail(bridge::args::type_mismatch(element, "a byte (0 to 255)") + at);
            return fail("invalid value: " + element.dump() + ", expected a byte (0 to 255)" + at);
        }
        // Where char is signed, 200 is stored as a negative value with the same bits, so code that
        // reads the bytes back must go through unsigned char.
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

namespace {

constexpr std::string_view kExpectedImage = "an image: a resource id, an array of bytes or a path";

// The JSON type alone picks the kind. No rid is looked up and no path is checked here, so a
// successful result says nothing yet about whether the image exists or may be read.
Result<ImageSource> decode_image_argument(const Json& value) {
    if (value.is_number()) {
        auto rid = bridge::args::decode_whole_number(value, kLargestResourceId);
        if (!rid) return fail(std::move(rid.error()));
        return ImageSource{.kind = ImageSource::Kind::rid, .rid = *rid};
    }
    if (value.is_string()) return ImageSource{.kind = ImageSource::Kind::path, .data = value.get<std::string>()};
    if (value.is_array()) {
        // The temporary text lives until the end of this statement, which covers the view passed
        // in; decode_byte_array copies it if it fails.
        auto bytes = decode_byte_array(value, kLargestEncodedImage, encoded_image_too_large());
        if (!bytes) return fail(std::move(bytes.error()));
        return ImageSource{.kind = ImageSource::Kind::bytes, .data = std::move(*bytes)};
    }
    return fail(bridge::args::type_mismatch(value, kExpectedImage));
}

}  // namespace

namespace args {

Result<ImageSource> Image::read(const bridge::Call& call) const {
    auto value = bridge::args::value(call, key);
    if (!value) return fail(std::move(value.error()));
    auto source = decode_image_argument(*value);
    // The decoder returns only the detail, since it knows neither key nor command; both are added
    // here.
    if (!source) return fail(bridge::args::invalid_args(key, call.command, source.error()));
    return std::move(*source);
}

Result<std::optional<ImageSource>> OptionalImage::read(const bridge::Call& call) const {
    auto value = bridge::args::optional_value(call, key);
    if (!value) return fail(std::move(value.error()));
    // The test above is for a failed read, this one for an argument that was not given, which is a
    // success holding an empty optional.
    if (!*value) return std::optional<ImageSource>();
    auto source = decode_image_argument(**value);
    if (!source) return fail(bridge::args::invalid_args(key, call.command, source.error()));
    return std::optional<ImageSource>(std::move(*source));
}

Result<std::string> ByteArray::read(const bridge::Call& call) const {
    auto value = bridge::args::value(call, key);
    if (!value) return fail(std::move(value.error()));
    auto bytes = decode_byte_array(*value, limit, too_large);
    if (!bytes) return fail(bridge::args::invalid_args(key, call.command, bytes.error()));
    return std::move(*bytes);
}

}  // namespace args

// --------------------------------------------------------------------- loader --

struct ImageLoader::Reach {
    // Both pointers are borrowed from the host. Sharing a Reach keeps the pointers alive, not the
    // objects behind them.
    ResourceTable* table = nullptr;
    const fs::Access* access = nullptr;
};

// Copies of a loader share one Reach, so the copy that load_then gives its worker costs only a
// shared pointer.
ImageLoader::ImageLoader(bridge::ServiceHost& host)
    : reach_(std::make_shared<Reach>(Reach{&host.shared<ResourceTable>(), &host.shared<fs::SharedAccess>().get()})) {}

Result<std::string> read_image_file(const fs::Access& access, const bridge::Call& call, std::string_view argument) {
    // The scope check comes before the open, so a path it refuses is never opened. What is opened
    // is the checked path, not the page's text.
    auto path = fs::checked_path(access, call, argument, std::nullopt);
    if (!path) return fail(std::move(path.error()));
    auto opened = file_reading::open_to_read(*path);
    if (!opened) return fail(fs::failed("open file", *path, opened.error()));
    // A FIFO or a device could hold the reader for ever; a directory has no
    // bytes.
    if (!S_ISREG(opened->info.st_mode)) return fail(fs::not_a_regular_file(*path));
    const std::string too_large =
        "image file is larger than " + std::to_string(kLargestEncodedImage) + " bytes: " + *path;
    if (static_cast<uint64_t>(opened->info.st_size) > kLargestEncodedImage) return fail(too_large);
    // The file may grow after the look at its size: the read stops past the
    // bound.
    auto data = file_reading::read_to_end(opened->file.get(), static_cast<std::size_t>(opened->info.st_size),
                                          kLargestEncodedImage);
    if (!data) return fail(fs::failed("read file", *path, data.error()));
    // Catches growth during the read: a file of exactly 16 MiB at the first look that has since
    // gained a byte passes the test above and fails here.
    if (data->size() > kLargestEncodedImage) return fail(too_large);
    return std::move(*data);
}

Result<std::shared_ptr<const Image>> ImageLoader::load(const bridge::Call& call, const ImageSource& source) const {
    switch (source.kind) {
        case ImageSource::Kind::rid: {
            auto image = reach_->table->get<Image>(call, source.rid);
            if (!image) return fail(std::move(image.error()));
            // The result shares ownership of the image, so its pixels stay valid for the holder
            // even after the page closes the rid.
            return std::shared_ptr<const Image>(std::move(*image));
        }
        case ImageSource::Kind::bytes: {
            auto image = Image::decode(source.data);
            if (!image) return fail(std::move(image.error()));
            return std::shared_ptr<const Image>(std::move(*image));
        }
        case ImageSource::Kind::path: {
            auto bytes = read_image_file(*reach_->access, call, source.data);
            if (!bytes) return fail(std::move(bytes.error()));
            auto image = Image::decode(*bytes);
            if (!image) return fail(std::move(image.error()));
            return std::shared_ptr<const Image>(std::move(*image));
        }
    }
    // Reached only if `kind` holds none of the listed values. With no default label, compilers can
    // warn when a new Kind is not handled above.
    return fail("unknown image source");
}

Result<std::shared_ptr<const Image>> ImageLoader::load(const bridge::Call& call,
                                                       const std::optional<ImageSource>& source) const {
    // This is a success with a null pointer, so callers must test the pointer as well as the
    // Result.
    if (!source) return std::shared_ptr<const Image>();
    return load(call, *source);
}

// Works in two passes that fill the same slots. For {path, none, rid 7} the first pass fills slot
// 2 and notes that work remains, the worker fills slot 0, and slot 1 stays null. The caller must
// not use `call` afterwards unless it knows that no source was bytes or a path, because otherwise
// the call has been moved away.
void ImageLoader::load_then(platform::Platform& platform, bridge::Call& call,
                            std::vector<std::optional<ImageSource>> sources,
                            std::function<void(bridge::Call&, Images)> then) const {
    Images images(sources.size());
    bool later = false;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!sources[i]) continue;
        if (sources[i]->kind != ImageSource::Kind::rid) {
            // Only noted, not started: the remaining rids are looked up first, so a bad rid
            // rejects the call before any file is read, even if it comes after a path.
            later = true;
            continue;
        }
        auto image = load(call, *sources[i]);  // the table: event loop only
        if (!image) return call.answer.reject(image.error());
        images[i] = std::move(*image);
    }
    if (!later) return then(call, std::move(images));
    // The loader is captured by value, so the task does not depend on this object; the platform is
    // captured by reference and must outlive the task.
    bridge::run_on_worker(platform, std::move(call),
                          [&platform, loader = *this, sources = std::move(sources), images = std::move(images),
                           then = std::move(then)](bridge::Call& moved) mutable {
                              for (size_t i = 0; i < sources.size(); ++i) {
                                  // Rid slots were filled in the first pass, and the table must
                                  // not be touched from this thread.
                                  if (!sources[i] || sources[i]->kind == ImageSource::Kind::rid) continue;
                                  auto image = loader.load(moved, *sources[i]);
                                  if (!image) return moved.answer.reject(image.error());
                                  images[i] = std::move(*image);
                              }
                              // Everything is moved on, so the worker must not use `moved` or
                              // `images` after this.
                              platform.post_to_main([call = std::move(moved), images = std::move(images),
                                                     then = std::move(then)]() mutable {
                                  bridge::run_answering(call.answer, call.key,
                                                        [&] { then(call, std::move(images)); });
                              });
                          });
}

}  // namespace kavro::services
