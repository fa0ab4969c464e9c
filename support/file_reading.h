// Opening a file to read it whole, without waiting on what is no file.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <expected>
#include <limits>
#include <string>

#include "support/file_descriptor.h"

namespace kavro::file_reading {

struct Opened {
    FileDescriptor file;
    struct stat info;  // of the opened file, links followed
};

// Opens `path` for reading without waiting: a FIFO opens at once instead of
// holding the thread until a writer comes. The caller looks at `info` and
// refuses what is not a regular file before it reads (a FIFO or a device may
// never end). The error is the errno of the step that failed.
std::expected<Opened, int> open_to_read(const std::string& path);

// Reads from `fd` to its end into one buffer, sized `size_hint` first;
// stops once more than `limit` bytes are in, so that the caller can tell a
// file over its limit. The error is the errno of the read that failed.
std::expected<std::string, int> read_to_end(int fd, size_t size_hint,
                                            size_t limit = std::numeric_limits<size_t>::max());

}  // namespace kavro::file_reading
