// The file-system commands against a real temporary HOME, through the
// service as the bridge reaches it (the fake platform runs worker tasks at
// once).
#include "services/fs/fs_service.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "services/fs/scope.h"
#include "tests/fakes/fake_platform.h"
#include "tests/unit/environment.h"
#include "tests/unit/services/service_fixture.h"
#include "tests/unit/temp_files.h"

namespace kavro::services {
namespace {

namespace stdfs = std::filesystem;
using testing::Environment;

// A temporary HOME (with Documents) and a sibling directory outside it; the
// global scope is the application's: "$HOME/**" and the three folders.
class FsServiceTest : public ::testing::Test {
protected:
    // The environment must be complete before start(), which is when the service reads it. The XDG
    // variables are pinned or removed so that settings of the machine running the tests cannot
    // shift the expected paths.
    void SetUp() override {
        stdfs::create_directories(home_ + "/Documents");
        stdfs::create_directories(root_ + "/outside");
        environment_.set("HOME", home_);
        environment_.set("XDG_CONFIG_HOME", home_ + "/.config");
        environment_.set("XDG_RUNTIME_DIR", std::nullopt);
        environment_.set("XDG_BIN_HOME", std::nullopt);
        start();
    }

    // A service started afresh, in an application of its own: it reads the
    // base directories now.
    void start() {
        service_.reset();
        host_ = std::make_unique<testing::TestHost>();
        service_ = std::make_unique<FsService>();
        ASSERT_TRUE(service_->init(*host_));
    }

    // The initial values in call() mean that a command which gives no answer shows up as a failure
    // reading "no answer".
    struct Outcome {
        bridge::Answer::Kind kind;
        std::string data;  // JSON text, bytes, or the failure text itself
    };

    // Sends one command and returns its answer. The handler writes into the local outcome, which
    // works because the answer arrives before handle returns; a task finishing later would write
    // to a dead variable. outcome is declared before call, so it also outlives the handler held
    // there.
    Outcome call(const std::string& command, bridge::Body body, bridge::Headers headers = {}) {
        Outcome outcome{bridge::Answer::Kind::failure, "no answer"};
        bridge::Call call;
        call.key = "plugin:fs|" + command;
        call.command = command;
        call.window_label = call.webview_label = "main";
        call.body = std::move(body);
        call.headers = std::move(headers);
        call.grants = std::vector<config::GrantEntry>{};
        call.answer = bridge::AnswerHandle([&](bridge::Answer answer) {
            // A failure arrives as a JSON string. Parsing it strips the quotes and escapes, so
            // tests can compare with the bare message; JSON results and bytes stay as they came.
            outcome.kind = answer.kind;
            outcome.data = answer.kind == bridge::Answer::Kind::failure ? Json::parse(answer.data).get<std::string>()
                                                                        : answer.data;
        });
        // True means that the service took the command, not that it succeeded: refusals also come
        // back through the answer.
        EXPECT_TRUE(service_->handle(call)) << command;
        return outcome;
    }
    // For commands whose arguments are a JSON object; without options an explicit null is sent.
    Outcome with_path(const std::string& command, const std::string& path, Json options = nullptr) {
        return call(command, Json{{"path", path}, {"options", options}});
    }
    // Writing uses the other form of call: the body holds the file's bytes, so the path and the
    // options, as JSON text, travel in headers.
    Outcome write(const std::string& path, std::string bytes, std::optional<std::string> options = {}) {
        bridge::Headers headers = {{"path", path}};
        if (options) headers.emplace_back("options", *options);
        return call("write_text_file", bridge::Bytes{std::move(bytes)}, headers);
    }
    // Goes straight to the disk, so a check of the contents does not depend on the commands under
    // test.
    static std::string read(const std::string& path) { return testing::read_file(path); }
    // Names may contain folders, which are created first. An existing file is overwritten, and
    // content ends at the first NUL because it is a C string.
    static void make_files(const std::string& directory, std::initializer_list<std::pair<const char*, const char*>> files) {
        for (const auto& [name, content] : files) {
            const stdfs::path path = directory + "/" + name;
            stdfs::create_directories(path.parent_path());
            std::ofstream(path) << content;
        }
    }

    testing::TempDir temp_;
    const std::string root_ = temp_.path();
    const std::string home_ = root_ + "/home";
    Environment environment_;
    std::unique_ptr<testing::TestHost> host_;  // the application's capability: "$HOME/**" and the three folders
    std::unique_ptr<FsService> service_;
};

using Kind = bridge::Answer::Kind;

TEST_F(FsServiceTest, ExistsInsideTheScopeAndRefusesOutsideIt) {
    std::ofstream(home_ + "/a.txt") << "x";
    std::ofstream(root_ + "/outside/b.txt") << "x";
    // Inside the scope a missing file is a plain "false". Outside it the answer is the same
    // refusal whether the file exists, as outside/b.txt does, or not, so the command does not
    // reveal what is there. Relative names show the base directory at work: a.txt with 21 is found
    // in home.
    const std::tuple<std::string, Json, Kind, std::string> cases[] = {
        {home_ + "/a.txt", nullptr, Kind::json, "true"},
        {home_ + "/missing.txt", nullptr, Kind::json, "false"},
        {"file://" + home_ + "/a.txt", nullptr, Kind::json, "true"},
        {"a.txt", Json{{"baseDir", 21}}, Kind::json, "true"},
        {"report.txt", Json{{"baseDir", 6}}, Kind::json, "false"},
        {"/etc/hosts", nullptr, Kind::failure, "forbidden path: /etc/hosts"},
        {root_ + "/outside/b.txt", nullptr, Kind::failure, "forbidden path: " + root_ + "/outside/b.txt"},
        {home_, nullptr, Kind::failure, "forbidden path: " + home_},
        {home_ + "/.config/x", nullptr, Kind::failure, "forbidden path: " + home_ + "/.config/x"},
        // ~/.local/bin lies in a hidden folder
        {"report.txt", Json{{"baseDir", 19}}, Kind::failure, "forbidden path: " + home_ + "/.local/bin/report.txt"},
        {"x", Json{{"baseDir", 22}}, Kind::failure, "unknown path"},
        {"https://example.com/x", nullptr, Kind::failure, "URL is not a valid path"},
    };
    for (const auto& [path, options, kind, data] : cases) {
        const Outcome outcome = with_path("exists", path, options);
        EXPECT_EQ(outcome.kind, kind) << path;
        EXPECT_EQ(outcome.data, data) << path;
    }
}

TEST_F(FsServiceTest, RefusesBadArgumentsWithTheArgumentFailure) {
    // 24 is one past the end of the accepted range and fails while the arguments are read, before
    // the path is looked at. A path of the wrong type and an absent one get different texts.
    const std::pair<Json, std::string> cases[] = {
        {Json{{"path", "x"}, {"options", {{"baseDir", 24}}}},
         "invalid args `options` for command `exists`: invalid value: 24, expected one of: 1, 2, 3, 4, 5, 6, 7, 8, "
         "9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23"},
        {Json{{"path", 5}}, "invalid args `path` for command `exists`: invalid type: integer `5`, expected a string"},
        {Json::object(), "invalid args `path` for command `exists`: command exists missing required key path"},
    };
    for (const auto& [body, text] : cases) EXPECT_EQ(call("exists", body).data, text) << body.dump();
}

TEST_F(FsServiceTest, MakesDirectoriesWithTheirModeAndReportsWhatFailed) {
    const std::string dir = home_ + "/a/b/c";
    // Without "recursive" the parents a and b are not made, so the system reports the missing
    // folder.
    EXPECT_EQ(with_path("mkdir", dir).data,
              "failed to create directory at path: " + dir + " with error: No such file or directory");
    EXPECT_EQ(with_path("mkdir", dir, {{"recursive", true}, {"mode", 0700}}).data, "null");
    EXPECT_TRUE(stdfs::is_directory(dir));
    // The mask drops the file type bits. 0700 has no bits for group or others, so a usual umask
    // such as 022 leaves it unchanged and the comparison stays exact.
    struct stat info {};
    stat(dir.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // With "recursive" an existing folder counts as success; without it the same call fails.
    EXPECT_EQ(with_path("mkdir", dir, {{"recursive", true}}).data, "null");
    EXPECT_EQ(with_path("mkdir", dir).data, "failed to create directory at path: " + dir + " with error: File exists");
    EXPECT_EQ(with_path("mkdir", root_ + "/outside/new").data, "forbidden path: " + root_ + "/outside/new");
    EXPECT_FALSE(stdfs::exists(root_ + "/outside/new"));
}

TEST_F(FsServiceTest, ReadsFilesAsRawBytes) {
    // The length is given because the text starts with a NUL, at which a C string would end: four
    // escaped bytes and the five of " text" make 9. The bytes 0xff and 0xfe cannot occur in UTF-8,
    // so getting them back shows that the text command passes bytes on undecoded.
    const std::string bytes("\0\x01\xff\xfe text", 9);
    std::ofstream(home_ + "/data.bin", std::ios::binary) << bytes;
    for (const char* command : {"read_file", "read_text_file"}) {
        const Outcome outcome = with_path(command, home_ + "/data.bin");
        EXPECT_EQ(outcome.kind, Kind::bytes) << command;
        EXPECT_EQ(outcome.data, bytes) << command;
    }
    EXPECT_EQ(with_path("read_file", home_ + "/none").data,
              "failed to open file at path: " + home_ + "/none with error: No such file or directory");
    // A folder can be opened for reading and fails only at the read, hence "failed to read" here
    // and "failed to open" for the missing file.
    EXPECT_EQ(with_path("read_text_file", home_ + "/Documents").data,
              "failed to read file as text at path: " + home_ + "/Documents with error: Is a directory");
}

// A FIFO opens for reading only once a writer comes, and a device never
// ends: neither may hold a worker thread or fill the memory.
TEST_F(FsServiceTest, ReadingRefusesWhatIsNotARegularFileAtOnce) {
    const std::string fifo = home_ + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    host_->shared<fs::RuntimeScope>().allow_file("/dev/zero");
    const std::pair<std::string, Json> cases[] = {
        {"read_file", Json{{"path", fifo}}},
        {"read_text_file", Json{{"path", fifo}}},
        {"copy_file", Json{{"fromPath", fifo}, {"toPath", home_ + "/copy"}}},
        {"read_file", Json{{"path", "/dev/zero"}}},
        {"copy_file", Json{{"fromPath", "/dev/zero"}, {"toPath", home_ + "/copy"}}},
    };
    for (const auto& [command, args] : cases) {
        const std::string source = args.contains("path") ? args["path"] : args["fromPath"];
        EXPECT_EQ(call(command, args).data, "not a regular file: " + source) << command << " " << source;
    }
    EXPECT_FALSE(stdfs::exists(home_ + "/copy"));
}

TEST_F(FsServiceTest, WritesWithEveryOption) {
    // The steps build on each other: each write starts from the content the one before it left,
    // and the failing ones are followed by a check that nothing changed.
    const std::string path = home_ + "/notes.txt";
    EXPECT_EQ(write(path, "one").data, "null");
    EXPECT_EQ(read(path), "one");
    EXPECT_EQ(write(path, "+two", R"({"append":true})").data, "null");
    EXPECT_EQ(read(path), "one+two");
    EXPECT_EQ(write(path, "three").data, "null");  // truncates
    EXPECT_EQ(read(path), "three");
    // The path exists from the steps above, which is what createNew must refuse.
    EXPECT_EQ(write(path, "x", R"({"createNew":true})").data,
              "failed to open file at path: " + path + " with error: File exists");
    EXPECT_EQ(read(path), "three");
    EXPECT_EQ(write(home_ + "/none.txt", "x", R"({"create":false})").data,
              "failed to open file at path: " + home_ + "/none.txt with error: No such file or directory");
    EXPECT_FALSE(stdfs::exists(home_ + "/none.txt"));
    // JSON has no octal numbers: 384 is 6 * 64, that is 0600. The relative name with base
    // directory 6 ends up in Documents.
    EXPECT_EQ(write("report.txt", "r", R"({"baseDir":6,"mode":384})").data, "null");
    EXPECT_EQ(read(home_ + "/Documents/report.txt"), "r");
    struct stat info {};
    stat((home_ + "/Documents/report.txt").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Only the file itself is left: nothing written beside it.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(home_ + "/Documents"), stdfs::directory_iterator()), 1);
}

// A name of 250 bytes leaves no room for a longer temporary name beside it.
TEST_F(FsServiceTest, WritesAndCopiesFilesWhoseNamesAreNearTheLongestAllowed) {
    const std::string dir = home_ + "/long";
    stdfs::create_directory(dir);
    // Linux file systems commonly allow 255 bytes for a name, so 250 leaves five: a suffix such as
    // ".tmp01", with six, would already be too long.
    const std::string first = dir + "/" + std::string(250, 'a'), second = dir + "/" + std::string(250, 'b');
    EXPECT_EQ(write(first, "new").data, "null");
    EXPECT_EQ(read(first), "new");
    EXPECT_EQ(write(first, "again").data, "null");  // an existing file
    EXPECT_EQ(read(first), "again");
    EXPECT_EQ(call("copy_file", Json{{"fromPath", first}, {"toPath", second}}).data, "null");
    EXPECT_EQ(read(second), "again");
    // Just the two files: a temporary or backup name left by any of the three commands would raise
    // the count.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir), stdfs::directory_iterator()), 2);
}

// A write cut short (here by the file size limit) leaves what was there
// before: no file where there was none, the old content where there was one.
TEST_F(FsServiceTest, AFailedWriteRemovesTheFileItCreatedAndKeepsAnOldOne) {
    const std::string old_file = home_ + "/old.txt";
    std::ofstream(old_file) << "old";
    struct Case {
        std::string path;
        std::optional<std::string> options;
        std::optional<std::string> left;  // the content afterwards; none: no file
    };
    // Both rows for new.txt can share the name because the first failed write must remove its
    // file; if it stayed, createNew would report "File exists" instead of the expected error.
    const Case cases[] = {
        {home_ + "/new.txt", std::nullopt, std::nullopt},
        {home_ + "/new.txt", R"({"createNew":true})", std::nullopt},
        {old_file, std::nullopt, "old"},
    };
    // By default SIGXFSZ ends the process. When it is ignored, a write past the limit fails with
    // "File too large", an error the service can handle.
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &saved);
    struct rlimit limit {}, old_limit {};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    // Only the soft limit is lowered. An unprivileged process cannot raise a lowered hard limit
    // again, so the restore after the loop would fail.
    limit.rlim_cur = 4;
    limit.rlim_max = old_limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
    // The checks in the loop are EXPECT, not ASSERT, so a failure does not return early and leave
    // the limit in force for later tests.
    for (const Case& c : cases) {
        // The text has 22 bytes, so at most the first four can reach the disk before the write
        // fails.
        EXPECT_EQ(write(c.path, "longer than four bytes", c.options).data,
                  "failed to write bytes to file at path: " + c.path + " with error: File too large");
        const auto left = stdfs::exists(c.path) ? std::optional(read(c.path)) : std::nullopt;
        EXPECT_EQ(left, c.left) << c.path;
    }
    // The limit is lifted before the signal handling is put back, so there is no moment in which
    // an oversized write would end the process.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    sigaction(SIGXFSZ, &saved, nullptr);
    EXPECT_EQ(std::distance(stdfs::directory_iterator(home_), stdfs::directory_iterator()), 2);  // Documents, old.txt
}

TEST_F(FsServiceTest, WriteChecksEverythingBeforeTouchingTheDisk) {
    const std::string outside = root_ + "/outside/x.txt";
    const std::string inside = home_ + "/kept.txt";
    std::ofstream(inside) << "kept";
    // The commands run while this table is built, in the order of the rows; the loop below only
    // compares. "%C3" decodes to the first byte of a two-byte UTF-8 sequence with the second one
    // missing.
    const std::pair<Outcome, std::string> cases[] = {
        {call("write_text_file", bridge::Bytes{"x"}), "missing file path"},
        {call("write_text_file", bridge::Bytes{"x"}, {{"path", "%C3"}}), "path is not a valid UTF-8"},
        {call("write_text_file", Json{{"x", 1}}, {{"path", inside}}), "unexpected invoke body"},
        {write(outside, "x"), "forbidden path: " + outside},
        {write(inside, "x", R"({"createNew":1})"),
         "invalid args `options` for command `write_text_file`: invalid type: integer `1`, expected a boolean"},
    };
    for (const auto& [outcome, text] : cases) EXPECT_EQ(outcome.data, text);
    EXPECT_FALSE(stdfs::exists(outside));
    EXPECT_EQ(read(inside), "kept");
    // A body may also be a JSON array of numbers. Six elements give three bytes: 65 and 66 become
    // "A" and "B", 256 keeps its low eight bits and becomes the NUL between them, and the negative
    // number, the text and the fraction add nothing.
    EXPECT_EQ(call("write_text_file", Json::parse(R"([65, 256, -1, "t", 66.5, 66])"), {{"path", inside}}).data, "null");
    EXPECT_EQ(read(inside), std::string("A\0B", 3));
}

TEST_F(FsServiceTest, PathsPickedInADialogPassOutsideTheScope) {
    std::ofstream(root_ + "/outside/picked.txt") << "picked";
    const std::string picked = root_ + "/outside/picked.txt";
    EXPECT_EQ(with_path("read_file", picked).data, "forbidden path: " + picked);
    host_->shared<fs::RuntimeScope>().allow_file(picked);
    EXPECT_EQ(with_path("read_file", picked).data, "picked");
    EXPECT_EQ(with_path("exists", root_ + "/outside/other.txt").data, "forbidden path: " + root_ + "/outside/other.txt");
}

TEST_F(FsServiceTest, CommandsBeyondTheGrantedFiveKeepToTheSameScope) {
    std::ofstream(home_ + "/a.txt") << "abc";
    const std::string outside = root_ + "/outside";
    // Nothing may leave the scope, by either path.
    EXPECT_EQ(call("rename", Json{{"oldPath", home_ + "/a.txt"}, {"newPath", outside + "/a.txt"}}).data,
              "forbidden path: " + outside + "/a.txt");
    // Each two-path command is tried with its bad path on a different side: the destination for
    // rename, the source here.
    EXPECT_EQ(call("copy_file", Json{{"fromPath", "/etc/hosts"}, {"toPath", home_ + "/hosts"}}).data,
              "forbidden path: /etc/hosts");
    EXPECT_EQ(with_path("remove", outside).data, "forbidden path: " + outside);
    EXPECT_EQ(with_path("read_dir", outside).data, "forbidden path: " + outside);
    // Refusals must leave both sides as they were: the source still in place and nothing new
    // outside.
    EXPECT_TRUE(stdfs::exists(home_ + "/a.txt") && stdfs::exists(outside));
    EXPECT_FALSE(stdfs::exists(outside + "/a.txt"));

    // Each path has its own base directory: the source is a.txt in home, the destination b.txt in
    // Documents.
    EXPECT_EQ(call("copy_file", Json{{"fromPath", "a.txt"}, {"toPath", "b.txt"},
                                     {"options", {{"fromPathBaseDir", 21}, {"toPathBaseDir", 6}}}}).data, "null");
    EXPECT_EQ(read(home_ + "/Documents/b.txt"), "abc");
    EXPECT_EQ(call("truncate", Json{{"path", home_ + "/Documents/b.txt"}, {"len", 1}}).data, "null");
    EXPECT_EQ(read(home_ + "/Documents/b.txt"), "a");
    // Moving the file out also empties Documents. The size of 0, the empty listing and the removal
    // without "recursive" further down all depend on it.
    EXPECT_EQ(call("rename", Json{{"oldPath", home_ + "/Documents/b.txt"}, {"newPath", home_ + "/c.txt"}}).data, "null");
    const Json info = Json::parse(with_path("stat", home_ + "/c.txt").data);
    EXPECT_EQ(info["isFile"], true);
    EXPECT_EQ(info["size"], 1);
    EXPECT_EQ(with_path("size", home_).data, "forbidden path: " + home_);
    EXPECT_EQ(with_path("size", home_ + "/Documents").data, "0");
    EXPECT_EQ(Json::parse(with_path("read_dir", home_ + "/Documents").data), Json::array());
    EXPECT_EQ(with_path("remove", home_ + "/Documents").data, "null");
    EXPECT_FALSE(stdfs::exists(home_ + "/Documents"));
}

TEST_F(FsServiceTest, TakesBaseDirectoriesLiterallyInTheScope) {
    // Home folders whose names hold wildcard characters: "[1]" would also
    // let "user1" in, "*" any sibling, and an unclosed "[" made every call
    // fail as a malformed pattern.
    const std::pair<const char*, const char*> homes[] = {
        {"/user[1]", "/user1"}, {"/user*", "/username"}, {"/user[x", "/userx"}};
    for (const auto& [name, lookalike] : homes) {
        // Both folders get an a.txt, so the refusal for the lookalike cannot be explained by a
        // missing file.
        const std::string home = root_ + name, other = root_ + lookalike;
        make_files(home, {{"a.txt", "x"}});
        make_files(other, {{"a.txt", "x"}});
        // SetUp has already started a service with another home, so the new values count only
        // after the start() below.
        environment_.set("HOME", home);
        environment_.set("XDG_CONFIG_HOME", home + "/.config");
        start();
        EXPECT_EQ(with_path("exists", home + "/a.txt").data, "true") << name;
        EXPECT_EQ(with_path("exists", "a.txt", {{"baseDir", 21}}).data, "true") << name;
        EXPECT_EQ(with_path("exists", other + "/a.txt").data, "forbidden path: " + other + "/a.txt") << name;
    }
}

TEST_F(FsServiceTest, StartsWithTheDefaultFoldersWhenTheUserDirsFileIsNoFile) {
    // Read at start-up: a FIFO would hold the shell until a writer came, and
    // a device could fill its memory.
    const std::string user_dirs = home_ + "/.config/user-dirs.dirs";
    stdfs::create_directories(home_ + "/.config");
    for (const bool fifo : {true, false}) {
        // Clears the FIFO of the first pass. If the file were read without checking its type,
        // start() would hang or keep growing rather than fail a check.
        stdfs::remove(user_dirs);
        if (fifo)
            ASSERT_EQ(mkfifo(user_dirs.c_str(), 0600), 0);
        else
            stdfs::create_symlink("/dev/zero", user_dirs);
        start();
        // Made after the start: a base directory is a path and need not exist when the service
        // reads it. Finding the file through base directory 7 shows that the default Downloads
        // folder is in use.
        make_files(home_ + "/Downloads", {{"a.txt", "abc"}});
        EXPECT_EQ(call("read_text_file", Json{{"path", "a.txt"}, {"options", {{"baseDir", 7}}}}).data, "abc")
            << (fifo ? "fifo" : "device");
    }
}

TEST_F(FsServiceTest, KeepsTheUserDirsFileAndTheApplicationsConfigurationOutOfReach) {
    // A configuration folder that is not hidden lies inside "$HOME/**". It
    // does not exist yet: the protection holds for paths, not for files.
    const std::string config = home_ + "/config";
    const std::string user_dirs = config + "/user-dirs.dirs";
    const std::string app_config = config + "/test.kavro.desktop";
    environment_.set("XDG_CONFIG_HOME", config);
    start();
    const std::string to_root = "XDG_DOWNLOAD_DIR=\"/\"\n";
    make_files(home_ + "/prepared", {{"user-dirs.dirs", to_root.c_str()}});
    EXPECT_EQ(call("rename", Json{{"oldPath", home_ + "/prepared"}, {"newPath", config}}).data,
              "forbidden path: " + user_dirs);
    EXPECT_FALSE(stdfs::exists(config));

    make_files(app_config, {{"settings.json", "{}"}, {".window-state.json", "{}"}});
    make_files(config, {{"user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"}});
    // No grant opens them, not even the user's pick in a dialog.
    host_->shared<fs::RuntimeScope>().allow_directory(config, true);
    host_->shared<fs::RuntimeScope>().allow_file(app_config + "/.window-state.json");
    const std::pair<Outcome, std::string> cases[] = {
        {write(user_dirs, to_root), "forbidden path: " + user_dirs},
        {with_path("read_text_file", user_dirs), "forbidden path: " + user_dirs},
        {with_path("exists", app_config), "forbidden path: " + app_config},
        {with_path("read_file", app_config + "/settings.json"), "forbidden path: " + app_config + "/settings.json"},
        {with_path("read_file", app_config + "/.window-state.json"),
         "forbidden path: " + app_config + "/.window-state.json"},
        {with_path("mkdir", app_config + "/new"), "forbidden path: " + app_config + "/new"},
        {with_path("exists", ".window-state.json", {{"baseDir", 13}}),
         "forbidden path: " + app_config + "/.window-state.json"},
    };
    for (const auto& [outcome, text] : cases) EXPECT_EQ(outcome.data, text);
    EXPECT_EQ(read(user_dirs), "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    EXPECT_TRUE(call("remove", Json{{"path", config}, {"options", {{"recursive", true}}}})
                    .data.starts_with("forbidden path: " + config + "/"));
    EXPECT_TRUE(stdfs::exists(user_dirs));

    // The base directories are read once, at start: a user-dirs file
    // changed while the shell runs does not move the scope.
    make_files(config, {{"user-dirs.dirs", to_root.c_str()}});
    EXPECT_EQ(with_path("exists", root_ + "/outside").data, "forbidden path: " + root_ + "/outside");
}

TEST_F(FsServiceTest, FolderCommandsLeaveHiddenEntriesAlone) {
    make_files(home_ + "/listed", {{"a.txt", "abc"}, {".env", "hide"}, {".git/config", "hidden!"},
                                   {"sub/b.txt", "bc"}, {"sub/.cache/c", "hidden"}});
    const Json listing = Json::parse(with_path("read_dir", home_ + "/listed").data);
    std::vector<std::string> names;
    for (const Json& entry : listing) names.push_back(entry["name"]);
    // The comparison includes the order, so read_dir must give a.txt before sub, whatever order
    // the file system lists them in.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "sub"}));
    // 3 bytes of a.txt and 2 of sub/b.txt; the hidden files would add 4, 7 and 6. The nested
    // .cache shows that hidden entries are skipped at every depth, not just at the top.
    EXPECT_EQ(with_path("size", home_ + "/listed").data, "5");

    // The hidden file lies one level down, so looking at the top folder's own entries would not
    // find it. Removing or moving the folder would take the hidden file along, so both are refused
    // with the name of that file.
    make_files(home_ + "/holds-hidden", {{"a.txt", "abc"}, {"sub/.env", "hide"}});
    const std::string hidden = home_ + "/holds-hidden/sub/.env";
    EXPECT_EQ(call("remove", Json{{"path", home_ + "/holds-hidden"}, {"options", {{"recursive", true}}}}).data,
              "forbidden path: " + hidden);
    EXPECT_EQ(call("rename", Json{{"oldPath", home_ + "/holds-hidden"}, {"newPath", home_ + "/moved"}}).data,
              "forbidden path: " + hidden);
    EXPECT_EQ(read(hidden), "hide");
    EXPECT_FALSE(stdfs::exists(home_ + "/moved"));

    // The counterpart without hidden entries: the same two commands now succeed, so the refusals
    // above were due to the hidden file and not to moving or removing folders as such.
    make_files(home_ + "/plain", {{"a.txt", "abc"}, {"sub/b.txt", "bc"}});
    EXPECT_EQ(call("rename", Json{{"oldPath", home_ + "/plain"}, {"newPath", home_ + "/moved"}}).data, "null");
    EXPECT_EQ(read(home_ + "/moved/sub/b.txt"), "bc");
    EXPECT_EQ(call("remove", Json{{"path", home_ + "/moved"}, {"options", {{"recursive", true}}}}).data, "null");
    EXPECT_FALSE(stdfs::exists(home_ + "/moved"));
}

TEST_F(FsServiceTest, TruncateTakesOnlyLengthsAFileCanHave) {
    const std::string file = home_ + "/a.txt";
    std::ofstream(file) << "abc";
    const std::string expected = "expected an integer from 0 to 9223372036854775807";
    // The limit is the largest signed 64-bit number. The first row is one above it and fits only
    // an unsigned type; converted to a signed one it would turn negative. The others are too
    // large, not whole, or below zero.
    const std::pair<Json, std::string> cases[] = {
        {9223372036854775808u, "invalid value: integer `9223372036854775808`, " + expected},  // 2^63
        {1e300, "invalid value: floating point `1e+300`, " + expected},
        {1.5, "invalid value: floating point `1.5`, " + expected},
        {-1, "invalid value: integer `-1`, " + expected},
    };
    for (const auto& [len, detail] : cases) {
        EXPECT_EQ(call("truncate", Json{{"path", file}, {"len", len}}).data,
                  "invalid args `len` for command `truncate`: " + detail);
    }
    // Checked before the valid call, to show that none of the refused lengths had touched the
    // file.
    EXPECT_EQ(read(file), "abc");
    // A double is accepted when its value is whole: 2.0 keeps the first two of three bytes.
    EXPECT_EQ(call("truncate", Json{{"path", file}, {"len", 2.0}}).data, "null");  // a page's numbers are doubles
    EXPECT_EQ(read(file), "ab");
}

// False from handle means that the command is left for someone else. call() cannot be used here
// because it expects true, and no answer handler is set, so the service has to decline by the
// command's name alone.
TEST_F(FsServiceTest, LeavesCommandsOnOpenFilesToTheBridge) {
    for (const char* command : {"open", "read", "seek", "read_text_file_lines", "watch"}) {
        bridge::Call call;
        call.command = command;
        EXPECT_FALSE(service_->handle(call)) << command;
    }
}

}  // namespace
}  // namespace kavro::services
