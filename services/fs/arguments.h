// The arguments of the file-system commands: option records, the body of a
// write, and the path headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/call.h"
#include "support/result.h"

namespace kavro::services::fs {

// Every key is optional and unknown keys are ignored; the error is the detail
// of the argument failure on the key `options`.
struct BaseOptions {
    std::optional<int> base_dir;
};
struct DirectoryOptions {
    std::optional<int> base_dir;
    uint32_t mode = 0777;
    bool recursive = false;
};
struct WriteOptions {
    std::optional<int> base_dir;
    bool append = false;
    bool create = true;
    bool create_new = false;
    uint32_t mode = 0666;
};

Result<BaseOptions> read_base_options(const Json& options);
Result<DirectoryOptions> read_directory_options(const Json& options);
Result<WriteOptions> read_write_options(const Json& options);

// A base directory number, 1 to 23; the detail of the argument failure
// otherwise ("invalid value: 24, expected one of: 1, 2, …, 23").
Result<int> decode_base_dir(const Json& value);

// The base directory under `key` ("fromPathBaseDir"), for the commands that
// take two paths.
Result<std::optional<int>> read_base_dir(const Json& options, std::string_view key);

// The bytes to write: raw bytes as they are, or a JSON array of which each
// non-negative integer gives its value modulo 256 and everything else is
// skipped. Any other body fails with "unexpected invoke body".
Result<std::string> write_body(bridge::Body body);

// The percent-encoded header `path` decoded: "missing file path" when it is
// absent, "path is not a valid UTF-8" when the decoded bytes are not UTF-8.
Result<std::string> path_header(const bridge::Headers& headers);

// The header `options` of a write: defaults when absent; an argument failure
// when it is not visible ASCII JSON text of valid options.
Result<WriteOptions> options_header(const bridge::Headers& headers, const std::string& command);

}  // namespace kavro::services::fs
