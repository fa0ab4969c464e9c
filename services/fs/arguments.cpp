/*
 * Decodes what the file-system commands receive: option records, base directory numbers, write
 * bodies and the two headers of a write. The record readers share one path: read_record starts
 * from a default record, each_member walks the JSON object, and a per-record function assigns the
 * keys it knows. The first bad member ends the walk, and its detail travels back unchanged until
 * options_header wraps it as an argument failure.
 */
#include "services/fs/arguments.h"

#include <string_view>

#include "bridge/args.h"
#include "services/fs/base_dirs.h"
#include "support/url.h"
#include "support/utf8.h"

namespace kavro::services::fs {
namespace {

// Reads the members the record knows; `read` gets each present, non-null
// member and returns the detail of a bad one.
template <class Read>
Result<> each_member(const Json& options, Read&& read) {
    // Null options count as an empty record, so every default stands.
    if (options.is_null()) return {};
    if (!options.is_object()) return fail(bridge::args::type_mismatch(options, "a map"));
    for (const auto& [key, value] : options.items()) {
        // A null member counts as absent: {"mode": null} keeps the record's default mode instead
        // of failing in the decoder.
        if (value.is_null()) continue;
        if (auto ok = read(key, value); !ok) return ok;
    }
    return {};
}


// Assigns a decoded value to `field`, passing the detail of a bad one on.
template <class T, class Decode>
Result<> assign(T& field, const Json& value, Decode decode) {
    // The field is written only after decoding succeeds, so a bad value leaves it as it was.
    auto decoded = decode(value);
    if (!decoded) return fail(decoded.error());
    field = *decoded;
    return {};
}

// The last step of every record reader. A key that reaches it and is not "baseDir" succeeds
// without effect, which is how unknown keys come to be ignored.
Result<> base_member(std::optional<int>& base_dir, const std::string& key, const Json& value) {
    if (key == "baseDir") return assign(base_dir, value, decode_base_dir);
    return {};
}

// The options record `Options`, read member by member with `member`
// (record, key, value), which returns the detail of a bad member.
template <class Options, class Member>
Result<Options> read_record(const Json& options, Member&& member) {
    Options out;
    auto ok = each_member(options, [&](const std::string& key, const Json& value) { return member(out, key, value); });
    if (!ok) return fail(ok.error());
    return out;
}

bool visible_ascii(std::string_view text) {
    // Bytes from 0x80 up fail whether char is signed or not: as signed they are negative and below
    // 0x20, as unsigned they are not below 0x7f.
    for (char c : text)
        if (!(c == '\t' || (c >= 0x20 && c < 0x7f))) return false;
    return true;
}

}  // namespace

Result<int> decode_base_dir(const Json& value) {
    const int count = static_cast<int>(base_directory_names().size());
    // The unsigned form is tested first, in 64 bits, and narrowed to int only once it is known to
    // lie in range. A huge number therefore cannot wrap round into a valid one.
    if (value.is_number_unsigned() && value.get<uint64_t>() >= 1 && value.get<uint64_t>() <= uint64_t(count))
        return static_cast<int>(value.get<uint64_t>());
    if (value.is_number_integer() && value.get<int64_t>() >= 1 && value.get<int64_t>() <= count)
        return static_cast<int>(value.get<int64_t>());
    // Integers out of range, such as 0, 24 or -1, get the text that lists the valid numbers; 1.5
    // or "3" is a type mismatch instead.
    if (value.is_number_integer()) return fail(invalid_base_directory(value.dump()));
    return fail(bridge::args::type_mismatch(value, "a base directory number"));
}

Result<BaseOptions> read_base_options(const Json& options) {
    return read_record<BaseOptions>(options, [](BaseOptions& out, const std::string& key, const Json& value) {
        return base_member(out.base_dir, key, value);
    });
}

Result<DirectoryOptions> read_directory_options(const Json& options) {
    using bridge::args::decode_boolean, bridge::args::decode_u32;
    return read_record<DirectoryOptions>(
        options, [](DirectoryOptions& out, const std::string& key, const Json& value) -> Result<> {
            if (key == "mode") return assign(out.mode, value, decode_u32);
            if (key == "recursive") return assign(out.recursive, value, decode_boolean);
            return base_member(out.base_dir, key, value);
        });
}

Result<WriteOptions> read_write_options(const Json& options) {
    using bridge::args::decode_boolean, bridge::args::decode_u32;
    return read_record<WriteOptions>(
        options, [](WriteOptions& out, const std::string& key, const Json& value) -> Result<> {
            if (key == "append") return assign(out.append, value, decode_boolean);
            if (key == "create") return assign(out.create, value, decode_boolean);
            if (key == "createNew") return assign(out.create_new, value, decode_boolean);
            if (key == "mode") return assign(out.mode, value, decode_u32);
            return base_member(out.base_dir, key, value);
        });
}

// Members under other keys are passed over without being decoded, so a command with two paths can
// read the same options once for each of its keys.
Result<std::optional<int>> read_base_dir(const Json& options, std::string_view key) {
    std::optional<int> base_dir;
    auto ok = each_member(options, [&](const std::string& member, const Json& value) -> Result<> {
        if (member == key) return assign(base_dir, value, decode_base_dir);
        return {};
    });
    if (!ok) return fail(ok.error());
    return base_dir;
}

Result<std::string> write_body(bridge::Body body) {
    // Raw bytes are moved out of the body, not copied, which is why the body is taken by value.
    if (auto* bytes = std::get_if<bridge::Bytes>(&body)) return std::move(bytes->data);
    const Json& json = std::get<Json>(body);
    if (!json.is_array()) return fail("unexpected invoke body");
    std::string out;
    // The element count is an upper bound, as skipped elements add nothing.
    out.reserve(json.size());
    for (const Json& element : json) {
        // For example, [65, 256, 300, -1, 1.5, "a"] gives the three bytes 65, 0 and 44. The signed
        // branch covers non-negative integers that are not stored as unsigned.
        if (element.is_number_unsigned())
            out += static_cast<char>(element.get<uint64_t>() % 256);
        else if (element.is_number_integer() && element.get<int64_t>() >= 0)
            out += static_cast<char>(element.get<int64_t>() % 256);
    }
    return out;
}

Result<std::string> path_header(const bridge::Headers& headers) {
    auto header = bridge::find_header(headers, "path");
    if (!header) return fail("missing file path");
    std::string path = url::percent_decode(*header);
    // UTF-8 is checked after decoding because escapes can produce any byte: "%FF" is plain ASCII
    // in the header but not valid text once decoded.
    if (!utf8::is_valid(path)) return fail("path is not a valid UTF-8");
    return path;
}

Result<WriteOptions> options_header(const bridge::Headers& headers, const std::string& command) {
    auto header = bridge::find_header(headers, "options");
    if (!header) return WriteOptions{};
    // Puts each failure below into the same form, an argument failure on the key `options` of this
    // command.
    auto bad = [&](const std::string& detail) -> Result<WriteOptions> {
        return fail(bridge::args::invalid_args("options", command, detail));
    };
    if (!visible_ascii(*header)) return bad("the options header is not visible ASCII text");
    auto options = parse_json(*header);
    if (!options) return bad(options.error());
    auto read = read_write_options(*options);
    if (!read) return bad(read.error());
    return read;
}

}  // namespace kavro::services::fs
