/*
 * Reads a Content-Type value into its parts, writes such parts back as text, and picks a type by
 * file extension. Parsing eats one string_view from the front, so each step relies on where the
 * last one stopped. A bad type or subtype rejects the whole value, while a bad parameter costs
 * only itself. The token test serves both directions: it checks names on the way in and decides on
 * quoting on the way out.
 */
#include "support/media_type.h"

#include <algorithm>
#include <array>

namespace kavro::media_type {

namespace {

bool is_http_whitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
    // The empty text needs its own test, as all_of is true for it; to_string therefore writes an
    // empty value as "".
    return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

// Characters a quoted parameter value may hold: tab, visible ASCII and
// space, and bytes above ASCII.
bool is_quoted_value_char(char c) {
    // Where char is signed, bytes above ASCII are negative and would fail the comparison with
    // 0x20.
    auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
}

// Changes ASCII letters only, whatever the locale; other bytes pass through.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string_view trim_end(std::string_view text) {
    while (!text.empty() && is_http_whitespace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string MediaType::to_string() const {
    std::string out = essence();
    for (const auto& [name, value] : parameters) {
        out += "; ";
        out += name;
        out += '=';
        if (is_token(value)) {
            out += value;
            continue;
        }
        out += '"';
        for (char c : value) {
            // The counterpart of the unescaping in parse: a"b is written as "a\"b" and reads back
            // unchanged.
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out;
}

std::optional<MediaType> parse(std::string_view text) {
    while (!text.empty() && is_http_whitespace(text.front())) text.remove_prefix(1);
    text = trim_end(text);

    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view type = text.substr(0, slash);
    std::string_view rest = text.substr(slash + 1);
    size_t semicolon = rest.find(';');
    // Without a semicolon the count is npos, which takes all of the rest. Only the subtype is
    // trimmed here, so "text/html ;" passes but "text /html" does not.
    std::string_view subtype = trim_end(rest.substr(0, semicolon));
    if (!is_token(type) || !is_token(subtype)) return std::nullopt;

    MediaType result{lowered(type), lowered(subtype), {}};
    if (semicolon == std::string_view::npos) return result;
    // From here on, each round of the loop starts with `rest` either empty or at a ';'.
    rest.remove_prefix(semicolon);

    // Parameters, leniently: a malformed parameter is skipped, not fatal.
    while (!rest.empty()) {
        rest.remove_prefix(1);  // the ';'
        while (!rest.empty() && is_http_whitespace(rest.front())) rest.remove_prefix(1);
        size_t name_end = rest.find_first_of(";=");
        std::string name = lowered(rest.substr(0, name_end));
        if (name_end == std::string_view::npos) break;
        rest.remove_prefix(name_end);
        // A name without a value; the ';' stays in place for the next round to remove.
        if (rest.front() == ';') continue;
        rest.remove_prefix(1);  // the '='

        std::string value;
        if (!rest.empty() && rest.front() == '"') {
            rest.remove_prefix(1);
            while (!rest.empty() && rest.front() != '"') {
                // Drops the backslash and keeps the character after it, even a quote. A backslash
                // that ends the text is kept as itself.
                if (rest.front() == '\\' && rest.size() > 1) rest.remove_prefix(1);
                value += rest.front();
                rest.remove_prefix(1);
            }
            if (!rest.empty()) rest.remove_prefix(1);  // the closing quote
            // Anything between the closing quote and the next ';' is ignored.
            rest.remove_prefix(std::min(rest.find(';'), rest.size()));
        } else {
            size_t value_end = rest.find(';');
            value = std::string(trim_end(rest.substr(0, value_end)));
            // value_end is npos for the last parameter, and remove_prefix must not go past the
            // end.
            rest.remove_prefix(std::min(value_end, rest.size()));
            // Only an unquoted empty value is dropped: `a=` vanishes, `a=""` is kept.
            if (value.empty()) continue;
        }

        if (!is_token(name) || !std::all_of(value.begin(), value.end(), is_quoted_value_char))
            continue;
        // The first of several parameters with the same name wins.
        bool seen = std::any_of(result.parameters.begin(), result.parameters.end(),
                                [&](const auto& parameter) { return parameter.first == name; });
        if (seen) continue;
        if (name == "charset") value = lowered(value);
        result.parameters.emplace_back(std::move(name), std::move(value));
    }
    return result;
}

std::string for_path(std::string_view path) {
    struct Row {
        std::string_view extension;
        std::string_view type;
    };
    // Extensions must be lower case to be found. Keep the count equal to the rows: a spare one
    // would be empty and match a name that ends in a dot.
    static constexpr std::array<Row, 23> table{{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"txt", "text/plain"},
        {"wasm", "application/wasm"},
        {"xml", "application/xml"},
        {"pdf", "application/pdf"},
        {"csv", "text/csv"},
        {"otf", "font/otf"},
    }};
    // With no '/' the search gives npos, and adding 1 wraps to 0, so the whole path is the name.
    std::string_view name = path.substr(path.find_last_of('/') + 1);
    size_t dot = name.find_last_of('.');
    // A leading dot marks a hidden name, not an extension: ".json" is unknown, "a.min.JS" gives
    // "js".
    if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
    std::string extension = lowered(name.substr(dot + 1));
    for (const Row& row : table)
        if (row.extension == extension) return std::string(row.type);
    return "application/octet-stream";
}

}  // namespace kavro::media_type
