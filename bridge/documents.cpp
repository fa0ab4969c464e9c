/*
 * Answers a document request from a table held in memory, without touching the file system. The
 * method is checked first, then the address is parsed, its path is decoded and stripped of leading
 * slashes, and up to three candidate names are looked up by exact match. The first hit becomes the
 * response; failures leave as short plain-text answers with status 405, 400 or 404.
 */
#include "bridge/documents.h"

#include <algorithm>

#include "support/media_type.h"
#include "support/url.h"

namespace kavro::bridge {
namespace {

const config::EmbeddedDocument* find(std::span<const config::EmbeddedDocument> documents,
                                     std::string_view path) {
    auto it = std::find_if(documents.begin(), documents.end(),
                           [&](const config::EmbeddedDocument& doc) { return doc.path == path; });
    return it == documents.end() ? nullptr : &*it;
}

platform::SchemeResponse plain(int status, std::string text) {
    return {.status = status, .content_type = "text/plain", .body = std::move(text)};
}

}  // namespace

platform::SchemeResponse serve_document(const platform::SchemeRequest& request,
                                        std::span<const config::EmbeddedDocument> documents,
                                        const std::string& policy) {
    if (request.method != "GET" && request.method != "HEAD")
        return plain(405, "only GET and HEAD are allowed");
    const auto parsed = url::parse_absolute(request.uri);
    if (!parsed) return plain(400, "malformed document address");

    // The table is fixed at build time, so a path can only name one of its
    // entries; ".." segments find nothing.
    std::string path = url::percent_decode(parsed->path);
    while (path.starts_with("/")) path.erase(0, 1);
    // Order decides the winner: "docs" tries "docs", then "docs/index.html", then "docs.html". An
    // empty path starts with "index.html".
    const std::string candidates[] = {
        path.empty() || path.ends_with("/") ? path + "index.html" : path,
        path + "/index.html",
        path + ".html",
    };
    for (const std::string& candidate : candidates) {
        if (const auto* doc = find(documents, candidate)) {
            // The type comes from the candidate that matched, so "docs" answered by
            // "docs/index.html" is typed by its .html name.
            platform::SchemeResponse response{.status = 200, .content_type = media_type::for_path(candidate)};
            response.headers.emplace_back("Content-Security-Policy", policy);
            // HEAD gets the same status and headers as GET, with the body left empty.
            if (request.method == "GET") response.body.assign(doc->bytes);
            return response;
        }
    }
    return plain(404, "not found");
}

}  // namespace kavro::bridge
