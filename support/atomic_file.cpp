#include "support/atomic_file.h"
#include "support/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <system_error>

namespace kavro::atomic_file {
namespace {

std::atomic<unsigned> temp_counter{0};

Result<> fail_errno() { return fail(system_error_text(errno)); }

std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a link at `path` finally names; `path` itself when it is not a
// link or its target does not exist yet (then the link's target is created).
std::string followed(const std::string& path) {
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real)) return real;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) return path;
    std::string link_target(target, static_cast<size_t>(n));
    return link_target.starts_with('/') ? link_target : parent_of(path) + "/" + link_target;
}

}  // namespace

std::string system_error_text(int error_number) {
    return std::error_code(error_number, std::generic_category()).message();
}

Result<> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_errno();
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

Result<> replace(const std::string& path, std::string_view bytes, LinkAtPath link, mode_t new_file_mode) {
    return replace_with(path, [bytes](int fd) { return write_all(fd, bytes); }, link, new_file_mode);
}

Result<> replace_with(const std::string& path, const std::function<Result<>(int fd)>& write, LinkAtPath link,
                      mode_t new_file_mode) {
    const std::string target = link == LinkAtPath::follow ? followed(path) : path;
    const std::string directory = parent_of(target);
    // A short name of its own, not the target's with a suffix: beside a name
    // near the longest the file system takes, that would be too long. A new
    // one each time: the kernel applies the umask to `new_file_mode` (asking
    // for the umask would change it for every thread).
    const std::string beside = directory == "/" ? "/." : directory + "/.";
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = beside + "kavro-" + std::to_string(::getpid()) + "-" + std::to_string(temp_counter++) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_file_mode & 0777);
        if (fd < 0 && errno != EEXIST) return fail_errno();
    }
    if (fd < 0) return fail_errno();
    FileDescriptor file(fd);
    auto give_up = [&](int error_number) -> Result<> {
        ::unlink(temp.c_str());
        return fail(system_error_text(error_number));
    };
    // An existing file keeps its bits (a link or anything else at a path
    // being replaced gives none).
    struct stat old {};
    if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(file.get(), old.st_mode & 07777) != 0)
        return give_up(errno);
    if (auto written = write(file.get()); !written) {
        ::unlink(temp.c_str());
        return written;
    }
    if (::fsync(file.get()) != 0 || file.close() != 0) return give_up(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) return give_up(errno);
    // Make the rename itself durable; a failure here loses nothing.
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return {};
}

}  // namespace kavro::atomic_file
