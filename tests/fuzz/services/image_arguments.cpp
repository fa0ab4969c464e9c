// Feeds the image argument readers: an image as a page names one (a rid, an
// array of bytes, a path, or null where it is optional) and the arrays of
// bytes of "plugin:image|new" and "from_bytes", each within a bound. A
// member of a kind the reader takes gives exactly that source (the rid, the
// bytes in order, the path as written); anything else gives the argument
// failure "invalid args `icon` for command `probe`: " with the documented
// detail, which names the index of the first bad byte. Pixels with a
// `width` and `height` make an image of that size exactly when it is within
// bounds and the bytes are width x height x 4. The input: a byte
// choosing the bound of the byte array and whether the body is raw bytes,
// then the call's body.
#include <cmath>

#include "bridge/args.h"
#include "services/builtin/image/image.h"
#include "services/builtin/image/image_bytes.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::Json;
using kavro::fuzz::shown;
using kavro::services::ImageSource;
namespace image_args = kavro::services::args;

const std::string kPrefix = "invalid args `icon` for command `probe`: ";
constexpr uint64_t kLargestRid = (uint64_t{1} << 53) - 1;
constexpr size_t kLimits[] = {0, 3, 16, size_t{16} << 20};

// A whole number from 0 to `max`, as the readers take one (5.0 included).
std::optional<uint64_t> whole(const Json& value, uint64_t max) {
    if (value.is_number_unsigned()) return value.get<uint64_t>() <= max ? std::optional(value.get<uint64_t>()) : std::nullopt;
    if (value.is_number_integer())
        return value.get<int64_t>() >= 0 && uint64_t(value.get<int64_t>()) <= max ? std::optional(uint64_t(value.get<int64_t>()))
                                                                                 : std::nullopt;
    if (!value.is_number_float()) return std::nullopt;
    const double d = value.get<double>();
    if (!(d >= 0 && d < 0x1p64) || std::trunc(d) != d || uint64_t(d) > max) return std::nullopt;
    return uint64_t(d);
}

// The bytes of an array, or the index of its first element that is no byte.
struct Bytes {
    std::string bytes;
    std::optional<size_t> bad;
};
Bytes bytes_of(const Json& array) {
    Bytes out;
    for (size_t i = 0; i < array.size(); ++i) {
        auto byte = whole(array[i], 255);
        if (!byte) return out.bad = i, out;
        out.bytes.push_back(char(*byte));
    }
    return out;
}

// The detail for an array whose element `index` is no byte.
void check_bad_byte(const std::string& detail, const Json& element, size_t index) {
    const std::string at = " at index " + std::to_string(index);
    if (element.is_number())
        KAVRO_FUZZ_CHECK(detail == "invalid value: " + element.dump() + ", expected a byte (0 to 255)" + at,
                         "a number that is no byte is named with its index: " + shown(detail));
    else
        KAVRO_FUZZ_CHECK(detail.starts_with("invalid type: ") && detail.ends_with(", expected a byte (0 to 255)" + at),
                         "a value that is no number is named with its index: " + shown(detail));
}

std::string_view detail_of(const std::string& error) {
    KAVRO_FUZZ_CHECK(error.starts_with(kPrefix), "a failure is the argument failure: " + shown(error));
    return std::string_view(error).substr(kPrefix.size());
}

// The image reader's verdict on `value`, present.
void check_image(const kavro::Result<ImageSource>& read, const Json& value) {
    if (value.is_number()) {
        const auto rid = whole(value, kLargestRid);
        KAVRO_FUZZ_CHECK(rid.has_value() == read.has_value(), "a number is a rid exactly when it is one: " + value.dump());
        if (!rid) {
            KAVRO_FUZZ_CHECK(detail_of(read.error()).starts_with("invalid value: ") &&
                                 detail_of(read.error()).ends_with(", expected an integer from 0 to 9007199254740991"),
                             "a number that is no rid: " + shown(read.error()));
            return;
        }
        KAVRO_FUZZ_CHECK(read->kind == ImageSource::Kind::rid && read->rid == *rid, "the rid as given");
        return;
    }
    if (value.is_string()) {
        KAVRO_FUZZ_CHECK(read && read->kind == ImageSource::Kind::path && read->data == value.get<std::string>(),
                         "a string is a path, as written");
        return;
    }
    if (value.is_array()) {
        const Bytes bytes = bytes_of(value);
        if (value.size() > kavro::services::kLargestEncodedImage) {
            KAVRO_FUZZ_CHECK(!read && detail_of(read.error()) == "image data is larger than 16777216 bytes", "too many bytes");
        } else if (bytes.bad) {
            KAVRO_FUZZ_CHECK(!read, "an array with a bad byte is refused");
            check_bad_byte(std::string(detail_of(read.error())), value[*bytes.bad], *bytes.bad);
        } else {
            KAVRO_FUZZ_CHECK(read && read->kind == ImageSource::Kind::bytes && read->data == bytes.bytes,
                             "an array of bytes is those bytes, in order");
        }
        return;
    }
    KAVRO_FUZZ_CHECK(!read && detail_of(read.error()).starts_with("invalid type: ") &&
                         detail_of(read.error()).ends_with(", expected an image: a resource id, an array of bytes or a path"),
                     "a value of another kind is no image: " + shown(read ? std::string("accepted") : read.error()));
}

// "plugin:image|new": pixels of a size, the size checked first (each side 1
// to 16384, at most 16777216 pixels, so that no product overflows), then
// that there are width x height x 4 bytes.
void check_from_rgba(const Json& body, const std::string& rgba) {
    if (!body.contains("width") || !body.contains("height")) return;
    const auto width = whole(body["width"], UINT64_MAX), height = whole(body["height"], UINT64_MAX);
    if (!width || !height) return;
    const auto made = kavro::services::Image::from_rgba(*width, *height, rgba);
    const bool in_range = *width >= 1 && *height >= 1 && *width <= 16384 && *height <= 16384 && *width * *height <= 16777216;
    const std::string size = std::to_string(*width) + "x" + std::to_string(*height);
    if (!in_range) {
        KAVRO_FUZZ_CHECK(!made && made.error() == "image size out of range: " + size +
                                                      " (each side 1 to 16384, at most 16777216 pixels)",
                         "a size out of range is refused first: " + shown(made ? std::string("accepted") : made.error()));
        return;
    }
    const uint64_t needed = *width * *height * 4;
    if (rgba.size() != needed) {
        KAVRO_FUZZ_CHECK(!made && made.error() == "image data has " + std::to_string(rgba.size()) + " bytes, but " + size +
                                                      " RGBA pixels need " + std::to_string(needed),
                         "pixels of another size are refused");
        return;
    }
    KAVRO_FUZZ_CHECK(made && (*made)->width() == *width && (*made)->height() == *height && (*made)->rgba() == rgba,
                     "the image of the pixels given");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavro::fuzz::InputReader input(data, size);
    const uint8_t choice = input.byte();
    const size_t limit = kLimits[choice % std::size(kLimits)];
    const bool raw = choice & 0x80;
    kavro::bridge::Call call;
    call.command = "probe";
    if (raw) {
        call.body = kavro::bridge::Bytes{std::string(input.rest())};
    } else {
        auto body = kavro::parse_json(input.rest());
        if (!body) return 0;
        call.body = std::move(*body);
    }

    const auto required = image_args::Image{"icon"}.read(call);
    const auto optional = image_args::OptionalImage{"icon"}.read(call);
    const auto array = image_args::ByteArray{"icon", limit, "too many"}.read(call);
    if (raw) {
        const std::string bytes_text = kPrefix + "command probe expected a value for key icon but the IPC call used a bytes payload";
        KAVRO_FUZZ_CHECK(!required && required.error() == bytes_text && !optional && optional.error() == bytes_text &&
                             !array && array.error() == bytes_text,
                         "a raw body has no members");
        return 0;
    }
    const Json& body = std::get<Json>(call.body);
    const Json* member = body.is_object() && body.contains("icon") ? &body["icon"] : nullptr;
    if (!member) {
        const std::string missing = kPrefix + "command probe missing required key icon";
        KAVRO_FUZZ_CHECK(!required && required.error() == missing, "a missing image is refused");
        KAVRO_FUZZ_CHECK(optional && !*optional, "a missing optional image is none");
        KAVRO_FUZZ_CHECK(!array && array.error() == missing, "missing bytes are refused");
        return 0;
    }
    check_image(required, *member);
    if (member->is_null()) {
        KAVRO_FUZZ_CHECK(optional && !*optional, "a null optional image is none");
    } else {
        KAVRO_FUZZ_CHECK(optional.has_value() == required.has_value(), "optional and required agree on a value");
        if (optional)
            KAVRO_FUZZ_CHECK(optional->has_value() && (*optional)->kind == required->kind &&
                                 (*optional)->rid == required->rid && (*optional)->data == required->data,
                             "optional and required read the same image");
        else
            KAVRO_FUZZ_CHECK(optional.error() == required.error(), "optional and required fail alike");
    }

    if (!member->is_array()) {
        KAVRO_FUZZ_CHECK(!array && detail_of(array.error()).starts_with("invalid type: ") &&
                             detail_of(array.error()).ends_with(", expected an array of bytes"),
                         "bytes are an array: " + shown(array ? std::string("accepted") : array.error()));
        return 0;
    }
    const Bytes bytes = bytes_of(*member);
    if (!bytes.bad) check_from_rgba(body, bytes.bytes);
    if (member->size() > limit) {
        KAVRO_FUZZ_CHECK(!array && array.error() == kPrefix + "too many", "more bytes than the bound are refused");
    } else if (bytes.bad) {
        KAVRO_FUZZ_CHECK(!array, "an array with a bad byte is refused");
        check_bad_byte(std::string(detail_of(array.error())), (*member)[*bytes.bad], *bytes.bad);
    } else {
        KAVRO_FUZZ_CHECK(array && *array == bytes.bytes, "the bytes, in order");
    }
    return 0;
}
