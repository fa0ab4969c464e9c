#include "platform/gtk/console_tee.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace kavro::platform::gtk {

namespace {

struct Tee {
    std::mutex mutex;  // guards reading the pipe and `pending`
    int read_end = -1;
    int real_out = -1;
    int real_err = -1;
    bool stderr_restored = false;
    std::string pending;  // an unfinished line
};

Tee* tee_instance = nullptr;

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void route(Tee& tee, std::string_view line) {
    write_all(is_console_line(line) ? tee.real_out : tee.real_err, line);
}

// Reads what the pipe holds right now and passes on every finished line.
// Returns false at end of file. Called with `tee.mutex` held.
bool pump(Tee& tee) {
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(tee.read_end, buffer, sizeof buffer);
        if (n == 0) return false;
        if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
        tee.pending.append(buffer, static_cast<size_t>(n));
        size_t start = 0;
        for (size_t newline; (newline = tee.pending.find('\n', start)) != std::string::npos;
             start = newline + 1)
            route(tee, std::string_view(tee.pending).substr(start, newline + 1 - start));
        tee.pending.erase(0, start);
    }
}

void pump_forever(Tee* tee) {
    pollfd fd{tee->read_end, POLLIN, 0};
    for (;;) {
        if (::poll(&fd, 1, -1) < 0 && errno != EINTR) return;
        std::lock_guard lock(tee->mutex);
        if (!pump(*tee)) return;
    }
}

}  // namespace

bool is_console_line(std::string_view line) {
    static constexpr std::string_view marker = "CONSOLE ";
    for (size_t at = line.find(marker); at != std::string_view::npos;
         at = line.find(marker, at + 1)) {
        std::string_view rest = line.substr(at + marker.size());
        size_t level_end = 0;
        while (level_end < rest.size() && rest[level_end] >= 'A' && rest[level_end] <= 'Z')
            ++level_end;
        if (level_end > 0 && level_end < rest.size() && rest[level_end] == ' ') return true;
    }
    return false;
}

bool install_console_tee() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        auto* tee = new Tee;  // lives until the process ends
        tee->read_end = fds[0];
        ::fcntl(tee->read_end, F_SETFL, ::fcntl(tee->read_end, F_GETFL) | O_NONBLOCK);
        std::fflush(stdout);
        std::fflush(stderr);
        tee->real_out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        tee->real_err = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        // dup2 clears close-on-exec on fd 2: web processes inherit the pipe.
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[1]);
        // The shell's own messages bypass the pipe: the C stream `stderr` (a
        // plain variable in glibc) now writes, unbuffered, to the real
        // standard error, so a fatal message followed by _exit is not lost
        // in the pipe. Writers to fd 2 itself still go through the tee.
        if (int direct_fd = ::fcntl(tee->real_err, F_DUPFD_CLOEXEC, 3); direct_fd >= 0) {
            if (FILE* direct = ::fdopen(direct_fd, "w")) {
                std::setvbuf(direct, nullptr, _IONBF, 0);
                stderr = direct;
            } else {
                ::close(direct_fd);
            }
        }
        tee_instance = tee;
        std::thread(pump_forever, tee).detach();
        std::atexit(drain_console_tee);
        installed = true;
    });
    return installed;
}

void drain_console_tee() {
    Tee* tee = tee_instance;
    if (!tee) return;
    std::fflush(stderr);
    std::lock_guard lock(tee->mutex);
    if (!tee->stderr_restored) {
        // From here on the shell's own writes go straight to the real
        // standard error; web processes keep writing into the pipe.
        ::dup2(tee->real_err, STDERR_FILENO);
        tee->stderr_restored = true;
    }
    pump(*tee);
    if (!tee->pending.empty()) {
        route(*tee, tee->pending);
        tee->pending.clear();
    }
}

}  // namespace kavro::platform::gtk
