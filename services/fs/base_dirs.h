// Base directories: the per-user and application folders a path may be
// given relative to (by number), and that scope entries name by variable
// ("$HOME", "$DOCUMENT", ...).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace kavro::services::fs {

struct BaseDirectoryName {
    int number;                 // 1 to 23, as the page's `BaseDirectory`
    std::string_view name;      // "Document"
    std::string_view variable;  // "$DOCUMENT"
};

// The 23 base directories, by number.
std::span<const BaseDirectoryName> base_directory_names();

// The user's configuration directory ("Config"), where the user-dirs file
// lies, and the application's ("AppConfig").
inline constexpr int kConfigDirectory = 3;
inline constexpr int kAppConfigDirectory = 13;
// The user's Downloads folder, where the shell saves downloads.
inline constexpr int kDownloadDirectory = 7;

// The number a scope variable stands for.
std::optional<int> base_directory_of_variable(std::string_view variable);

// The text of the argument failure for a number outside 1 to 23:
// "invalid value: 24, expected one of: 1, 2, …, 23".
std::string invalid_base_directory(std::string_view number);

// What the directories are made of. `system_sources` reads the process
// environment and the file system; tests give their own.
struct DirectorySources {
    enum class System { linux, macos };
    System system = System::linux;
    std::function<std::optional<std::string>(const std::string& name)> environment;
    std::function<std::optional<std::string>(const std::string& path)> read_file;  // the user-dirs file
    std::optional<std::string> account_home;  // the password database's, when HOME is unset
    std::string identifier;                   // the application identifier
    std::string resource_dir;                 // where the shell's own resources are installed
};

DirectorySources system_sources(std::string identifier, std::string_view os_name);

// The directory, or "unknown path" when it cannot be resolved (no home
// directory, an unset runtime directory, a location the system lacks).
Result<std::string> resolve_base_directory(int number, const DirectorySources& sources);

// All the base directories, resolved once. The file-system service takes
// them at start-up and keeps them: the user-dirs file lies where pages may
// be allowed to write, and must not move the scope while the shell runs.
class BaseDirectories {
public:
    BaseDirectories() = default;  // every directory unknown
    explicit BaseDirectories(const DirectorySources& sources);

    // As resolve_base_directory answered when these were resolved.
    Result<std::string> resolve(int number) const;

private:
    std::vector<std::optional<std::string>> directories_;  // by number - 1
};

}  // namespace kavro::services::fs
