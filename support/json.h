// JSON vocabulary: nlohmann's ordered variant everywhere, since the order of
// keys in answered records is part of the page contract.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/result.h"

namespace kavro {

using Json = nlohmann::ordered_json;

// How deeply JSON from outside (pages, files) may nest. Copying, writing and
// comparing a value recurse once per level on the calling thread, so a value
// nested a million levels deep would end the process; nothing the shell or
// its pages exchange comes near this.
inline constexpr std::size_t kMaxJsonDepth = 256;

// The failure text of JSON nested deeper than kMaxJsonDepth.
std::string json_too_deep_text();

// Whether arrays and objects in `text` nest deeper than `max_depth` levels.
// A linear scan that builds nothing, so it is safe on any input.
bool json_nested_deeper_than(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// Parses JSON from outside: the reader's error text, or json_too_deep_text()
// for JSON nested deeper than kMaxJsonDepth.
Result<Json> parse_json(std::string_view text);

// Like parse_json, but a value nested too deeply does not fail the parse: it
// is left out and `pruned` is set, so that the caller can
// still read the shallow parts, such as the ids to answer a refusal through.
Result<Json> parse_json_pruned(std::string_view text, bool& pruned);

// The message of a JSON reader or writer error without the library's
// bracketed prefix ("[json.exception.parse_error.101] ").
std::string json_error_text(const std::exception& error);

}  // namespace kavro
