// What the image service and the image loader share besides the contract
// (image.h): the bounds' texts, arrays of bytes, image files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/call.h"
#include "services/builtin/image/image.h"
#include "services/fs/access.h"
#include "support/json.h"
#include "support/result.h"

namespace kavro::services {

// Whether width x height is within kLargestImageSide and kLargestImagePixels.
bool image_size_in_range(uint64_t width, uint64_t height);
// "image size out of range: <w>x<h> (each side 1 to 16384, at most 16777216 pixels)"
std::string image_size_out_of_range(uint64_t width, uint64_t height);
// "image data is larger than 16777216 bytes"
std::string encoded_image_too_large();

// A JSON array of numbers 0 to 255 as bytes; at most `limit` of them, else
// `too_large`. The error is the detail of the argument failure.
Result<std::string> decode_byte_array(const Json& value, std::size_t limit, std::string_view too_large);

// The bytes of the image file a page names, within the file-system scope
// (fs::checked_path), a regular file of at most kLargestEncodedImage bytes.
Result<std::string> read_image_file(const fs::Access& access, const bridge::Call& call, std::string_view argument);

namespace args {

// A required array of bytes, at most `limit` of them.
struct ByteArray {
    using Value = std::string;
    std::string key;
    std::size_t limit;
    std::string too_large;
    Result<Value> read(const bridge::Call& call) const;
};

}  // namespace args

}  // namespace kavro::services
