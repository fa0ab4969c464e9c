/*
 * Finds the user's home and configuration directories, trying the environment before the password
 * database. The configuration lookup falls back on the home lookup and passes its failure on.
 */
#include "support/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace kavro {
namespace {

constexpr const char* kUnknownPath = "unknown path";

// An environment variable that holds an absolute path; relative values are
// ignored, as the base-directory rules ask.
std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable fails the '/' test too and counts as unset.
    if (!value || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> password_home() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit, hence the fixed size.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is not an error code: the call returns 0 and leaves `found` null.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/')
        return std::nullopt;
    // pw_dir points into `buffer`, so the path must be copied before returning.
    return std::filesystem::path(found->pw_dir);
}

}  // namespace

Result<std::filesystem::path> home_dir() {
    if (auto home = absolute_env("HOME")) return *home;
    if (auto home = password_home()) return *home;
    return fail(kUnknownPath);
}

Result<std::filesystem::path> user_config_dir() {
    if (auto config = absolute_env("XDG_CONFIG_HOME")) return *config;
    auto home = home_dir();
    if (!home) return home;
    return *home / ".config";
}

}  // namespace kavro
