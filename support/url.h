// URL parsing for the shell: absolute URLs, percent-decoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavro::url {

struct Url {
    std::string scheme;  // lower case
    std::string host;    // lower case; empty when the URL has none
    int port = -1;       // -1: none given, or the scheme's default port
    std::string path;
    std::string query;   // without "?"; empty when absent
    std::string fragment;
};

// Parses an absolute URL; nothing when the text is not one.
std::optional<Url> parse_absolute(std::string_view text);

// Whether two parsed URLs have one origin: scheme, host and port.
inline bool same_origin(const Url& a, const Url& b) {
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

// Percent-decodes bytes ("%41" -> "A"); malformed escapes stay as they are.
std::string percent_decode(std::string_view text);

// Encodes like JavaScript's encodeURIComponent.
std::string encode_uri_component(std::string_view text);

}  // namespace kavro::url
