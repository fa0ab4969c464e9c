#include "config/url_pattern.h"

#include <algorithm>
#include <cctype>

#include "support/url.h"

namespace kavro::config {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// "*" matches any run; everything else matches itself.
bool wildcard_match(std::string_view pattern, std::string_view text) {
    size_t p = 0, s = 0;
    size_t star_p = std::string_view::npos, star_s = 0;
    while (s < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star_p = p++;
            star_s = s;
        } else if (p < pattern.size() && pattern[p] == text[s]) {
            ++p;
            ++s;
        } else if (star_p != std::string_view::npos) {
            // On a mismatch the latest star takes one more character and matching resumes behind
            // it. For `a*bc` against `abbc`, the star first takes nothing, `c` fails against the
            // second `b`, and the retry with the star holding one `b` succeeds. Earlier stars need
            // no second try.
            p = star_p + 1;
            s = ++star_s;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

int default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    // Negative like the parsed URL's missing port, so it equals no real port.
    return -1;
}

Result<> refuse_unsupported(std::string_view text, std::string_view component,
                            std::string_view forbidden) {
    if (component.find_first_of(forbidden) == std::string_view::npos) return {};
    return fail("URL pattern `" + std::string(text) +
                "` uses syntax that is not supported (only `*` wildcards are)");
}

}  // namespace

Result<UrlPattern> UrlPattern::compile(std::string_view text) {
    const size_t separator = text.find("://");
    if (separator == std::string_view::npos || separator == 0)
        return fail("URL pattern `" + std::string(text) + "` has no protocol");
    UrlPattern pattern;
    pattern.text_ = std::string(text);
    pattern.protocol_ = lower(text.substr(0, separator));

    std::string_view rest = text.substr(separator + 3);
    // Noted before the tail is cut off, so that the pattern can be refused further down and not
    // quietly shortened.
    const bool has_search_or_hash = rest.find_first_of("?#") != std::string_view::npos;
    rest = rest.substr(0, rest.find_first_of("?#"));
    const size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) pattern.pathname_ = std::string(rest.substr(slash));
    if (authority.find('@') != std::string_view::npos)
        return fail("URL pattern `" + std::string(text) + "` names a user, which is not supported");

    // A port follows the last ":" unless it sits inside an IPv6 literal.
    const size_t colon = authority.rfind(':');
    const size_t bracket = authority.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        const std::string_view port = authority.substr(colon + 1);
        // At most five digits keeps std::stoi from overflowing before the range check. `host:` is
        // refused too, since an empty port is neither numeric nor `*`.
        const bool numeric = !port.empty() && port.size() <= 5 &&
                             std::ranges::all_of(port, [](unsigned char c) { return std::isdigit(c); });
        if (port != "*" && !(numeric && std::stoi(std::string(port)) <= 65535))
            return fail("URL pattern `" + std::string(text) + "` has an invalid port `" +
                        std::string(port) + "`");
        pattern.port_ = std::string(port);
        authority = authority.substr(0, colon);
    }
    if (authority.empty())
        return fail("URL pattern `" + std::string(text) + "` has no hostname");
    pattern.hostname_ = lower(authority);

    // Each part has its own forbidden set, applied after the split, because `:` and `/` are
    // legitimate as separators but not inside a part.
    if (auto ok = refuse_unsupported(text, pattern.protocol_, "(){}+?:\\/"); !ok) return fail(ok.error());
    if (auto ok = refuse_unsupported(text, pattern.hostname_, "(){}+?:\\"); !ok) return fail(ok.error());
    if (pattern.pathname_)
        if (auto ok = refuse_unsupported(text, *pattern.pathname_, "(){}+:\\"); !ok) return fail(ok.error());
    // A call is known by its document's origin only (that is all the
    // "Origin" header carries), so a path could never be told apart: a deny
    // for one would silently never match. Such patterns are refused.
    if (has_search_or_hash || (pattern.pathname_ && *pattern.pathname_ != "/*"))
        return fail("URL pattern `" + std::string(text) +
                    "` names a path, a search or a hash; calls are known by their origin only, so a "
                    "remote pattern ends with its host or port, or with `/*`");
    return pattern;
}

bool UrlPattern::matches(std::string_view text) const {
    const auto url = url::parse_absolute(text);
    if (!url) return false;
    if (!wildcard_match(protocol_, lower(url->scheme))) return false;
    if (!wildcard_match(hostname_, lower(url->host))) return false;
    const int effective_port = url->port >= 0 ? url->port : default_port(lower(url->scheme));
    if (!port_) {
        if (url->port >= 0 && url->port != default_port(lower(url->scheme))) return false;
    } else if (*port_ != "*" && std::to_string(effective_port) != *port_) {
        return false;
    }
    if (pathname_) {
        const std::string path = url->path.empty() ? "/" : url->path;
        if (!wildcard_match(*pathname_, path)) return false;
    }
    return true;
}

}  // namespace kavro::config
