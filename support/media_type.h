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
    // "type/subtype" alone, when there are no parameters; with parameters,
    // the normalised text ("type/subtype; name=value...").
    std::string essence() const { return type + "/" + subtype; }
    std::string to_string() const;
};

std::optional<MediaType> parse(std::string_view text);

// "text/html" for "index.html" and so on; "application/octet-stream" when
// the extension is unknown.
std::string for_path(std::string_view path);

}  // namespace kavro::media_type
