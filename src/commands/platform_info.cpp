/*
 * Describes the host by combining build-time constants, the configured application version and a
 * release text looked up at run time. get_platform_info picks a table row by the build's system
 * family, then takes the release from a child process's output or from an os-release file. Both
 * routes end in release_from_output, so a failed lookup becomes "unknown" instead of an error.
 * Nothing is cached: each call does the lookup again.
 */
#include "src/commands/platform_info.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>

#include "config/app_config.h"
#include "support/utf8.h"

extern char** environ;

namespace kavro::commands {
namespace {

// The system family and architecture this binary was built for.
#if defined(__APPLE__)
constexpr const char* kBuildOs = "macos";
#elif defined(__linux__)
constexpr const char* kBuildOs = "linux";
#else
constexpr const char* kBuildOs = "unknown";
#endif

#if defined(__x86_64__)
constexpr const char* kBuildArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kBuildArch = "aarch64";
#elif defined(__i386__)
constexpr const char* kBuildArch = "x86";
#elif defined(__arm__)
constexpr const char* kBuildArch = "arm";
#else
constexpr const char* kBuildArch = "unknown";
#endif


// A row fills in either program or os_release_file; program is tested first, so a row with both
// would never read its file. The os values must match the kBuildOs spellings exactly.
const ReleaseSource kReleaseSources[] = {
    {.os = "macos", .program = "sw_vers", .arguments = {"-productVersion"}},
    {.os = "linux", .os_release_file = "/etc/os-release"},
};

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

std::string to_json(const PlatformInfo& info) {
    Json json;
    json["os"] = info.os;
    json["arch"] = info.arch;
    json["version"] = info.version;
    json["app_version"] = info.app_version;
    return json.dump();
}

const ReleaseSource& release_source_for(const std::string& os) {
    for (const auto& source : kReleaseSources)
        if (source.os == os) return source;
    // Static because a reference is returned, and an automatic object would dangle. Its empty
    // fields make get_platform_info keep "unknown".
    static const ReleaseSource none;
    return none;
}

std::optional<std::string> capture_output(const std::string& program,
                                          const std::vector<std::string>& arguments) {
    int pipe_fds[2];
    // O_CLOEXEC keeps both pipe ends out of the started program. The copy that dup2 puts on
    // standard output does not carry the flag, so it survives the exec.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
    Fd read_end{pipe_fds[0]}, write_end{pipe_fds[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, write_end.fd, STDOUT_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    // The parent must drop its write end before reading: end of file arrives only once no write
    // descriptor is open, so the loop below would otherwise wait forever. Setting -1 stops Fd from
    // closing the same number twice.
    close(write_end.fd);
    write_end.fd = -1;

    std::string output;
    std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t n = read(read_end.fd, buffer.data(), buffer.size());
        if (n > 0) output.append(buffer.data(), static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    int status = 0;
    // Reaps the child so that no zombie stays behind. This comes after draining the pipe, since a
    // child blocked on a full pipe would never exit.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return output;
}

std::string release_from_output(const std::optional<std::string>& output) {
    if (!output || !utf8::is_valid(*output)) return "unknown";
    return std::string(utf8::trim(*output));
}

std::optional<std::string> os_release_version(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        constexpr std::string_view key = "VERSION_ID=";
        if (!line.starts_with(key)) continue;
        std::string value = line.substr(key.size());
        // Quotes go only as a matching pair: "22.04" with its quotes has 7 characters, and the 5
        // from index 1 are kept. The size test leaves a lone quote character alone.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

PlatformInfo get_platform_info() {
    PlatformInfo info{.os = kBuildOs, .arch = kBuildArch, .version = "unknown", .app_version = config::kVersion};
    const ReleaseSource& source = release_source_for(info.os);
    if (!source.program.empty()) {
        info.version = release_from_output(capture_output(source.program, source.arguments));
    } else if (!source.os_release_file.empty()) {
        info.version = release_from_output(os_release_version(source.os_release_file));
    }
    return info;
}

}  // namespace kavro::commands
