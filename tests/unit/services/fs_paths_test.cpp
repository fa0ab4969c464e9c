/*
 * Checks how file requests become paths: a numbered base directory is resolved from environment
 * variables, a user-dirs file and the system's table, and a path argument is decoded from plain
 * text or a file URL. It also covers what a write request carries, namely its body and its path
 * and options headers. The directory tests read neither the real environment nor real files, since
 * both are supplied as functions. Most tests are tables in which an expected error is written as
 * text with the prefix `error: `.
 */
#include <gtest/gtest.h>
#include <limits.h>

#include <map>
#include <string>

#include "services/fs/arguments.h"
#include "services/fs/base_dirs.h"
#include "services/fs/paths.h"

namespace kavro::services::fs {
namespace {

using namespace std::string_literals;

// Sources with a fixed environment and user-dirs file.
DirectorySources sources(std::map<std::string, std::string> environment, std::string user_dirs = {},
                         DirectorySources::System system = DirectorySources::System::linux) {
    DirectorySources out;
    out.system = system;
    // The map is captured by value because the function outlives this call. A variable that is not
    // listed gives no value, which differs from one set to an empty string.
    out.environment = [environment](const std::string& name) -> std::optional<std::string> {
        auto it = environment.find(name);
        if (it == environment.end()) return std::nullopt;
        return it->second;
    };
    out.read_file = [user_dirs](const std::string& path) -> std::optional<std::string> {
        // An empty text stands for a file that does not exist. Only the end of the path is
        // compared, so the file is found under whichever configuration directory is asked for.
        if (user_dirs.empty() || !path.ends_with("/user-dirs.dirs")) return std::nullopt;
        return user_dirs;
    };
    out.identifier = "app.kavro.desktop";
    out.resource_dir = "/opt/kavro";
    return out;
}

// Folds success and failure into one string so that a table row can expect either.
std::string resolved(int number, const DirectorySources& from) {
    auto directory = resolve_base_directory(number, from);
    return directory ? *directory : "error: " + directory.error();
}

TEST(BaseDirectories, FollowXdgWhenItsVariablesAreUnset) {
    // Only HOME is given and there is no user-dirs file, so the rows show the fallbacks. The
    // application's own directories, 13 to 17, are built from the general ones: 14 is directory 4
    // plus the identifier, and 17 adds `logs` to that.
    const auto from = sources({{"HOME", "/home/al"}});
    const std::pair<int, std::string> cases[] = {
        {1, "/home/al/Music"},           {2, "/home/al/.cache"},
        {3, "/home/al/.config"},         {4, "/home/al/.local/share"},
        {5, "/home/al/.local/share"},    {6, "/home/al/Documents"},
        {7, "/home/al/Downloads"},       {8, "/home/al/Pictures"},
        {9, "/home/al/Public"},          {10, "/home/al/Videos"},
        {11, "/opt/kavro"},              {12, "/tmp"},
        {13, "/home/al/.config/app.kavro.desktop"},
        {14, "/home/al/.local/share/app.kavro.desktop"},
        {15, "/home/al/.local/share/app.kavro.desktop"},
        {16, "/home/al/.cache/app.kavro.desktop"},
        {17, "/home/al/.local/share/app.kavro.desktop/logs"},
        {18, "/home/al/Desktop"},        {19, "/home/al/.local/bin"},
        {20, "/home/al/.local/share/fonts"},
        {21, "/home/al"},
        {22, "error: unknown path"},     // XDG gives the runtime directory no fallback
        {23, "error: unknown path"},     // no template folder named
    };
    for (const auto& [number, expected] : cases) EXPECT_EQ(resolved(number, from), expected) << number;
}

TEST(BaseDirectories, FollowXdgVariablesAndTheUserDirsFile) {
    // A variable with a relative value is ignored, so the cache stays below HOME. In the file,
    // leading blanks are accepted, `$HOME` is expanded and `\"` becomes a quote. The `s` suffix on
    // the last literal applies to the joined text and keeps what follows the NUL byte, where a
    // plain C string would end.
    const auto from = sources({{"HOME", "/home/al"},
                               {"XDG_CONFIG_HOME", "/cfg"},
                               {"XDG_DATA_HOME", "/data"},
                               {"XDG_CACHE_HOME", "relative/ignored"},
                               {"XDG_BIN_HOME", "/bin2"},
                               {"XDG_RUNTIME_DIR", "/run/user/1000"},
                               {"TMPDIR", "/var/tmp"}},
                              "# written by xdg-user-dirs-update\n"
                              "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n"
                              "XDG_DOWNLOAD_DIR=\"/srv/dl\"\n"
                              "  XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n"
                              "XDG_MUSIC_DIR=\"somewhere/relative\"\n"
                              "XDG_VIDEOS_DIR=\"$HOME/My \\\"Films\\\"\"\n"
                              "XDG_PICTURES_DIR=\"/srv/pictures\"\n"
                              "XDG_PICTURES_DIR=\"$HOME/a\0b\"\n"s);
    // Moving a general directory moves those built on it: with XDG_DATA_HOME at `/data`, the logs
    // go to `/data/app.kavro.desktop/logs` and the fonts to `/data/fonts`.
    const std::pair<int, std::string> cases[] = {
        {1, "/home/al/Music"},  // a malformed entry leaves the default
        {2, "/home/al/.cache"},
        {3, "/cfg"},
        {4, "/data"},
        {6, "/home/al/Papiere"},
        {7, "/srv/dl"},
        {8, "/srv/pictures"},  // a later entry holding a NUL byte is malformed
        {10, "/home/al/My \"Films\""},
        {12, "/var/tmp"},
        {13, "/cfg/app.kavro.desktop"},
        {17, "/data/app.kavro.desktop/logs"},
        {19, "/bin2"},
        {20, "/data/fonts"},
        {22, "/run/user/1000"},
        {23, "/home/al/Vorlagen"},
    };
    for (const auto& [number, expected] : cases) EXPECT_EQ(resolved(number, from), expected) << number;
}

TEST(BaseDirectories, FollowTheMacosTable) {
    const auto from = sources({{"HOME", "/Users/al"}}, {}, DirectorySources::System::macos);
    // Configuration, data and local data share one folder here, and the logs have a place of their
    // own instead of lying below the data. Numbers 19, 22 and 23 have no directory in this table.
    const std::pair<int, std::string> cases[] = {
        {1, "/Users/al/Music"},
        {2, "/Users/al/Library/Caches"},
        {3, "/Users/al/Library/Application Support"},
        {4, "/Users/al/Library/Application Support"},
        {5, "/Users/al/Library/Application Support"},
        {6, "/Users/al/Documents"},
        {7, "/Users/al/Downloads"},
        {8, "/Users/al/Pictures"},
        {9, "/Users/al/Public"},
        {10, "/Users/al/Movies"},
        {11, "/opt/kavro"},
        {13, "/Users/al/Library/Application Support/app.kavro.desktop"},
        {16, "/Users/al/Library/Caches/app.kavro.desktop"},
        {17, "/Users/al/Library/Logs/app.kavro.desktop"},
        {18, "/Users/al/Desktop"},
        {19, "error: unknown path"},
        {20, "/Users/al/Library/Fonts"},
        {21, "/Users/al"},
        {22, "error: unknown path"},
        {23, "error: unknown path"},
    };
    for (const auto& [number, expected] : cases) EXPECT_EQ(resolved(number, from), expected) << number;
}

TEST(BaseDirectories, WithoutAHomeEveryHomeDirectoryIsUnknown) {
    // A relative HOME counts as no home at all, so directories below it are unknown rather than
    // relative to the working directory.
    auto from = sources({{"HOME", "not/absolute"}});
    for (int number : {1, 2, 6, 13, 21}) EXPECT_EQ(resolved(number, from), "error: unknown path") << number;
    // The account's home steps in when HOME is unusable, which makes number 21 resolve although
    // the variable is unchanged.
    from.account_home = "/var/lib/al";
    EXPECT_EQ(resolved(21, from), "/var/lib/al");
}

TEST(BaseDirectories, NameTheirVariablesAndRefuseOtherNumbers) {
    EXPECT_EQ(base_directory_of_variable("$HOME"), 21);
    EXPECT_EQ(base_directory_of_variable("$EXE"), 19);
    EXPECT_EQ(base_directory_of_variable("$DOCUMENT"), 6);
    EXPECT_EQ(base_directory_of_variable("$NOPE"), std::nullopt);
    EXPECT_EQ(base_directory_names().size(), 23u);
    // The refused value is passed as text and repeated in the message, followed by the full list
    // of valid numbers.
    EXPECT_EQ(invalid_base_directory("24"),
              "invalid value: 24, expected one of: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, "
              "18, 19, 20, 21, 22, 23");
}

TEST(PathArgument, DecodesFileUrlsAndPlainPaths) {
    const char* unsafe = "unsafe path: cannot traverse directory, rewrite the path without the use of `../`";
    // Plain paths are refused when a whole component is `..`, so `..hidden` passes. In a URL,
    // `%2e%2e` is resolved by URL parsing before that test: `/home/al/../x` is already `/home/x`.
    // A host other than `localhost` names another machine and gives no local path. The length 12
    // in the last row counts ten characters, the NUL and the `y`; without it the string would stop
    // at the NUL.
    const std::pair<std::string, std::string> cases[] = {
        {"/home/al/a.txt", "/home/al/a.txt"},
        {"report.txt", "report.txt"},
        {"file:///home/al/a%20b.txt", "/home/al/a b.txt"},
        {"file://localhost/home/al/a.txt", "/home/al/a.txt"},
        {"file://server/share/a.txt", "error: URL is not a valid path"},
        {"https://example.com/a.txt", "error: URL is not a valid path"},
        {"data:text/plain,hi", "error: URL is not a valid path"},
        {"C:/Users/al", "C:/Users/al"},  // a drive letter, not a scheme
        {"/home/al/../root/x", std::string("error: ") + unsafe},
        {"..", std::string("error: ") + unsafe},
        {"a/..", std::string("error: ") + unsafe},
        {"file:///home/al/%2e%2e/x", "/home/x"},  // URLs resolve their dot segments
        {"/home/al/..hidden", "/home/al/..hidden"},
        {std::string("/home/al/x\0y", 12), "error: unsafe path: a path cannot hold a NUL character"},
    };
    for (const auto& [argument, expected] : cases) {
        auto path = decode_path(argument);
        EXPECT_EQ(path ? *path : "error: " + path.error(), expected) << argument;
    }
    EXPECT_EQ(join_path("/home/al/Documents", "report.txt"), "/home/al/Documents/report.txt");
    // An absolute second path replaces the base, so the joined result can lie outside the
    // directory it was joined to.
    EXPECT_EQ(join_path("/home/al/Documents", "/etc/hosts"), "/etc/hosts");
}

TEST(PathArgument, RefusesPathsOfPathMaxBytesOrMore) {
    const std::string too_long = "path too long: a path must be shorter than " + std::to_string(PATH_MAX) + " bytes";
    // PATH_MAX counts the terminating NUL, so the longest usable path has one byte less: with
    // 4096, the slash and 4094 letters make 4095.
    const std::string longest = "/" + std::string(PATH_MAX - 2, 'a');
    std::string encoded = "file:///";  // decodes to PATH_MAX bytes
    // The slash plus PATH_MAX - 1 letters is one byte more than allowed.
    for (int i = 0; i < PATH_MAX - 1; ++i) encoded += "%61";
    const std::pair<std::string, std::string> cases[] = {
        {longest, longest},
        {longest + "b", "error: " + too_long},
        {std::string(1 << 20, 'a'), "error: " + too_long},
        {encoded, "error: " + too_long},
    };
    for (const auto& [argument, expected] : cases) {
        auto path = decode_path(argument);
        // Reports the size instead of the argument, since one argument is a megabyte long.
        EXPECT_EQ(path ? *path : "error: " + path.error(), expected) << argument.size() << " bytes";
    }
}

TEST(WriteArguments, TakeRawBytesOrTheNonNegativeIntegersOfAnArray) {
    // Non-negative integers are cut to their low byte: 65 and 66 give `A` and `B`, 256 gives 0 and
    // 511 gives 0xFF. The negative number, the fraction, the string, the null and the nested array
    // are dropped without an error, so nine elements yield four bytes.
    auto from_array = write_body(Json::parse(R"([65, 256, -1, "x", 66.5, 66, 511, null, [1]])"));
    ASSERT_TRUE(from_array);
    EXPECT_EQ(*from_array, std::string("A\0B\xff", 4));
    auto raw = write_body(bridge::Bytes{std::string("\0\1", 2)});
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, std::string("\0\1", 2));
    // Valid JSON is not enough: apart from raw bytes, the body has to be an array.
    for (const char* json : {R"({"data": [1]})", R"("text")", "12"}) {
        auto body = write_body(Json::parse(json));
        ASSERT_FALSE(body) << json;
        EXPECT_EQ(body.error(), "unexpected invoke body");
    }
}

TEST(WriteArguments, ReadThePathAndOptionsHeaders) {
    auto missing = path_header({});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "missing file path");
    // The header itself is plain ASCII. Only the decoded bytes FF and FE are invalid, so the UTF-8
    // check has to follow the percent-decoding.
    auto not_utf8 = path_header({{"path", "%FF%FE"}});
    ASSERT_FALSE(not_utf8);
    EXPECT_EQ(not_utf8.error(), "path is not a valid UTF-8");
    // The header name is found whatever its case. `%C3%A9` is the two-byte UTF-8 form of `é`.
    auto encoded = path_header({{"Path", "%2Fhome%2Fal%2F%C3%A9t%C3%A9.txt"}});
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, "/home/al/été.txt");

    // A missing options header is no error. The file may then be created, and the mode is 0666.
    auto defaults = options_header({}, "write_text_file");
    ASSERT_TRUE(defaults);
    EXPECT_TRUE(defaults->create);
    EXPECT_FALSE(defaults->append || defaults->create_new || defaults->base_dir);
    EXPECT_EQ(defaults->mode, 0666u);
    // JSON has no octal numbers, so the mode arrives as decimal: 384 is 6 * 64, which is 0600. The
    // unknown key `x` is ignored.
    auto given = options_header({{"options", R"({"append":true,"create":false,"createNew":true,"mode":384,"baseDir":6,"x":1})"}},
                                "write_text_file");
    ASSERT_TRUE(given);
    EXPECT_TRUE(given->append && !given->create && given->create_new);
    EXPECT_EQ(given->mode, 0600u);
    EXPECT_EQ(given->base_dir, 6);

    // Types are not converted: the string `"6"` is refused although the number 6 would be
    // accepted. A number of the right type but out of range gets the list of valid ones.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"createNew":"yes"})", "invalid type: string \"yes\", expected a boolean"},
        {R"({"baseDir":24})", "invalid value: 24, expected one of: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, "
                              "16, 17, 18, 19, 20, 21, 22, 23"},
        {R"({"baseDir":"6"})", "invalid type: string \"6\", expected a base directory number"},
        {"[]", "invalid type: sequence, expected a map"},
    };
    for (const auto& [header, detail] : bad) {
        auto options = options_header({{"options", header}}, "write_text_file");
        ASSERT_FALSE(options) << header;
        EXPECT_EQ(options.error(), std::string("invalid args `options` for command `write_text_file`: ") + detail);
    }
}

}  // namespace
}  // namespace kavro::services::fs
