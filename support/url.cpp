/*
 * Splits absolute URLs with GLib and normalises scheme, host and port so that they can be compared
 * directly. Text is cleaned first, then parsed, and the rules for the web's own schemes are
 * applied last, on the lower-cased parts. Two separate helpers decode and encode percent escapes
 * byte by byte.
 */
#include "support/url.h"

#include <glib.h>

#include <memory>

namespace kavro::url {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string lowered(const char* text) {
    // GLib returns null for a missing host, which becomes the empty string.
    std::string out = text ? text : "";
    for (char& c : out) c = lower(c);
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Owns a GUri (adopts the reference g_uri_parse returns).
struct UriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

}  // namespace

std::optional<Url> parse_absolute(std::string_view text) {
    // As browsers do: leading and trailing C0 controls and spaces are
    // dropped, and tabs and newlines anywhere are ignored.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text) {
        // A NUL would end the C string early, and GLib would judge only the part before it.
        if (c == '\0') return std::nullopt;
        if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
    }
    GError* error = nullptr;
    // The ENCODED flag leaves escapes in path, query and fragment as written, so "%2F" is not
    // mistaken for a separator.
    std::unique_ptr<GUri, UriUnref> uri(g_uri_parse(
        cleaned.c_str(), G_URI_FLAGS_ENCODED, &error));
    if (!uri) {
        g_clear_error(&error);
        return std::nullopt;
    }
    Url out;
    out.scheme = lowered(g_uri_get_scheme(uri.get()));
    out.host = lowered(g_uri_get_host(uri.get()));
    out.port = g_uri_get_port(uri.get());
    out.path = g_uri_get_path(uri.get());
    if (const char* query = g_uri_get_query(uri.get())) out.query = query;
    if (const char* fragment = g_uri_get_fragment(uri.get())) out.fragment = fragment;
    // The web's special schemes always have a host and a path of at least
    // "/", and their default port is no port.
    struct Special {
        std::string_view scheme;
        int default_port;
    };
    static constexpr Special special[] = {{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}};
    for (const Special& s : special) {
        if (out.scheme != s.scheme) continue;
        if (out.host.empty()) return std::nullopt;
        if (out.path.empty()) out.path = "/";
        if (out.port == s.default_port) out.port = -1;
    }
    return out;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must be present, so "100%" and "%4" are copied as they are.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // For "%41" this is 4 * 16 + 1 = 65, "A". Output is not scanned again: "%2541"
                // gives "%41".
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string encode_uri_component(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    auto unreserved = [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' ||
               c == '(' || c == ')';
    };
    std::string out;
    out.reserve(text.size());
    // The bytes must be unsigned for the shift to give an index from 0 to 15. A UTF-8 "é" (C3 A9)
    // becomes "%C3%A9".
    for (unsigned char c : text) {
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

}  // namespace kavro::url
