#include "support/file_reading.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

namespace kavro::file_reading {

std::expected<Opened, int> open_to_read(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) return std::unexpected(errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return std::unexpected(errno);
    // A regular file is read as usual.
    if (S_ISREG(info.st_mode)) {
        const int flags = ::fcntl(file.get(), F_GETFL);
        if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(errno);
    }
    return Opened{std::move(file), info};
}

std::expected<std::string, int> read_to_end(int fd, size_t size_hint, size_t limit) {
    std::string data;
    int error_number = 0;
    // The buffer takes the expected size at once; the loop below picks up
    // what a growing file added.
    data.resize_and_overwrite(size_hint <= limit ? size_hint : limit + 1, [&](char* buffer, size_t size) {
        size_t filled = 0;
        while (filled < size) {
            const ssize_t n = ::read(fd, buffer + filled, size - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error_number = errno;
            if (n <= 0) break;
            filled += static_cast<size_t>(n);
        }
        return filled;
    });
    if (error_number != 0) return std::unexpected(error_number);
    std::array<char, 65536> chunk;
    while (data.size() <= limit) {
        // One byte beyond the limit is enough to tell the file is over it.
        const size_t room = limit - data.size();
        const ssize_t n = ::read(fd, chunk.data(), room < chunk.size() ? room + 1 : chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(errno);
        if (n == 0) break;
        data.append(chunk.data(), static_cast<size_t>(n));
    }
    return data;
}

}  // namespace kavro::file_reading
