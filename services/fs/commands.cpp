#include "services/fs/commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "services/fs/arguments.h"
#include "support/atomic_file.h"
#include "support/file_descriptor.h"
#include "support/file_reading.h"

namespace kavro::services::fs {

using bridge::Call;

std::string failed(std::string_view what, const std::string& path, int error_number) {
    return "failed to " + std::string(what) + " at path: " + path + " with error: " +
           atomic_file::system_error_text(error_number);
}

std::string not_a_regular_file(const std::string& path) { return "not a regular file: " + path; }

namespace {

// Creates each missing directory on the way; an existing directory is fine.
int make_directories(const std::string& path, mode_t mode) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), mode) != 0) {
            const int error_number = errno;
            struct stat info {};
            if (error_number != EEXIST || ::stat(prefix.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                return error_number;
        }
        if (slash == std::string::npos) return 0;
    }
}

// The whole file in one buffer that becomes the answer's body: the only
// copy the shell holds, however large the file. Only a regular file is read:
// a FIFO would hold the worker until a writer came, and a device may never
// end.
Result<std::string> read_whole_file(const std::string& path) {
    auto opened = file_reading::open_to_read(path);
    if (!opened) return fail(failed("open file", path, opened.error()));
    const mode_t kind = opened->info.st_mode;
    if (S_ISDIR(kind)) return fail(failed("read file as text", path, EISDIR));
    if (!S_ISREG(kind)) return fail(not_a_regular_file(path));
    auto data = file_reading::read_to_end(opened->file.get(), static_cast<size_t>(opened->info.st_size));
    if (!data) return fail(failed("read file as text", path, data.error()));
    return std::move(*data);
}

// Opens the file to write, creating it when the options allow; `created`
// tells whether this call made it, so that a failed write can take it away
// again. A FIFO does not wait for a reader (the open fails instead).
int open_to_write(const std::string& path, const WriteOptions& options, mode_t mode, bool& created) {
    const int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | (options.append ? O_APPEND : 0);
    created = false;
    if (options.create_new) {
        const int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
        created = fd >= 0;
        return fd;
    }
    // Opened if it is there, else made anew; a file another process makes
    // in between is opened on the next round.
    for (int attempt = 0; attempt < 4; ++attempt) {
        int fd = ::open(path.c_str(), flags);
        if (fd >= 0 || errno != ENOENT || !options.create) return fd;
        fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
        if (fd >= 0 || errno != EEXIST) {
            created = fd >= 0;
            return fd;
        }
    }
    // Still "missing" but not creatable anew: a link to a file yet to be
    // made, which is made as before.
    return ::open(path.c_str(), flags | O_CREAT, mode);
}

// Appends, writes a file this call created, or replaces the whole content of
// a regular file beside it and by rename, so that a failed write leaves the
// old file, and no file where there was none.
Result<> write_file_content(const std::string& path, const std::string& bytes, const WriteOptions& options) {
    // Permission bits only: a page never sets set-id or sticky bits.
    const mode_t mode = options.mode & 0777;
    bool created = false;
    FileDescriptor file(open_to_write(path, options, mode, created));
    if (file.get() < 0) return fail(failed("open file", path, errno));
    const auto write_failed = [&](std::string error) {
        if (created) ::unlink(path.c_str());  // the file is ours, and incomplete
        return fail("failed to write bytes to file at path: " + path + " with error: " + error);
    };
    const auto write_failed_errno = [&](int error_number) {
        return write_failed(atomic_file::system_error_text(error_number));
    };
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return write_failed_errno(errno);
    const int blocking = ::fcntl(file.get(), F_GETFL);
    if (blocking < 0 || ::fcntl(file.get(), F_SETFL, blocking & ~O_NONBLOCK) != 0) return write_failed_errno(errno);

    const bool replace = !options.append && S_ISREG(info.st_mode) && !created;
    std::string directory = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    if (directory.empty()) directory = path.starts_with('/') ? "/" : ".";
    // A directory that takes no new files (the file itself is writable)
    // leaves no choice but to write in place. The path was checked with its
    // links resolved, so the file a link names is the one replaced.
    if (replace && ::access(directory.c_str(), W_OK) == 0) {
        if (auto replaced = atomic_file::replace(path, bytes, atomic_file::LinkAtPath::follow, mode); !replaced)
            return write_failed(replaced.error());
        return {};
    }
    if (replace && ::ftruncate(file.get(), 0) != 0) return write_failed_errno(errno);
    if (auto written = atomic_file::write_all(file.get(), bytes); !written) return write_failed(written.error());
    return {};
}

}  // namespace

void exists(const Access& access, Call& call) {
    auto target = path_and_options<BaseOptions>(access, call, read_base_options);
    if (!target) return call.answer.reject(target.error());
    struct stat info {};
    call.answer.resolve(::stat(target->first.c_str(), &info) == 0);
}

void mkdir(const Access& access, Call& call) {
    auto target = path_and_options<DirectoryOptions>(access, call, read_directory_options);
    if (!target) return call.answer.reject(target.error());
    const auto& [path, options] = *target;
    const mode_t mode = options.mode & 0777;
    const int error_number = options.recursive ? make_directories(path, mode)
                                               : (::mkdir(path.c_str(), mode) == 0 ? 0 : errno);
    if (error_number != 0) return call.answer.reject(failed("create directory", path, error_number));
    call.answer.resolve(nullptr);
}

void read_file(const Access& access, Call& call) {
    auto target = path_and_options<BaseOptions>(access, call, read_base_options);
    if (!target) return call.answer.reject(target.error());
    auto data = read_whole_file(target->first);
    if (!data) return call.answer.reject(data.error());
    call.answer.resolve_bytes(std::move(*data));
}

void write_body_to_file(const Access& access, Call& call) {
    auto header_path = path_header(call.headers);
    if (!header_path) return call.answer.reject(header_path.error());
    auto options = options_header(call.headers, call.command);
    if (!options) return call.answer.reject(options.error());
    // The body is checked before anything is opened.
    auto bytes = write_body(std::move(call.body));
    if (!bytes) return call.answer.reject(bytes.error());
    auto path = checked_path(access, call, *header_path, options->base_dir);
    if (!path) return call.answer.reject(path.error());
    if (auto written = write_file_content(*path, *bytes, *options); !written) return call.answer.reject(written.error());
    call.answer.resolve(nullptr);
}

}  // namespace kavro::services::fs
