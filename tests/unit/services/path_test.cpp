// The path service: string operations by Linux's rules, as a table, and the
// base directories it shares with the file-system service.
#include <gtest/gtest.h>

#include "services/builtin/path/path_rules.h"
#include "services/builtin/path/path_service.h"
#include "tests/unit/environment.h"
#include "tests/unit/services/service_fixture.h"

namespace kavro::services {
namespace {

using testing::call;

// One row of the table: a path and what four functions make of it. The expected answer of
// is_absolute is not stored, since the loop derives it from the first character.
struct PathCase {
    const char* path;
    const char* normalized;
    const char* dirname;
    const char* basename;
    const char* extname;
};

// normalize folds components, while dirname and basename cut the text as written: `a/./b/../c`
// normalizes to `a/c`, but its dirname is `a/./b/..` with nothing folded. A trailing slash
// survives normalize and is ignored by the other two, so `/a/b/` gives `/a` and `b`.
TEST(PathRules, TakeEachPathApartAsLinuxReadsIt) {
    // An extension starts at the last dot, but a leading dot belongs to the name: `.bashrc` has
    // none, `/x/.a.b` has `.b`. A final dot alone counts as the extension `.`, except in the
    // special name `..`.
    const PathCase cases[] = {
        // path            normalize      dirname     basename    extname
        {"", ".", ".", "", ""},
        {"/", "/", "/", "", ""},
        {"//", "/", "/", "", ""},
        {"///a", "/a", "/", "a", ""},
        {"a", "a", ".", "a", ""},
        {"a/", "a/", ".", "a", ""},
        {"/a/b/", "/a/b/", "/a", "b", ""},
        {"/a//b", "/a/b", "/a", "b", ""},
        {"a/./b/../c", "a/c", "a/./b/..", "c", ""},
        {"a/..", ".", "a", "..", ""},
        {"a/../", "./", "a", "..", ""},
        {"../a/..", "..", "../a", "..", ""},
        {"../../x", "../../x", "../..", "x", ""},
        {"/..", "/", "/", "..", ""},
        {"/../a/../../b", "/b", "/../a/../..", "b", ""},
        {"archive.tar.gz", "archive.tar.gz", ".", "archive.tar.gz", ".gz"},
        {".bashrc", ".bashrc", ".", ".bashrc", ""},
        {"/x/.a.b", "/x/.a.b", "/x", ".a.b", ".b"},
        {"...", "...", ".", "...", "."},
        {"a.", "a.", ".", "a.", "."},
        {"dir.d/", "dir.d/", ".", "dir.d", ".d"},
        {"/tmp/Ünïcødé.été", "/tmp/Ünïcødé.été", "/tmp", "Ünïcødé.été", ".été"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path::normalize(c.path), c.normalized) << '"' << c.path << '"';
        EXPECT_EQ(path::dirname(c.path), c.dirname) << '"' << c.path << '"';
        EXPECT_EQ(path::basename(c.path), c.basename) << '"' << c.path << '"';
        EXPECT_EQ(path::extname(c.path), c.extname) << '"' << c.path << '"';
        EXPECT_EQ(path::is_absolute(c.path), std::string_view(c.path).starts_with('/')) << '"' << c.path << '"';
    }
}

TEST(PathRules, JoinAndResolveAsAShellWould) {
    using Parts = std::vector<std::string>;
    // Empty parts drop out, and a later absolute part does not start over: `/a` and `/b` give
    // `/a/b`. Going up past a relative start is kept as `..`, while going up past the root stays
    // at `/`.
    const std::pair<Parts, const char*> joins[] = {
        {{}, "."}, {{"", ""}, "."}, {{"a", "", "/b/"}, "a/b/"}, {{"/a", "/b"}, "/a/b"}, {{"a", "../.."}, ".."},
        {{"/a", "../../.."}, "/"},
    };
    for (const auto& [parts, joined] : joins) EXPECT_EQ(path::join(parts), joined) << ::testing::PrintToString(parts);

    // Unlike join, resolve starts over at the last absolute part and uses the base directory only
    // when there is none. In the last row `/a/b` discards `x`, `..` leaves `/a`, and `./c` gives
    // `/a/c`. A trailing slash is dropped.
    const std::pair<Parts, const char*> resolves[] = {
        {{}, "/work/dir"}, {{""}, "/work/dir"}, {{"a/b/"}, "/work/dir/a/b"}, {{"../../.."}, "/"},
        {{"/a", "b", "/c", "d/"}, "/c/d"}, {{"x", "/a/b", "..", "./c"}, "/a/c"},
    };
    for (const auto& [parts, resolved] : resolves)
        EXPECT_EQ(path::resolve(parts, "/work/dir"), resolved) << ::testing::PrintToString(parts);
}

TEST(PathRules, TakeAnExtensionOffOnlyWhenSomethingIsLeft) {
    // The extension is compared as a plain suffix, so taking `txt` off `b.txt` leaves `b.` with
    // its dot. A name that equals the suffix, such as `.txt`, is returned whole.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/a/b.txt", ".txt", "b"}, {"/a/b.txt/", ".txt", "b"}, {".txt", ".txt", ".txt"}, {"b.txt", "txt", "b."},
        {"b.txt", ".md", "b.txt"}, {"b.txt", "", "b.txt"}, {"/", ".txt", ""},
    };
    for (const auto& [path, ext, base] : cases) EXPECT_EQ(path::basename(path, std::string(ext)), base) << path << " " << ext;
}

TEST(PathRules, AMillionComponentsCostOnePass) {
    // The path is 2,000,000 characters long and its last component is two of them, hence the
    // `size() - 2`. No time is measured: work that grew with the square of the length would show
    // as a test that hardly ends.
    std::string deep;
    for (int i = 0; i < 1'000'000; ++i) deep += "/d";
    EXPECT_EQ(path::normalize(deep + "/.."), deep.substr(0, deep.size() - 2));
    EXPECT_EQ(path::dirname(deep), deep.substr(0, deep.size() - 2));
    // The first `../` takes off `a` and the other 999,999 stay at the root, so only `b` is left.
    std::string up;
    for (int i = 0; i < 1'000'000; ++i) up += "../";
    EXPECT_EQ(path::resolve({"/a", up, "b"}, "/"), "/b");
}

class PathServiceTest : public ::testing::Test {
protected:
    // The variables are set before init, so the directories expected below come from these values
    // and not from the machine the test runs on.
    void SetUp() override {
        environment.set("HOME", "/home/pilot");
        environment.set("XDG_DATA_HOME", std::nullopt);
        environment.set("XDG_RUNTIME_DIR", std::nullopt);
        ASSERT_TRUE(service.init(host));
    }
    testing::Environment environment;
    testing::TestHost host;
    PathService service;
};

TEST_F(PathServiceTest, ResolvesTheFileSystemServicesBaseDirectories) {
    const std::string identifier = host.context().identifier;
    EXPECT_EQ(call(service, "resolve_directory", {{"directory", 21}}).value(), "/home/pilot");
    EXPECT_EQ(call(service, "resolve_directory", {{"directory", 14}}).value(),
              "/home/pilot/.local/share/" + identifier);
    EXPECT_EQ(call(service, "resolve_directory", {{"directory", 14}, {"path", "laps/../x.json"}}).value(),
              "/home/pilot/.local/share/" + identifier + "/x.json");
    // 22 passes the check of the argument and fails only in the lookup, while 24 is refused by the
    // check itself, which lists the numbers it takes.
    EXPECT_EQ(call(service, "resolve_directory", {{"directory", 22}}).failure(), "unknown path");
    EXPECT_EQ(call(service, "resolve_directory", {{"directory", 24}}).failure(),
              "invalid args `directory` for command `resolve_directory`: invalid value: 24, expected one of: 1, 2, 3, "
              "4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23");
}

TEST_F(PathServiceTest, AnswersEachOperationAndRefusesWhatIsNoPath) {
    EXPECT_EQ(call(service, "join", {{"paths", {"/a", "b", "../c"}}}).value(), "/a/c");
    EXPECT_EQ(call(service, "resolve", {{"paths", {"/a", "b"}}}).value(), "/a/b");
    EXPECT_EQ(call(service, "normalize", {{"path", "a//b/"}}).value(), "a/b/");
    EXPECT_EQ(call(service, "dirname", {{"path", "/a/b"}}).value(), "/a");
    EXPECT_EQ(call(service, "extname", {{"path", "a.csv"}}).value(), ".csv");
    EXPECT_EQ(call(service, "basename", {{"path", "/a/lap.csv"}, {"ext", ".csv"}}).value(), "lap");
    EXPECT_EQ(call(service, "basename", {{"path", "/a/lap.csv"}}).value(), "lap.csv");
    EXPECT_EQ(call(service, "is_absolute", {{"path", "a"}}).value(), false);

    // A wrong element inside the list is reported under the name of the whole argument, without
    // its index.
    EXPECT_EQ(call(service, "join", {{"paths", {"a", 3}}}).failure(),
              "invalid args `paths` for command `join`: invalid type: integer `3`, expected a string");
    EXPECT_EQ(call(service, "resolve", {{"paths", "a"}}).failure(),
              "invalid args `paths` for command `resolve`: invalid type: string \"a\", expected a sequence");
    EXPECT_EQ(call(service, "dirname", Json::object()).failure(),
              "invalid args `path` for command `dirname`: command dirname missing required key path");
}

}  // namespace
}  // namespace kavro::services
