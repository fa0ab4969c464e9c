// Reading a command's named arguments from the call's JSON body. Every
// failure is already the full text the page receives:
// "invalid args `key` for command `name`: <detail>".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/call.h"

namespace kavro::bridge::args {

std::string invalid_args(const std::string& key, const std::string& command,
                         const std::string& detail);

Result<std::string> text(const Call& call, const std::string& key);
Result<double> number(const Call& call, const std::string& key);
Result<uint32_t> u32(const Call& call, const std::string& key);
Result<Json> value(const Call& call, const std::string& key);  // any JSON, required
// Optional: absent or null gives no value.
Result<std::optional<Json>> optional_value(const Call& call, const std::string& key);
Result<std::optional<std::string>> optional_text(const Call& call, const std::string& key);
Result<bool> boolean(const Call& call, const std::string& key);
Result<std::optional<bool>> optional_boolean(const Call& call, const std::string& key);
Result<std::optional<double>> optional_number(const Call& call, const std::string& key);
Result<std::optional<uint32_t>> optional_u32(const Call& call, const std::string& key);

// Decoders of one JSON value, for commands that decode structured arguments
// themselves; the error is the detail of the argument failure.
Result<uint32_t> decode_u32(const Json& value);
Result<bool> decode_boolean(const Json& value);

// The reader's type-mismatch detail, for commands that decode structured
// arguments themselves: "invalid type: string \"800\", expected f64".
// `expected` names the wanted type ("a string", "f64", "u32", "a boolean").
std::string type_mismatch(const Json& found, std::string_view expected);

}  // namespace kavro::bridge::args
