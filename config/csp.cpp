/*
 * Builds a content security policy from the build settings and can widen an existing policy so
 * that a page may connect to the bridge endpoint. The first job walks a static table whose sources
 * are small functions, each giving a fixed text or reading one setting. The second takes any
 * policy text, splits it into directives, edits only the one that governs connections and joins
 * the pieces again. The two share no state, so the output of the first can be passed to the
 * second.
 */
#include "config/csp.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <vector>

namespace kavro::config {
namespace {

using Source = std::function<std::string(const BuildSettings&)>;

Source literal(std::string text) {
    return [text = std::move(text)](const BuildSettings&) { return text; };
}
// Holds a pointer to the member, not its value, so the static table can be built once and still
// read whichever settings each call passes.
Source setting(std::string BuildSettings::*member) {
    return [member](const BuildSettings& settings) { return settings.*member; };
}

struct Directive {
    std::string name;
    std::vector<Source> sources;
};

// The order of rows and sources is the order in the finished text.
const std::vector<Directive>& policy_table() {
    static const std::vector<Directive> table = {
        {"default-src",
         {literal("'self'"), setting(&BuildSettings::base_url), setting(&BuildSettings::secondary_origin),
          setting(&BuildSettings::supabase_hosts), setting(&BuildSettings::google_apis_hosts),
          setting(&BuildSettings::google_static_hosts), setting(&BuildSettings::maptiler_host)}},
        {"script-src",
         {literal("'self'"), literal("'unsafe-inline'"), literal("'unsafe-eval'"),
          setting(&BuildSettings::base_url), setting(&BuildSettings::supabase_hosts)}},
        {"style-src",
         {literal("'self'"), literal("'unsafe-inline'"), setting(&BuildSettings::base_url),
          setting(&BuildSettings::google_fonts_css_host)}},
        {"img-src", {literal("'self'"), literal("data:"), literal("blob:"), literal("https:")}},
        {"font-src", {literal("'self'"), setting(&BuildSettings::google_fonts_files_host)}},
        {"connect-src",
         {literal("'self'"), setting(&BuildSettings::base_url), setting(&BuildSettings::secondary_origin),
          setting(&BuildSettings::supabase_hosts), setting(&BuildSettings::maptiler_host),
          setting(&BuildSettings::supabase_realtime_hosts)}},
    };
    return table;
}

// The cast matters: std::isspace is undefined for a negative char, which bytes above 127 can be.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        // After trailing whitespace no word is left and start equals i, so no empty word is added.
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

}  // namespace

std::string content_security_policy(const BuildSettings& settings) {
    std::vector<std::string> directives;
    for (const auto& directive : policy_table()) {
        std::string text = directive.name;
        for (const auto& source : directive.sources) text += " " + source(settings);
        directives.push_back(std::move(text));
    }
    return join(directives, "; ");
}

std::string with_bridge_endpoint(std::string_view policy, std::string_view endpoint_sources) {
    struct Parsed {
        std::string name;  // lower case
        std::vector<std::string> words;  // name first, as written
    };
    std::vector<Parsed> directives;
    // The bound is `<=` so that an end at policy.size() sets start one past it and stops the loop.
    // A policy ending in `;` yields one last empty piece, which is skipped below.
    for (size_t start = 0; start <= policy.size();) {
        size_t end = policy.find(';', start);
        if (end == std::string_view::npos) end = policy.size();
        auto words = split_words(trim(policy.substr(start, end - start)));
        // Braced initialisers run left to right, so the name is read before words is moved from.
        if (!words.empty()) directives.push_back({lower(words.front()), std::move(words)});
        start = end + 1;
    }

    auto find = [&](std::string_view name) {
        // Finds the first directive of that name, which is also the one browsers honour when a
        // name is repeated.
        return std::ranges::find_if(directives, [&](const Parsed& d) { return d.name == name; });
    };
    auto connect = find("connect-src");
    if (connect == directives.end()) {
        const auto fallback = find("default-src");
        if (fallback == directives.end()) return std::string(policy);  // connections unrestricted
        // Copied before push_back, which may reallocate the vector and invalidate fallback. The
        // original `default-src` stays as it was, so other kinds of load are not loosened.
        Parsed copy = *fallback;
        copy.name = "connect-src";
        copy.words.front() = "connect-src";
        directives.push_back(std::move(copy));
        // Taken afresh because push_back invalidated the earlier end iterator.
        connect = directives.end() - 1;
    }

    // 'none' only stands alone; once the endpoint is listed it would mean nothing.
    std::erase_if(connect->words, [](const std::string& word) { return lower(word) == "'none'"; });
    for (auto& source : split_words(endpoint_sources))
        if (std::ranges::find(connect->words, source) == connect->words.end())
            connect->words.push_back(std::move(source));

    std::vector<std::string> texts;
    for (const auto& directive : directives) texts.push_back(join(directive.words, " "));
    return join(texts, "; ");
}

}  // namespace kavro::config
