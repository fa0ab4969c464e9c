// The file-system commands against a real temporary HOME, through the
// service as the bridge reaches it (the fake platform runs worker tasks at
// once).
#include "services/fs/fs_service.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "services/fs/scope.h"
#include "tests/fakes/fake_platform.h"
#include "tests/unit/services/service_fixture.h"
#include "tests/unit/temp_files.h"

namespace kavro::services {
namespace {

namespace stdfs = std::filesystem;

// A temporary HOME (with Documents) and a sibling directory outside it; the
// global scope is the application's: "$HOME/**" and the three folders.
class FsServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::create_directories(home_ + "/Documents");
        stdfs::create_directories(root_ + "/outside");
        if (const char* home = getenv("HOME")) saved_home_ = home;
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ + "/.config").c_str(), 1);
        ASSERT_TRUE(service_.init(host_));
    }
    void TearDown() override {
        if (saved_home_) setenv("HOME", saved_home_->c_str(), 1);
    }

    struct Outcome {
        bridge::Answer::Kind kind;
        std::string data;  // JSON text, bytes, or the failure text itself
    };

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
            outcome.kind = answer.kind;
            outcome.data = answer.kind == bridge::Answer::Kind::failure ? Json::parse(answer.data).get<std::string>()
                                                                        : answer.data;
        });
        EXPECT_TRUE(service_.handle(call)) << command;
        return outcome;
    }
    Outcome with_path(const std::string& command, const std::string& path, Json options = nullptr) {
        return call(command, Json{{"path", path}, {"options", options}});
    }
    Outcome write(const std::string& path, std::string bytes, std::optional<std::string> options = {}) {
        bridge::Headers headers = {{"path", path}};
        if (options) headers.emplace_back("options", *options);
        return call("write_text_file", bridge::Bytes{std::move(bytes)}, headers);
    }
    static std::string read(const std::string& path) { return testing::read_file(path); }

    testing::TempDir temp_;
    const std::string root_ = temp_.path();
    const std::string home_ = root_ + "/home";
    std::optional<std::string> saved_home_;
    testing::TestHost host_;  // the application's capability: "$HOME/**" and the three folders
    FsService service_;
};

using Kind = bridge::Answer::Kind;

TEST_F(FsServiceTest, ExistsInsideTheScopeAndRefusesOutsideIt) {
    std::ofstream(home_ + "/a.txt") << "x";
    std::ofstream(root_ + "/outside/b.txt") << "x";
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
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_BIN_HOME");
    for (const auto& [path, options, kind, data] : cases) {
        const Outcome outcome = with_path("exists", path, options);
        EXPECT_EQ(outcome.kind, kind) << path;
        EXPECT_EQ(outcome.data, data) << path;
    }
}

TEST_F(FsServiceTest, RefusesBadArgumentsWithTheArgumentFailure) {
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
    EXPECT_EQ(with_path("mkdir", dir).data,
              "failed to create directory at path: " + dir + " with error: No such file or directory");
    EXPECT_EQ(with_path("mkdir", dir, {{"recursive", true}, {"mode", 0700}}).data, "null");
    EXPECT_TRUE(stdfs::is_directory(dir));
    struct stat info {};
    stat(dir.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(with_path("mkdir", dir, {{"recursive", true}}).data, "null");
    EXPECT_EQ(with_path("mkdir", dir).data, "failed to create directory at path: " + dir + " with error: File exists");
    EXPECT_EQ(with_path("mkdir", root_ + "/outside/new").data, "forbidden path: " + root_ + "/outside/new");
    EXPECT_FALSE(stdfs::exists(root_ + "/outside/new"));
}

TEST_F(FsServiceTest, ReadsFilesAsRawBytes) {
    const std::string bytes("\0\x01\xff\xfe text", 9);
    std::ofstream(home_ + "/data.bin", std::ios::binary) << bytes;
    for (const char* command : {"read_file", "read_text_file"}) {
        const Outcome outcome = with_path(command, home_ + "/data.bin");
        EXPECT_EQ(outcome.kind, Kind::bytes) << command;
        EXPECT_EQ(outcome.data, bytes) << command;
    }
    EXPECT_EQ(with_path("read_file", home_ + "/none").data,
              "failed to open file at path: " + home_ + "/none with error: No such file or directory");
    EXPECT_EQ(with_path("read_text_file", home_ + "/Documents").data,
              "failed to read file as text at path: " + home_ + "/Documents with error: Is a directory");
}

TEST_F(FsServiceTest, WritesWithEveryOption) {
    const std::string path = home_ + "/notes.txt";
    EXPECT_EQ(write(path, "one").data, "null");
    EXPECT_EQ(read(path), "one");
    EXPECT_EQ(write(path, "+two", R"({"append":true})").data, "null");
    EXPECT_EQ(read(path), "one+two");
    EXPECT_EQ(write(path, "three").data, "null");  // truncates
    EXPECT_EQ(read(path), "three");
    EXPECT_EQ(write(path, "x", R"({"createNew":true})").data,
              "failed to open file at path: " + path + " with error: File exists");
    EXPECT_EQ(read(path), "three");
    EXPECT_EQ(write(home_ + "/none.txt", "x", R"({"create":false})").data,
              "failed to open file at path: " + home_ + "/none.txt with error: No such file or directory");
    EXPECT_FALSE(stdfs::exists(home_ + "/none.txt"));
    EXPECT_EQ(write("report.txt", "r", R"({"baseDir":6,"mode":384})").data, "null");
    EXPECT_EQ(read(home_ + "/Documents/report.txt"), "r");
    struct stat info {};
    stat((home_ + "/Documents/report.txt").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Only the file itself is left: nothing written beside it.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(home_ + "/Documents"), stdfs::directory_iterator()), 1);
}

TEST_F(FsServiceTest, WriteChecksEverythingBeforeTouchingTheDisk) {
    const std::string outside = root_ + "/outside/x.txt";
    const std::string inside = home_ + "/kept.txt";
    std::ofstream(inside) << "kept";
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
    EXPECT_EQ(call("write_text_file", Json::parse(R"([65, 256, -1, "t", 66.5, 66])"), {{"path", inside}}).data, "null");
    EXPECT_EQ(read(inside), std::string("A\0B", 3));
}

TEST_F(FsServiceTest, PathsPickedInADialogPassOutsideTheScope) {
    std::ofstream(root_ + "/outside/picked.txt") << "picked";
    const std::string picked = root_ + "/outside/picked.txt";
    EXPECT_EQ(with_path("read_file", picked).data, "forbidden path: " + picked);
    host_.shared<fs::RuntimeScope>().allow_file(picked);
    EXPECT_EQ(with_path("read_file", picked).data, "picked");
    EXPECT_EQ(with_path("exists", root_ + "/outside/other.txt").data, "forbidden path: " + root_ + "/outside/other.txt");
}

TEST_F(FsServiceTest, CommandsBeyondTheGrantedFiveKeepToTheSameScope) {
    std::ofstream(home_ + "/a.txt") << "abc";
    const std::string outside = root_ + "/outside";
    // Nothing may leave the scope, by either path.
    EXPECT_EQ(call("rename", Json{{"oldPath", home_ + "/a.txt"}, {"newPath", outside + "/a.txt"}}).data,
              "forbidden path: " + outside + "/a.txt");
    EXPECT_EQ(call("copy_file", Json{{"fromPath", "/etc/hosts"}, {"toPath", home_ + "/hosts"}}).data,
              "forbidden path: /etc/hosts");
    EXPECT_EQ(with_path("remove", outside).data, "forbidden path: " + outside);
    EXPECT_EQ(with_path("read_dir", outside).data, "forbidden path: " + outside);
    EXPECT_TRUE(stdfs::exists(home_ + "/a.txt") && stdfs::exists(outside));
    EXPECT_FALSE(stdfs::exists(outside + "/a.txt"));

    EXPECT_EQ(call("copy_file", Json{{"fromPath", "a.txt"}, {"toPath", "b.txt"},
                                     {"options", {{"fromPathBaseDir", 21}, {"toPathBaseDir", 6}}}}).data, "null");
    EXPECT_EQ(read(home_ + "/Documents/b.txt"), "abc");
    EXPECT_EQ(call("truncate", Json{{"path", home_ + "/Documents/b.txt"}, {"len", 1}}).data, "null");
    EXPECT_EQ(read(home_ + "/Documents/b.txt"), "a");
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

TEST_F(FsServiceTest, LeavesCommandsOnOpenFilesToTheBridge) {
    for (const char* command : {"open", "read", "seek", "read_text_file_lines", "watch"}) {
        bridge::Call call;
        call.command = command;
        EXPECT_FALSE(service_.handle(call)) << command;
    }
}

}  // namespace
}  // namespace kavro::services
