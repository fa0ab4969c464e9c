#include "config/app_links.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "support/url.h"

namespace kavro::config {
namespace {

// Schemes with a meaning of their own in a browser or in the shell: a link
// of the application in one of these would be a web address, or the
// bridge's own transport and documents.
constexpr std::array<std::string_view, 14> kTakenSchemes = {
    "http", "https", "file", "mailto", "tel",  "data", "blob",
    "javascript", "about", "ws", "wss", "ftp", "ipc", "bridge",
};

bool is_scheme_character(unsigned char c) {
    return std::islower(c) || std::isdigit(c) || c == '+' || c == '-' || c == '.';
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::ranges::equal(a, b, {}, lower, lower);
}

// "." or "..", also with either dot percent-encoded, as URL parsers read them.
bool is_dot_segment(std::string_view segment) {
    std::string decoded;
    for (size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%' && i + 2 < segment.size() && segment[i + 1] == '2' && lower(segment[i + 2]) == 'e') {
            decoded += '.';
            i += 2;
        } else {
            decoded += segment[i];
        }
    }
    return decoded == "." || decoded == "..";
}

// Why the path of a link could lead elsewhere than to a page below the base
// URL, or nothing.
std::string_view path_refusal(std::string_view path) {
    if (path.starts_with('/')) return "its path begins with \"/\"";
    if (path.find('\\') != std::string_view::npos) return "its path holds a backslash";
    for (size_t i = 0; i + 2 < path.size(); ++i) {
        if (path[i] != '%') continue;
        const char high = path[i + 1], low = lower(path[i + 2]);
        if ((high == '2' && low == 'f') || (high == '5' && low == 'c'))
            return "its path holds an encoded \"/\" or \"\\\"";
    }
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (is_dot_segment(path.substr(start, end - start))) return "its path holds a \".\" or \"..\" segment";
        start = end + 1;
    }
    return {};
}

// Bytes a URL cannot carry as they are (spaces, quotes, angle brackets,
// anything beyond ASCII) are percent-encoded, as a browser's address bar
// would; a second "#" belongs to the fragment and is encoded too.
std::string encoded_for_url(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    bool in_fragment = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool second_hash = c == '#' && in_fragment;
        in_fragment = in_fragment || c == '#';
        if (byte > 0x7e || byte == ' ' || second_hash || std::string_view("\"<>`{}|^\\").find(c) != std::string_view::npos) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

Result<> check_url_scheme(std::string_view scheme) {
    const auto refuse = [&](std::string_view why) {
        return fail("URL scheme `" + std::string(scheme) + "` " + std::string(why));
    };
    if (scheme.empty() || !std::islower(static_cast<unsigned char>(scheme.front())) ||
        !std::ranges::all_of(scheme, is_scheme_character))
        return refuse("is not a scheme name in lower case (a letter, then letters, digits, \"+\", \"-\" or \".\")");
    if (std::ranges::find(kTakenSchemes, scheme) != kTakenSchemes.end())
        return refuse("already has a meaning on the web or in the shell");
    return {};
}

Result<std::string> link_target(std::string_view link, std::string_view scheme, std::string_view base_url) {
    const auto refuse = [](std::string_view why) { return fail("refused link: " + std::string(why)); };
    if (link.size() > kLongestLink)
        return refuse("it is longer than " + std::to_string(kLongestLink) + " bytes");
    if (std::ranges::any_of(link, [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return refuse("it holds control characters");
    const size_t colon = link.find(':');
    if (colon == std::string_view::npos || !equal_ignoring_case(link.substr(0, colon), scheme))
        return refuse("it is not a " + std::string(scheme) + ": link");
    std::string_view rest = link.substr(colon + 1);
    if (!rest.starts_with("//")) return refuse("it does not begin with " + std::string(scheme) + "://");
    rest.remove_prefix(2);

    // Only the path can move the address; the query and the fragment are the
    // page's business and pass as they are.
    const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
    if (const std::string_view why = path_refusal(path); !why.empty()) return refuse(why);

    std::string target = std::string(base_url) + "/" + encoded_for_url(rest);
    // Whatever the checks above missed, the joined address must still be one
    // of the base URL's origin.
    const auto base = url::parse_absolute(base_url);
    const auto joined = url::parse_absolute(target);
    if (!base || !joined || !url::same_origin(*base, *joined)) return refuse("it leads off the web application's origin");
    return target;
}

}  // namespace kavro::config
