// Feeds the user-dirs file reader (XDG_DOWNLOAD_DIR="$HOME/Downloads" and
// the like) through the base directories it decides. Every folder it gives
// is an absolute path the system can take (no NUL byte, no line break):
// the file's entry for it when the file has a usable one, else the home
// folder's default; the template folder has no default. The input is the
// file's text.
#include <string>

#include "services/fs/base_dirs.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::fuzz::shown;
namespace fs = kavro::services::fs;

struct UserDir {
    int number;
    const char* key;
    const char* fallback;  // below home; none: unknown
};
constexpr UserDir kUserDirs[] = {
    {1, "XDG_MUSIC_DIR", "Music"},         {6, "XDG_DOCUMENTS_DIR", "Documents"},
    {7, "XDG_DOWNLOAD_DIR", "Downloads"},  {8, "XDG_PICTURES_DIR", "Pictures"},
    {9, "XDG_PUBLICSHARE_DIR", "Public"},  {10, "XDG_VIDEOS_DIR", "Videos"},
    {18, "XDG_DESKTOP_DIR", "Desktop"},    {23, "XDG_TEMPLATES_DIR", nullptr},
};

constexpr const char* kHome = "/home/fuzz";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(kavro::fuzz::as_text(data, size));
    fs::DirectorySources sources;
    sources.environment = [](const std::string& name) -> std::optional<std::string> {
        if (name == "HOME") return kHome;
        return std::nullopt;
    };
    sources.read_file = [&](const std::string& path) -> std::optional<std::string> {
        if (path == std::string(kHome) + "/.config/user-dirs.dirs") return text;
        return std::nullopt;
    };
    sources.identifier = "app.kavro.desktop";
    const fs::BaseDirectories once(sources);

    for (const UserDir& dir : kUserDirs) {
        const auto resolved = fs::resolve_base_directory(dir.number, sources);
        const auto kept = once.resolve(dir.number);
        KAVRO_FUZZ_CHECK(resolved.has_value() == kept.has_value() && (!resolved || *resolved == *kept),
                         "the directories resolved once are those resolved each time");
        const bool named = text.find(std::string(dir.key) + "=") != std::string::npos;
        if (!resolved) {
            KAVRO_FUZZ_CHECK(!dir.fallback && resolved.error() == "unknown path",
                             std::string(dir.key) + " is unknown only without a default");
            continue;
        }
        const std::string& path = *resolved;
        KAVRO_FUZZ_CHECK(path.starts_with('/'), std::string(dir.key) + " is absolute: " + shown(path));
        KAVRO_FUZZ_CHECK(path.find('\0') == std::string::npos && path.find('\n') == std::string::npos,
                         std::string(dir.key) + " is a path the system can take: " + shown(path));
        if (!named)
            KAVRO_FUZZ_CHECK(dir.fallback && path == std::string(kHome) + "/" + dir.fallback,
                             std::string(dir.key) + " not named: the default, not " + shown(path));
    }
    return 0;
}
