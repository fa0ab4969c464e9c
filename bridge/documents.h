// The shell's own documents, served at bridge://localhost/.
#pragma once

#include <span>
#include <string>

#include "config/app_config.h"
#include "platform/platform.h"

namespace kavro::bridge {

// Answers one request for an embedded document: the file at the request's
// path; a directory's index.html; else the path + ".html"; else 404. Every
// document carries `policy` as its content security policy.
platform::SchemeResponse serve_document(const platform::SchemeRequest& request,
                                        std::span<const config::EmbeddedDocument> documents,
                                        const std::string& policy);

}  // namespace kavro::bridge
