/*
 * Works out where each numbered base directory lies, from a table that gives every directory one
 * rule for Linux and one for macOS. resolve_number picks the row and the system's rule,
 * resolve_from finds the starting directory, and resolve_location appends the rest with the
 * application identifier filled in. A rule may build on another number, so these three call each
 * other. BaseDirectories runs this for the whole table once and keeps the answers. Everything read
 * from outside comes in through DirectorySources, which system_sources fills from the running
 * process.
 */
#include "services/fs/base_dirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "support/file_reading.h"

namespace kavro::services::fs {
namespace {

// Where one directory lies on one system.
struct Location {
    enum class From {
        none,      // the system has no such directory
        home,      // home / `path`
        xdg,       // the absolute path in environment variable `source`, else home / `path`
        user_dir,  // entry `source` of the user-dirs file, else home / `path` (none when empty)
        base,      // base directory number `base`
        temp,      // the system temporary directory
        resource,  // where the shell's resources are installed
    };
    From from = From::none;
    std::string_view source;
    std::string_view path;
    int base = 0;
    // Appended after the above; "{id}" stands for the application identifier.
    std::string_view then;
};

// Rows are found by position: number n must stay at index n - 1, without gaps.
struct Row {
    BaseDirectoryName name;
    Location linux_location;
    Location macos_location;
};

using From = Location::From;

// An empty path means the home directory itself.
constexpr Location home(std::string_view path, std::string_view then = {}) {
    return {.from = From::home, .path = path, .then = then};
}
// The fallback lies under the home directory and stands in for the whole value of the variable;
// `then` is appended in both cases. "Font" is thus $XDG_DATA_HOME/fonts, or .local/share/fonts
// under home.
constexpr Location xdg(std::string_view variable, std::string_view fallback, std::string_view then = {}) {
    return {.from = From::xdg, .source = variable, .path = fallback, .then = then};
}
constexpr Location user_dir(std::string_view key, std::string_view fallback) {
    return {.from = From::user_dir, .source = key, .path = fallback};
}
// The number must lead to a row that does not lead back here, or resolving would never end. The
// numbers used in the table, 2 to 5, are all xdg or home rows.
constexpr Location base(int number, std::string_view then) {
    return {.from = From::base, .base = number, .then = then};
}
constexpr Location kNone{};
constexpr Location kTemp{.from = From::temp};
constexpr Location kResource{.from = From::resource};

// Linux follows the XDG base-directory and user-dirs conventions.
constexpr std::array<Row, 23> kTable = {{
    {{1, "Audio", "$AUDIO"}, user_dir("XDG_MUSIC_DIR", "Music"), home("Music")},
    {{2, "Cache", "$CACHE"}, xdg("XDG_CACHE_HOME", ".cache"), home("Library/Caches")},
    {{3, "Config", "$CONFIG"}, xdg("XDG_CONFIG_HOME", ".config"), home("Library/Application Support")},
    {{4, "Data", "$DATA"}, xdg("XDG_DATA_HOME", ".local/share"), home("Library/Application Support")},
    {{5, "LocalData", "$LOCALDATA"}, xdg("XDG_DATA_HOME", ".local/share"), home("Library/Application Support")},
    {{6, "Document", "$DOCUMENT"}, user_dir("XDG_DOCUMENTS_DIR", "Documents"), home("Documents")},
    {{7, "Download", "$DOWNLOAD"}, user_dir("XDG_DOWNLOAD_DIR", "Downloads"), home("Downloads")},
    {{8, "Picture", "$PICTURE"}, user_dir("XDG_PICTURES_DIR", "Pictures"), home("Pictures")},
    {{9, "Public", "$PUBLIC"}, user_dir("XDG_PUBLICSHARE_DIR", "Public"), home("Public")},
    {{10, "Video", "$VIDEO"}, user_dir("XDG_VIDEOS_DIR", "Videos"), home("Movies")},
    {{11, "Resource", "$RESOURCE"}, kResource, kResource},
    {{12, "Temp", "$TEMP"}, kTemp, kTemp},
    {{13, "AppConfig", "$APPCONFIG"}, base(3, "{id}"), base(3, "{id}")},
    {{14, "AppData", "$APPDATA"}, base(4, "{id}"), base(4, "{id}")},
    {{15, "AppLocalData", "$APPLOCALDATA"}, base(5, "{id}"), base(5, "{id}")},
    {{16, "AppCache", "$APPCACHE"}, base(2, "{id}"), base(2, "{id}")},
    {{17, "AppLog", "$APPLOG"}, base(4, "{id}/logs"), home("Library/Logs", "{id}")},
    {{18, "Desktop", "$DESKTOP"}, user_dir("XDG_DESKTOP_DIR", "Desktop"), home("Desktop")},
    {{19, "Executable", "$EXE"}, xdg("XDG_BIN_HOME", ".local/bin"), kNone},
    {{20, "Font", "$FONT"}, xdg("XDG_DATA_HOME", ".local/share", "fonts"), home("Library/Fonts")},
    {{21, "Home", "$HOME"}, home(""), home("")},
    // The runtime directory has no fallback: XDG leaves it to the session.
    {{22, "Runtime", "$RUNTIME"}, xdg("XDG_RUNTIME_DIR", ""), kNone},
    {{23, "Template", "$TEMPLATE"}, user_dir("XDG_TEMPLATES_DIR", ""), kNone},
}};

// Initialised at run time, so no static object in another source file may resolve a directory from
// its own constructor.
const Result<std::string> kUnknown = fail("unknown path");

// Adds exactly one slash where it is needed: "/home/a" and "Music" give "/home/a/Music", "/" and
// "tmp" give "/tmp". An empty rest leaves the directory as it is, with no slash added.
std::string join(std::string_view directory, std::string_view rest) {
    if (rest.empty()) return std::string(directory);
    std::string out(directory);
    if (!out.ends_with('/')) out += '/';
    out += rest;
    return out;
}

Result<std::string> home_directory(const DirectorySources& sources) {
    // A relative HOME is passed over like an unset one, and the account's home directory is tried
    // under the same condition. With neither absolute, everything built on home is unknown.
    if (auto home = sources.environment("HOME"); home && home->starts_with('/')) return *home;
    if (sources.account_home && sources.account_home->starts_with('/')) return *sources.account_home;
    return kUnknown;
}

// Only absolute values count; XDG says relative ones are to be ignored.
std::optional<std::string> absolute_variable(const DirectorySources& sources, const std::string& name) {
    auto value = sources.environment(name);
    if (value && value->starts_with('/')) return value;
    return std::nullopt;
}

// One entry of the user-dirs file: KEY="$HOME/path" or KEY="/absolute".
std::optional<std::string> user_dirs_entry(std::string_view text, std::string_view key, const std::string& home) {
    std::istringstream lines{std::string(text)};
    std::optional<std::string> found;
    for (std::string line; std::getline(lines, line);) {
        std::string_view rest = line;
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        // The "=" must follow the key at once, so a longer key with the same beginning does not
        // match, and neither does a comment line. The prefix test has to come first: it guarantees
        // that substr starts within the line.
        if (!rest.starts_with(key) || rest.substr(key.size(), 1) != "=") continue;
        rest.remove_prefix(key.size() + 1);
        std::string value;
        if (rest.starts_with('"')) {
            // Starts after the opening quote and stops at the closing one, or at the end of the
            // line if there is none. A backslash is dropped and the character after it taken
            // literally, so \" does not end the value.
            for (size_t i = 1; i < rest.size() && rest[i] != '"'; ++i) {
                if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
                value += rest[i];
            }
        } else {
            // An unquoted value ends at the first blank; with no blank, npos takes the whole rest.
            value = std::string(rest.substr(0, rest.find_first_of(" \t")));
        }
        // No path holds a NUL byte: the system would take the path up to it,
        // another folder than the one the scope and the downloads name.
        if (value.find('\0') != std::string::npos) continue;
        // Six characters cover "$HOME/", so "$HOME/Music" leaves "Music". The minimum is for the
        // bare "$HOME", which has only five: substr(5) is empty there, where substr(6) would
        // throw, and join then answers home itself. "$HOMEWORK" matches neither test.
        if (value == "$HOME" || value.starts_with("$HOME/"))
            found = join(home, std::string_view(value).substr(std::min<size_t>(6, value.size())));
        else if (value.starts_with('/'))
            found = value;
        // Anything else is malformed and ignored; a later line may still name it.
    }
    // When several lines name the key, the last well-formed one wins.
    return found;
}

// Declared ahead because resolve_number needs it, and it comes back to resolve_number through
// resolve_from.
Result<std::string> resolve_location(const Location& location, const DirectorySources& sources);

Result<std::string> resolve_number(int number, const DirectorySources& sources) {
    // The range is checked before the number becomes an index, so zero and negative numbers never
    // reach the table.
    if (number < 1 || number > static_cast<int>(kTable.size())) return kUnknown;
    const Row& row = kTable[static_cast<size_t>(number - 1)];
    return resolve_location(sources.system == DirectorySources::System::macos ? row.macos_location
                                                                               : row.linux_location,
                            sources);
}

Result<std::string> resolve_from(const Location& location, const DirectorySources& sources) {
    switch (location.from) {
        case From::none:
            return kUnknown;
        case From::home: {
            auto home = home_directory(sources);
            if (!home) return home;
            return join(*home, location.path);
        }
        case From::xdg: {
            // A set variable names the whole directory, so the fallback path is not appended to it
            // and no home directory is needed.
            if (auto value = absolute_variable(sources, std::string(location.source))) return *value;
            if (location.path.empty()) return kUnknown;
            auto home = home_directory(sources);
            if (!home) return home;
            return join(*home, location.path);
        }
        case From::user_dir: {
            // Home is needed first, both to expand "$HOME" in the entry and for the fallback.
            // Without one the directory is unknown, even if the file holds an absolute path.
            auto home = home_directory(sources);
            if (!home) return home;
            // Number 3 is an xdg row on Linux and a home row on macOS, so this cannot come back to
            // the user_dir case. An unknown configuration directory, an unreadable file or a
            // missing entry all lead on to the fallback.
            auto config = resolve_number(3, sources);
            if (config) {
                if (auto text = sources.read_file(join(*config, "user-dirs.dirs")))
                    if (auto entry = user_dirs_entry(*text, location.source, *home)) return *entry;
            }
            if (location.path.empty()) return kUnknown;
            return join(*home, location.path);
        }
        case From::base:
            return resolve_number(location.base, sources);
        case From::temp: {
            // A relative or unset TMPDIR gives /tmp, so this case cannot fail.
            if (auto value = absolute_variable(sources, "TMPDIR")) return *value;
            return std::string("/tmp");
        }
        case From::resource:
            if (sources.resource_dir.empty()) return kUnknown;
            return sources.resource_dir;
    }
    return kUnknown;
}

Result<std::string> resolve_location(const Location& location, const DirectorySources& sources) {
    auto directory = resolve_from(location, sources);
    // A failure passes through unchanged, and a location without a further part is complete
    // already.
    if (!directory || location.then.empty()) return directory;
    std::string then(location.then);
    if (const size_t at = then.find("{id}"); at != std::string::npos) {
        // With an empty identifier "AppConfig" would collapse into "Config", the folder shared by
        // all applications, so the directory is unknown instead.
        if (sources.identifier.empty()) return kUnknown;
        // Four is the length of "{id}". On Linux, with the data directory /home/a/.local/share and
        // the identifier "demo", "AppLog" turns "{id}/logs" into "demo/logs" and ends as
        // /home/a/.local/share/demo/logs.
        then.replace(at, 4, sources.identifier);
    }
    return join(*directory, then);
}

}  // namespace

std::span<const BaseDirectoryName> base_directory_names() {
    // The array is static because the returned span only points into it; it is built from the
    // table on the first call.
    static const std::array<BaseDirectoryName, kTable.size()> names = [] {
        std::array<BaseDirectoryName, kTable.size()> out{};
        for (size_t i = 0; i < kTable.size(); ++i) out[i] = kTable[i].name;
        return out;
    }();
    return names;
}

std::optional<int> base_directory_of_variable(std::string_view variable) {
    // The comparison is exact, dollar sign and capitals included: "$HOME" gives 21, while "HOME"
    // and "$Home" give nothing.
    for (const Row& row : kTable)
        if (row.name.variable == variable) return row.name.number;
    return std::nullopt;
}

std::string invalid_base_directory(std::string_view number) {
    std::string text = "invalid value: " + std::string(number) + ", expected one of: ";
    for (const Row& row : kTable) {
        // The separator goes before each number but the first, which relies on row 1 opening the
        // table.
        if (row.name.number > 1) text += ", ";
        text += std::to_string(row.name.number);
    }
    return text;
}

Result<std::string> resolve_base_directory(int number, const DirectorySources& sources) {
    return resolve_number(number, sources);
}

BaseDirectories::BaseDirectories(const DirectorySources& sources) {
    for (const Row& row : kTable) {
        auto directory = resolve_base_directory(row.name.number, sources);
        // A directory that cannot be resolved still takes its place as an empty entry; leaving it
        // out would shift every later number onto the wrong folder.
        directories_.push_back(directory ? std::optional(std::move(*directory)) : std::nullopt);
    }
}

Result<std::string> BaseDirectories::resolve(int number) const {
    // The order matters: negative numbers are ruled out before the cast to unsigned, and the size
    // is checked before indexing. A default-constructed object has an empty list, so every number
    // is unknown.
    if (number < 1 || static_cast<size_t>(number) > directories_.size() || !directories_[size_t(number - 1)])
        return kUnknown;
    return *directories_[static_cast<size_t>(number - 1)];
}

DirectorySources system_sources(std::string identifier, std::string_view os_name) {
    DirectorySources sources;
    // Any name other than "macos" selects the Linux column.
    sources.system = os_name == "macos" ? DirectorySources::System::macos : DirectorySources::System::linux;
    sources.environment = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        // A variable set to the empty string counts as unset.
        if (!value || !*value) return std::nullopt;
        return std::string(value);
    };
    // The user-dirs file is read at start-up: a FIFO or a device in its place
    // must not hold the shell, nor a huge file fill its memory. Anything but
    // a regular file of a sensible size counts as no file.
    sources.read_file = [](const std::string& path) -> std::optional<std::string> {
        constexpr size_t kLargestUserDirsFile = 64 * 1024;
        auto opened = file_reading::open_to_read(path);
        if (!opened || !S_ISREG(opened->info.st_mode)) return std::nullopt;
        auto text = file_reading::read_to_end(opened->file.get(), static_cast<size_t>(opened->info.st_size),
                                              kLargestUserDirsFile);
        // The limit is tested against the text actually read, not the size reported beforehand.
        // Exactly 65536 bytes still pass; one more counts as no file.
        if (!text || text->size() > kLargestUserDirsFile) return std::nullopt;
        return std::move(*text);
    };
    // getpwuid returns storage that a later call may overwrite, so the directory is copied into
    // the sources at once.
    if (struct passwd* account = getpwuid(getuid()); account && account->pw_dir) sources.account_home = account->pw_dir;
    sources.identifier = std::move(identifier);
    // Installed as <prefix>/bin/<name>, the shell's data directory is
    // <prefix>/share/<name>; a build that is not installed keeps its
    // resources beside the executable.
    std::error_code error;
    // The error-code overload reports a failure without throwing. Where the link cannot be read,
    // as on a system without /proc, resource_dir stays empty and "Resource" is unknown.
    if (auto executable = std::filesystem::read_symlink("/proc/self/exe", error); !error) {
        const auto directory = executable.parent_path();
        // For example, /usr/bin/shell gives /usr/share/shell, while /work/build/shell gives
        // /work/build.
        sources.resource_dir = directory.filename() == "bin"
                                   ? (directory.parent_path() / "share" / executable.filename()).string()
                                   : directory.string();
    }
    return sources;
}

}  // namespace kavro::services::fs
