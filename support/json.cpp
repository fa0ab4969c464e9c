/*
 * Guards the JSON library with a nesting count taken over the raw text before any value is built.
 * Both parse functions run that scan first: one refuses text that is too deep, the other parses it
 * with a filter. Parser exceptions end here and come back as the error side of a Result.
 */
#include "support/json.h"

#include <cstring>

namespace kavro {

std::string json_too_deep_text() {
    return "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels is not accepted";
}

bool json_nested_deeper_than(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        const char c = *at++;
        if (c == '"') {
            // Skip the string: brackets inside it do not nest.
            while (at < end) {
                const char* stop = static_cast<const char*>(std::memchr(at, '"', static_cast<std::size_t>(end - at)));
                // An unterminated string swallows the rest of the text, so nothing further can
                // nest; the parser reports the fault.
                if (!stop) return false;
                std::size_t backslashes = 0;
                // An odd run of backslashes escapes the quote, an even run does not: \" goes on,
                // \\" closes.
                for (const char* back = stop; back > at && back[-1] == '\\'; --back) ++backslashes;
                at = stop + 1;
                if (backslashes % 2 == 0) break;
            }
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A stray closer at depth zero is skipped, since the unsigned count would wrap.
            --depth;
        }
    }
    return false;
}

Result<Json> parse_json(std::string_view text) {
    if (json_nested_deeper_than(text)) return fail(json_too_deep_text());
    try {
        return Json::parse(text);
    } catch (const Json::exception& failure) {
        return fail(json_error_text(failure));
    }
}

Result<Json> parse_json_pruned(std::string_view text, bool& pruned) {
    pruned = json_nested_deeper_than(text);
    try {
        if (!pruned) return Json::parse(text);
        // The reader keeps its own stack (it does not recurse); containers
        // opened below the limit are dropped with everything inside them.
        return Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
            // The outermost container has depth 0, so depths 0 to 255 keep 256 levels of
            // containers.
            return static_cast<std::size_t>(depth) < kMaxJsonDepth;
        });
    } catch (const Json::exception& failure) {
        return fail(json_error_text(failure));
    }
}

std::string json_error_text(const std::exception& error) {
    std::string_view text = error.what();
    if (text.starts_with("[json.exception.")) {
        std::size_t end = text.find("] ");
        if (end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return std::string(text);
}

}  // namespace kavro
