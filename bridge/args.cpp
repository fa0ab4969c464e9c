/*
 * Finds a named value in the call's JSON body, decodes it to one C++ type and adds the key and
 * command name to a decoder's error. Each public reader pairs a lookup, required or optional, with
 * a decoder, and read_required or read_optional joins the two. Decoders return only the bare
 * detail and know nothing of the key, so commands can also use the public ones on nested values.
 * No state is kept between reads, and the call is never changed.
 */
#include "bridge/args.h"

#include <cmath>
#include <limits>

namespace kavro::bridge::args {

namespace {

// The member `key` of the call's JSON body, or the failure text when the
// body is raw bytes. A null result means the key is absent (a body that is
// not an object has no members).
Result<const Json*> member(const Call& call, const std::string& key) {
    const Json* body = std::get_if<Json>(&call.body);
    // A bytes body fails the optional readers too, because this test comes before absence is
    // considered.
    if (!body)
        return fail(invalid_args(key, call.command,
                                 "command " + call.command + " expected a value for key " + key +
                                     " but the IPC call used a bytes payload"));
    if (!body->is_object()) return nullptr;
    auto it = body->find(key);
    // The pointer leads into call.body, so it holds only while that body stays unchanged.
    return it == body->end() ? nullptr : &*it;
}

// Turns the null pointer of an absent key into a failure, so read_required may dereference a
// successful result unchecked. An explicit JSON null counts as found and goes on to the decoder:
// {"label": null} read as text fails with "invalid type: null, expected a string", not with a
// missing key.
Result<const Json*> required(const Call& call, const std::string& key) {
    auto found = member(call, key);
    if (found && !*found)
        return fail(invalid_args(key, call.command,
                                 "command " + call.command + " missing required key " + key));
    return found;
}

// Decoders of one value; the detail text on a mismatch.
Result<std::string> decode_text(const Json& value) {
    if (!value.is_string()) return fail(type_mismatch(value, "a string"));
    return value.get<std::string>();
}

// "invalid value: floating point `1e+300`, expected …", the form of a
// value of the right type outside what the command takes.
std::string invalid_value(const Json& found, std::string_view expected) {
    // Callers have already checked that the value is a number, so anything not floating point is
    // an integer. With a max of 10, the value 12 gives "invalid value: integer `12`, expected an
    // integer from 0 to 10".
    const char* kind = found.is_number_float() ? "floating point" : "integer";
    return "invalid value: " + std::string(kind) + " `" + found.dump() + "`, expected " + std::string(expected);
}

Result<double> decode_number(const Json& value, NumberRange range) {
    if (!value.is_number()) return fail(type_mismatch(value, "f64"));
    // Compared as doubles; the value itself is never converted.
    const double number = value.get<double>();
    // Written as a test for being inside the range, so a NaN, which compares false with
    // everything, falls through to the failure. Ends beyond ±2^53 could be rounded by these casts
    // and move the limit.
    if (number >= static_cast<double>(range.min) && number <= static_cast<double>(range.max)) return number;
    return fail(invalid_value(value, "a number from " + std::to_string(range.min) + " to " + std::to_string(range.max)));
}

}  // namespace

// Accepts only values stored as integers: 5.0 is a type mismatch here, while decode_whole_number
// takes it as 5. An integer outside the range, such as 4294967296 or -1, gets the "invalid value"
// text instead.
Result<uint32_t> decode_u32(const Json& value) {
    if (value.is_number_unsigned()) {
        auto n = value.get<uint64_t>();
        if (n <= std::numeric_limits<uint32_t>::max()) return static_cast<uint32_t>(n);
        return fail("invalid value: integer `" + value.dump() + "`, expected u32");
    }
    // Parsed JSON stores non-negative integers as unsigned, so a non-negative signed value comes
    // from a Json built in code, for example from an int.
    if (value.is_number_integer() && value.get<int64_t>() >= 0 &&
        value.get<int64_t>() <= std::numeric_limits<uint32_t>::max())
        return static_cast<uint32_t>(value.get<int64_t>());
    if (value.is_number_integer())
        return fail("invalid value: integer `" + value.dump() + "`, expected u32");
    return fail(type_mismatch(value, "u32"));
}

// Handles the three ways a JSON number is stored, unsigned, signed and floating point. Each branch
// returns only on success, so every number that does not fit reaches the one range error at the
// end.
Result<uint64_t> decode_whole_number(const Json& value, uint64_t max) {
    if (!value.is_number()) return fail(type_mismatch(value, "u64"));
    if (value.is_number_unsigned() && value.get<uint64_t>() <= max) return value.get<uint64_t>();
    // The sign is tested before the cast, since -1 would wrap to 2^64 - 1 and pass a large max.
    if (value.is_number_integer() && !value.is_number_unsigned() && value.get<int64_t>() >= 0 &&
        static_cast<uint64_t>(value.get<int64_t>()) <= max)
        return static_cast<uint64_t>(value.get<int64_t>());
    if (value.is_number_float()) {
        // Only a double below 2^64 converts to uint64_t without overflow.
        const double number = value.get<double>();
        // The order of these tests matters: the cast is undefined for a double out of range, so
        // both bounds come first. With a max of 10, 5.0 gives 5, 5.5 fails because trunc makes it
        // 5, and -0.0 gives 0.
        if (number >= 0 && number < 0x1p64 && std::trunc(number) == number &&
            static_cast<uint64_t>(number) <= max)
            return static_cast<uint64_t>(number);
    }
    return fail(invalid_value(value, "an integer from 0 to " + std::to_string(max)));
}

// Nothing is coerced: 1 fails with "invalid type: integer `1`, expected a boolean".
Result<bool> decode_boolean(const Json& value) {
    if (!value.is_boolean()) return fail(type_mismatch(value, "a boolean"));
    return value.get<bool>();
}

namespace {

// A lookup error is already the full text and passes through unchanged; only a decoder's detail is
// wrapped, so the prefix appears once.
template <class T, class Decode>
Result<T> read_required(const Call& call, const std::string& key, Decode decode) {
    auto found = required(call, key);
    if (!found) return fail(std::move(found.error()));
    auto decoded = decode(**found);
    if (!decoded) return fail(invalid_args(key, call.command, decoded.error()));
    return std::move(*decoded);
}

template <class T, class Decode>
Result<std::optional<T>> read_optional(const Call& call, const std::string& key, Decode decode) {
    auto found = member(call, key);
    if (!found) return fail(std::move(found.error()));
    // The pointer must be tested before is_null dereferences it. A value that is present with the
    // wrong type is still a failure, not an absent argument.
    if (!*found || (*found)->is_null()) return std::optional<T>();
    auto decoded = decode(**found);
    if (!decoded) return fail(invalid_args(key, call.command, decoded.error()));
    return std::optional<T>(std::move(*decoded));
}

// Cannot reject a value; the copy it returns is independent of the call's body.
Result<Json> decode_any(const Json& value) { return value; }

}  // namespace

std::string invalid_args(const std::string& key, const std::string& command,
                         const std::string& detail) {
    return "invalid args `" + key + "` for command `" + command + "`: " + detail;
}

std::string type_mismatch(const Json& found, std::string_view expected) {
    std::string text = "invalid type: ";
    // The default dump throws on a string that is not valid UTF-8; the replace handler writes a
    // substitute character, so building an error text does not fail on such input.
    auto dump = [&found] { return found.dump(-1, ' ', false, Json::error_handler_t::replace); };
    switch (found.type()) {
        case Json::value_t::null: text += "null"; break;
        case Json::value_t::boolean: text += "boolean `" + dump() + "`"; break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: text += "integer `" + dump() + "`"; break;
        case Json::value_t::number_float: text += "floating point `" + dump() + "`"; break;
        case Json::value_t::string: text += "string " + dump(); break;
        // Arrays and objects are named by kind only, which keeps their contents, however large,
        // out of the message.
        case Json::value_t::array: text += "sequence"; break;
        case Json::value_t::object: text += "map"; break;
        default: text += "value"; break;
    }
    text += ", expected ";
    text += expected;
    return text;
}

Result<std::string> text(const Call& call, const std::string& key) {
    return read_required<std::string>(call, key, decode_text);
}

Result<double> number(const Call& call, const std::string& key, NumberRange range) {
    return read_required<double>(call, key, [range](const Json& value) { return decode_number(value, range); });
}

Result<uint32_t> u32(const Call& call, const std::string& key) {
    return read_required<uint32_t>(call, key, decode_u32);
}

Result<bool> boolean(const Call& call, const std::string& key) {
    return read_required<bool>(call, key, decode_boolean);
}

// An explicit null is returned as a JSON null here, whereas optional_value reports it as no value.
Result<Json> value(const Call& call, const std::string& key) {
    return read_required<Json>(call, key, decode_any);
}

Result<std::optional<Json>> optional_value(const Call& call, const std::string& key) {
    return read_optional<Json>(call, key, decode_any);
}

Result<std::optional<std::string>> optional_text(const Call& call, const std::string& key) {
    return read_optional<std::string>(call, key, decode_text);
}

Result<std::optional<bool>> optional_boolean(const Call& call, const std::string& key) {
    return read_optional<bool>(call, key, decode_boolean);
}

Result<std::optional<uint64_t>> optional_whole_number(const Call& call, const std::string& key, uint64_t max) {
    return read_optional<uint64_t>(call, key, [max](const Json& value) { return decode_whole_number(value, max); });
}

// Refuses 5.0, unlike optional_whole_number, because decode_u32 takes no floating point values.
Result<std::optional<uint32_t>> optional_u32(const Call& call, const std::string& key) {
    return read_optional<uint32_t>(call, key, decode_u32);
}

}  // namespace kavro::bridge::args
