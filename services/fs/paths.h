// Turning a page's path argument into a local path.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace kavro::services::fs {

// A path argument: a "file:" URL on an empty or "localhost" host gives the
// local path it names (any other URL fails with "URL is not a valid path");
// anything else is a plain path. A ".." component anywhere fails with the
// unsafe-path text, and a NUL byte (which the system would cut the path at)
// fails as well, as does a path of PATH_MAX bytes or more.
Result<std::string> decode_path(std::string_view text);

// `path` joined onto `directory`; an absolute `path` replaces it.
std::string join_path(std::string_view directory, std::string_view path);

}  // namespace kavro::services::fs
