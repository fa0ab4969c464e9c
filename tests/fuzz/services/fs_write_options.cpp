// Feeds the readers of a write: the `options` header (JSON text of the write
// options) and the body. Options read from visible ASCII JSON that is null
// or an object whose known members have their types (booleans "append",
// "create", "createNew"; "mode" an unsigned 32-bit integer; "baseDir" 1 to
// 23), null members and unknown ones ignored, and are otherwise refused as
// an argument failure of `options`; a JSON array body gives its
// non-negative integers modulo 256 and skips the rest. The input is one
// line of header text, then a JSON body.
#include "bridge/args.h"
#include "services/fs/arguments.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::Json;
using kavro::fuzz::shown;
namespace fs = kavro::services::fs;

bool visible_ascii(std::string_view text) {
    for (char c : text)
        if (!(c == '\t' || (c >= 0x20 && c < 0x7f))) return false;
    return true;
}

// The options the documented rules read from `json`, or none when they
// refuse it.
std::optional<fs::WriteOptions> expected_options(const Json& json) {
    fs::WriteOptions out;
    if (json.is_null()) return out;
    if (!json.is_object()) return std::nullopt;
    for (const auto& [key, value] : json.items()) {
        if (value.is_null()) continue;
        bool* flag = key == "append" ? &out.append : key == "create" ? &out.create : key == "createNew" ? &out.create_new : nullptr;
        if (flag) {
            if (!value.is_boolean()) return std::nullopt;
            *flag = value.get<bool>();
        } else if (key == "mode") {
            if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<uint64_t>() > 0xFFFFFFFFu)
                return std::nullopt;
            out.mode = static_cast<uint32_t>(value.get<uint64_t>());
        } else if (key == "baseDir") {
            if (!value.is_number_integer() || value.get<int64_t>() < 1 || value.get<int64_t>() > 23) return std::nullopt;
            out.base_dir = static_cast<int>(value.get<int64_t>());
        }
    }
    return out;
}

bool same(const fs::WriteOptions& a, const fs::WriteOptions& b) {
    return a.base_dir == b.base_dir && a.append == b.append && a.create == b.create && a.create_new == b.create_new &&
           a.mode == b.mode;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavro::fuzz::InputReader input(data, size);
    const std::string header(input.until('\n'));
    const std::string prefix = "invalid args `options` for command `write_text_file`: ";

    const auto read = fs::options_header({{"options", header}}, "write_text_file");
    std::optional<fs::WriteOptions> expected;
    if (visible_ascii(header))
        if (auto json = kavro::parse_json(header)) expected = expected_options(*json);
    KAVRO_FUZZ_CHECK(read.has_value() == expected.has_value(), "options " + shown(header) + (read ? " read" : " refused"));
    if (read) KAVRO_FUZZ_CHECK(same(*read, *expected), "options " + shown(header) + " read as documented");
    else KAVRO_FUZZ_CHECK(read.error().starts_with(prefix) && read.error().find('\n') == std::string::npos,
                          "a refusal is an argument failure of `options`: " + shown(read.error()));
    const auto absent = fs::options_header({}, "write_text_file");
    KAVRO_FUZZ_CHECK(absent && same(*absent, fs::WriteOptions{}), "no header: the defaults");

    auto body = kavro::parse_json(input.rest());
    if (!body) return 0;
    const Json copy = *body;
    const auto bytes = fs::write_body(kavro::bridge::Body{std::move(*body)});
    if (!copy.is_array()) {
        KAVRO_FUZZ_CHECK(!bytes && bytes.error() == "unexpected invoke body", "a body that is no array is refused");
        return 0;
    }
    std::string expected_bytes;
    for (const Json& element : copy) {
        if (element.is_number_unsigned()) expected_bytes += static_cast<char>(element.get<uint64_t>() & 0xFF);
        else if (element.is_number_integer() && element.get<int64_t>() >= 0)
            expected_bytes += static_cast<char>(element.get<int64_t>() & 0xFF);
    }
    KAVRO_FUZZ_CHECK(bytes && *bytes == expected_bytes, "the bytes of " + shown(copy.dump()));
    return 0;
}
