// Reading a command's named arguments from the call's JSON body. Every
// failure is already the full text the page receives:
// "invalid args `key` for command `name`: <detail>".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "bridge/call.h"

namespace kavro::bridge::args {

std::string invalid_args(const std::string& key, const std::string& command,
                         const std::string& detail);

// The numbers a number argument may take, both ends included; whole ends
// within ±2^53, where a double holds every integer exactly.
struct NumberRange {
    int64_t min;
    int64_t max;
};

Result<std::string> text(const Call& call, const std::string& key);
// Pages send every number as a double; a command that turns one into an
// integer must never meet a value its integer cannot hold, so each number is
// read with the range the command can use: anything outside it (1e300, a
// negative size) fails, naming the range.
Result<double> number(const Call& call, const std::string& key, NumberRange range);
Result<uint32_t> u32(const Call& call, const std::string& key);
Result<Json> value(const Call& call, const std::string& key);  // any JSON, required
// Optional: absent or null gives no value.
Result<std::optional<Json>> optional_value(const Call& call, const std::string& key);
Result<std::optional<std::string>> optional_text(const Call& call, const std::string& key);
Result<bool> boolean(const Call& call, const std::string& key);
Result<std::optional<bool>> optional_boolean(const Call& call, const std::string& key);
// A whole number from 0 to `max`: an integral value sent as floating point
// (5.0) counts, a fraction or a value outside the range fails.
Result<std::optional<uint64_t>> optional_whole_number(const Call& call, const std::string& key, uint64_t max);
Result<std::optional<uint32_t>> optional_u32(const Call& call, const std::string& key);

// Decoders of one JSON value, for commands that decode structured arguments
// themselves; the error is the detail of the argument failure.
Result<uint32_t> decode_u32(const Json& value);
Result<bool> decode_boolean(const Json& value);
Result<uint64_t> decode_whole_number(const Json& value, uint64_t max);

// The reader's type-mismatch detail, for commands that decode structured
// arguments themselves: "invalid type: string \"800\", expected f64".
// `expected` names the wanted type ("a string", "f64", "u32", "a boolean").
std::string type_mismatch(const Json& found, std::string_view expected);

// ------------------------------------------------------------- argument rows --
// A command reads its arguments in one step from a row of typed fields, in
// the order of its signature; the first missing or mistyped one gives the
// failure and nothing runs:
//
//     auto read = args::read(call, args::Text{"label"}, args::Number{"width", kWindowSide});
//     if (!read) return call.answer.reject(read.error());
//     auto& [label, width] = *read;
//
// A field is any type with a `Value` and `Result<Value> read(const Call&)`;
// a command with an argument of its own kind declares a field for it.

struct Text {
    using Value = std::string;
    std::string key;
    Result<Value> read(const Call& call) const { return text(call, key); }
};
struct OptionalText {
    using Value = std::optional<std::string>;
    std::string key;
    Result<Value> read(const Call& call) const { return optional_text(call, key); }
};
struct Number {
    using Value = double;
    std::string key;
    NumberRange range;
    Result<Value> read(const Call& call) const { return number(call, key, range); }
};
struct U32 {
    using Value = uint32_t;
    std::string key;
    Result<Value> read(const Call& call) const { return u32(call, key); }
};
struct OptionalU32 {
    using Value = std::optional<uint32_t>;
    std::string key;
    Result<Value> read(const Call& call) const { return optional_u32(call, key); }
};
struct Boolean {
    using Value = bool;
    std::string key;
    Result<Value> read(const Call& call) const { return boolean(call, key); }
};
struct OptionalBoolean {
    using Value = std::optional<bool>;
    std::string key;
    Result<Value> read(const Call& call) const { return optional_boolean(call, key); }
};
// Any JSON value, required or optional (absent or null gives none).
struct Any {
    using Value = Json;
    std::string key;
    Result<Value> read(const Call& call) const { return value(call, key); }
};
struct OptionalAny {
    using Value = std::optional<Json>;
    std::string key;
    Result<Value> read(const Call& call) const { return optional_value(call, key); }
};

inline Result<std::tuple<>> read(const Call&) { return std::tuple<>(); }

template <class First, class... Rest>
Result<std::tuple<typename First::Value, typename Rest::Value...>> read(const Call& call, const First& first,
                                                                         const Rest&... rest) {
    auto value = first.read(call);
    if (!value) return fail(std::move(value.error()));
    auto others = read(call, rest...);
    if (!others) return fail(std::move(others.error()));
    return std::tuple_cat(std::tuple<typename First::Value>(std::move(*value)), std::move(*others));
}

}  // namespace kavro::bridge::args
