// Media types: parsing a Content-Type header, and types of file extensions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavro::media_type {

struct MediaType {
    std::string type;     // lower case
    std::string subtype;  // lower case
    std::vector<std::pair<std::string, std::string>> parameters;  // names lower case; charset value lower case
    // "type/subtype", without parameters.
    std::string essence() const { return type + "/" + subtype; }
    // The normalised text: "type/subtype; name=value..." (values quoted when
    // they are not tokens).
    std::string to_string() const;
};

// Parses a Content-Type value; nothing when the type or subtype is missing
// or not a token. Malformed parameters are skipped, as browsers do.
std::optional<MediaType> parse(std::string_view text);

// "text/html" for "index.html" and so on; "application/octet-stream" when
// the extension is unknown.
std::string for_path(std::string_view path);

}  // namespace kavro::media_type
