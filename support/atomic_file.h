// Replacing a file's whole content without ever leaving a torn file where
// there was a good one.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace kavro::atomic_file {

// What happens to a symbolic link at the path being replaced.
enum class LinkAtPath {
    // The path itself gets the new file; a link there is replaced and what
    // it pointed to is left alone. For files the shell keeps for itself, so
    // that a link planted at their path cannot make it write elsewhere.
    replace,
    // The file the link names gets the new content and the link stays. For
    // paths a caller has resolved and checked, links included.
    follow,
};

// Writes `bytes` to a new file beside `path` (same directory, so the rename
// stays on one file system), flushes it to disk, then renames it over
// `path`, or over the file a link there names: a reader (or a crash) sees
// the old content or the new, never a part. An existing regular file keeps
// its permission bits; a new one gets `new_file_mode` reduced by the umask.
// The error is the system's text for the step that failed; the original
// file is untouched then.
Result<> replace(const std::string& path, std::string_view bytes, LinkAtPath link, mode_t new_file_mode = 0666);

// The same, with the new content written by `write` to the descriptor of the
// file beside; its error ends the replacement.
Result<> replace_with(const std::string& path, const std::function<Result<>(int fd)>& write, LinkAtPath link,
                      mode_t new_file_mode = 0666);

// Writes all of `bytes` to `fd`, retrying short writes and interruptions.
// The error is the system's text.
Result<> write_all(int fd, std::string_view bytes);

// The system's text for an errno value ("No such file or directory").
std::string system_error_text(int error_number);

}  // namespace kavro::atomic_file
