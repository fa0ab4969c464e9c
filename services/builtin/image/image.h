// Images that pages make or hand over: RGBA pixels, immutable once made, for
// tray and menu icons and for the page itself ("plugin:image|…").
//
// A page names an image in one of four ways wherever the shell takes one (an
// icon, "from_bytes"), as the page API's `imageArgument` sends it:
//   - a number: the rid of an Image the calling document made;
//   - an array of numbers 0 to 255: encoded image bytes (PNG, JPEG, WebP);
//   - a string: the path of an image file, read only where the file-system
//     service's scope lets the page read ("plugin:fs|read_file"'s check);
//   - null (or the key absent, for an optional argument): no image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/call.h"
#include "platform/platform.h"
#include "platform/trays.h"
#include "services/builtin/resources/resource_table.h"
#include "support/result.h"

namespace kavro::bridge {
class ServiceHost;
}

namespace kavro::services {

// What one image may be: enough for any icon and for a full-screen picture,
// and a bound on what a page (or a hostile file that declares a huge size in
// a few bytes) can make the shell allocate: at most 64 MiB of pixels.
inline constexpr uint32_t kLargestImageSide = 16384;
inline constexpr uint64_t kLargestImagePixels = uint64_t{4096} * 4096;
// Encoded bytes, from a page or from a file: 16 MiB.
inline constexpr std::size_t kLargestEncodedImage = std::size_t{16} << 20;

struct Image final : Resource {
    static constexpr std::string_view kKind = "image";
    std::string_view kind() const override { return kKind; }

    // An image of `rgba` (width × height × 4 bytes, rows top to bottom).
    // Fails with
    //   "image size out of range: <w>x<h> (each side 1 to 16384, at most 16777216 pixels)"
    //   "image data has <n> bytes, but <w>x<h> RGBA pixels need <w*h*4>"
    // The size is checked first, so no product overflows.
    static Result<std::shared_ptr<Image>> from_rgba(uint64_t width, uint64_t height, std::string rgba);

    // Decodes PNG, JPEG or WebP bytes (the format is told by the bytes, not a
    // name). Fails with
    //   "image data is larger than 16777216 bytes"
    //   "unsupported image format: expected PNG, JPEG or WebP data"
    //   "invalid <PNG|JPEG|WebP> image: <the decoder's reason>"
    //   the size-out-of-range text above, read from the header before any
    //   pixel is allocated.
    // Any thread; hostile bytes end in one of these failures, within a time
    // bounded by the pixel bound.
    static Result<std::shared_ptr<Image>> decode(std::string_view bytes);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    const std::string& rgba() const { return rgba_; }  // width × height × 4 bytes

    // For handing the image to the desktop; points into this image, which
    // must outlive the use.
    platform::RgbaImage pixels() const {
        return {width_, height_, reinterpret_cast<const unsigned char*>(rgba_.data())};
    }

private:
    Image(uint32_t width, uint32_t height, std::string rgba)
        : width_(width), height_(height), rgba_(std::move(rgba)) {}

    const uint32_t width_;
    const uint32_t height_;
    const std::string rgba_;
};

// An image argument as read from the call, before anything is loaded.
struct ImageSource {
    enum class Kind { rid, bytes, path };
    Kind kind = Kind::rid;
    ResourceId rid = 0;
    std::string data;  // the encoded bytes, or the path as the page wrote it
};

namespace args {

// An image argument (rid | bytes | path), required. Fails with the argument
// failure "invalid args `<key>` for command `<name>`: …" whose detail is
//   "invalid type: <found>, expected an image: a resource id, an array of bytes or a path"
//   "invalid value: 256, expected a byte (0 to 255) at index <i>"
//   "invalid value: …, expected an integer from 0 to 9007199254740991" (a rid)
//   "image data is larger than 16777216 bytes"
struct Image {
    using Value = ImageSource;
    std::string key;
    Result<Value> read(const bridge::Call& call) const;
};

// The same, optional: absent or null gives no image.
struct OptionalImage {
    using Value = std::optional<ImageSource>;
    std::string key;
    Result<Value> read(const bridge::Call& call) const;
};

}  // namespace args

// Turns image arguments into images for the calling document. One per host:
// `host.shared<ImageLoader>()`.
class ImageLoader {
public:
    explicit ImageLoader(bridge::ServiceHost& host);

    // A rid: the calling document's Image (ResourceTable::get's failures:
    // "resource `<rid>` not found", "resource `<rid>` is a menu, not an
    // image"); on the event-loop thread only, as the table.
    // Bytes: decoded (Image::decode's failures).
    // A path: the file-system service's scope check with its texts
    // ("forbidden path: <path>", the unsafe-path text, "URL is not a valid
    // path"), then read if it is a regular file ("not a regular file:
    // <path>", "failed to open file at path: …", "image file is larger than
    // 16777216 bytes: <path>"), then decoded. Bytes and paths on any thread.
    Result<std::shared_ptr<const Image>> load(const bridge::Call& call, const ImageSource& source) const;

    // None stays none: a null pointer.
    Result<std::shared_ptr<const Image>> load(const bridge::Call& call,
                                              const std::optional<ImageSource>& source) const;

    using Images = std::vector<std::shared_ptr<const Image>>;
    // The same for a command that runs on the event loop, without holding
    // it up: runs `then` on the event-loop thread with the images of
    // `sources`, in order (null where a source is none), or answers the call
    // with the first failure. Rids are looked up at once, and with nothing
    // else to load `then` runs before this returns; bytes and paths are read
    // and decoded on a worker thread (the largest image takes about a
    // quarter of a second), the call moved there and back. Event-loop
    // thread.
    void load_then(platform::Platform& platform, bridge::Call& call, std::vector<std::optional<ImageSource>> sources,
                   std::function<void(bridge::Call&, Images)> then) const;

private:
    struct Reach;
    std::shared_ptr<const Reach> reach_;
};

}  // namespace kavro::services
