// Open and save: the picker each call shows, where it starts, what it
// answers, and which paths the picks make reachable for the file-system
// service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "services/dialog/dialog_service.h"
#include "services/dialog/picker.h"
#include "services/fs/scope.h"
#include "tests/unit/services/service_fixture.h"

namespace kavro::services {
namespace {

using platform::PickedEntry;
using platform::PickerKind;
using testing::call;

namespace stdfs = std::filesystem;

// A folder of its own under the system's temporary folder, gone afterwards.
class TempFolder {
public:
    // mkdtemp fills in the six X's inside the buffer it is given, so the pattern has to be a
    // mutable string. path_ copies the result before that buffer goes out of scope.
    TempFolder() {
        std::string pattern = (stdfs::temp_directory_path() / "kavro-picker-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    // Removes recursively, so subfolders made by file() go too.
    ~TempFolder() { stdfs::remove_all(path_); }
    const stdfs::path& path() const { return path_; }
    // The name may carry folders, as in "flat/sub/inner.csv": the parents are made first because
    // ofstream creates none. The stream is a temporary that closes at the end of its statement, so
    // the file is complete on disk before its path is returned.
    std::string file(const std::string& name) const {
        stdfs::create_directories((path_ / name).parent_path());
        std::ofstream(path_ / name) << "lap,time\n";
        return (path_ / name).string();
    }

private:
    stdfs::path path_;
};

class Pickers : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test works with a service
    // that did not initialise.
    void SetUp() override { ASSERT_TRUE(service.init(host)); }

    // Whether the runtime scope lets the file-system service reach `path`.
    bool reachable(const std::string& path) {
        // Resolves the path before asking the scope, since the scope is checked against real
        // paths. A path that does not resolve counts as unreachable.
        auto resolved = fs::resolve_real_path(path);
        return resolved && host.shared<fs::RuntimeScope>().check(*resolved).allowed;
    }

    // Calls `command` with `options`, answers the picker with `picked` and
    // returns the call's answer.
    Json pick(const std::string& command, Json options, std::optional<std::vector<PickedEntry>> picked) {
        // The call has to stay open while its picker is shown; an answer at this point would mean
        // the service did not wait for the user.
        auto outcome = call(service, command, {{"options", std::move(options)}});
        EXPECT_FALSE(outcome.answered());
        EXPECT_EQ(host.fake.file_pickers.size(), 1u);
        // The size check above does not stop the test, so this keeps back() off an empty vector.
        // The returned text matches no expected answer.
        if (host.fake.file_pickers.empty()) return "no picker";
        // Taken out and cleared before it is answered, so that the next pick() again finds exactly
        // one picker.
        auto picker = std::move(host.fake.file_pickers.back());
        host.fake.file_pickers.clear();
        // Kept so that tests can inspect what the picker was asked to show after pick() has
        // returned.
        last = picker.spec;
        picker.done(std::move(picked));
        return outcome.value();
    }

    testing::TestHost host;
    DialogService service;
    TempFolder temp;
    platform::FilePickerSpec last;
};

TEST_F(Pickers, OptionsChooseThePickerAndCancelAnswersNull) {
    struct Case {
        const char* command;
        Json options;
        PickerKind kind;
    };
    // The flags combine: `directory` and `multiple` together give open_folders, and the two mode
    // options in that row are accepted without changing the kind.
    const Case cases[] = {
        {"open", Json::object(), PickerKind::open_file},
        {"open", {{"multiple", true}}, PickerKind::open_files},
        {"open", {{"directory", true}}, PickerKind::open_folder},
        {"open", {{"directory", true}, {"multiple", true}, {"pickerMode", "image"}, {"fileAccessMode", "scoped"}},
         PickerKind::open_folders},
        {"save", {{"multiple", true}, {"directory", true}}, PickerKind::save_file},  // not save options: ignored
    };
    for (const Case& c : cases) {
        // nullopt stands for a cancelled picker. The answer is null even with `multiple`, not an
        // empty array.
        EXPECT_EQ(pick(c.command, c.options, std::nullopt), nullptr) << c.options;
        EXPECT_EQ(last.kind, c.kind) << c.options;
        EXPECT_EQ(last.parent, "main");
    }
    pick("open", {{"title", "Import laps"}, {"canCreateDirectories", false},
                  {"filters", {{{"name", "Laps"}, {"extensions", {"csv", "json"}}}}}},
         std::nullopt);
    EXPECT_EQ(last.title, "Import laps");
    EXPECT_EQ(last.can_create_folders, false);
    ASSERT_EQ(last.filters.size(), 1u);
    EXPECT_EQ(last.filters[0].name, "Laps");
    EXPECT_EQ(last.filters[0].extensions, (std::vector<std::string>{"csv", "json"}));
}

TEST_F(Pickers, MalformedOptionsFailBeforeAnythingIsShown) {
    const std::string prefix = "invalid args `options` for command `open`: ";
    struct Case {
        Json args;
        std::string failure;
    };
    // The rows go from a missing `options` key, through a wrong type for the whole value and for
    // single fields, to faults nested inside a filter. The same prefix names argument and command
    // throughout.
    const Case cases[] = {
        {Json::object(), prefix + "command open missing required key options"},
        {{{"options", "x"}}, prefix + "invalid type: string \"x\", expected struct DialogOptions"},
        {{{"options", {{"multiple", "yes"}}}}, prefix + "invalid type: string \"yes\", expected a boolean"},
        {{{"options", {{"title", 1}}}}, prefix + "invalid type: integer `1`, expected a string"},
        {{{"options", {{"pickerMode", "audio"}}}},
         prefix + "unknown variant `audio`, expected one of `document`, `media`, `image`, `video`"},
        {{{"options", {{"fileAccessMode", "move"}}}}, prefix + "unknown variant `move`, expected one of `copy`, `scoped`"},
        {{{"options", {{"filters", {{{"extensions", {"csv"}}}}}}}}, prefix + "missing field `name`"},
        {{{"options", {{"filters", {{{"name", "Laps"}, {"extensions", {1}}}}}}}},
         prefix + "invalid type: integer `1`, expected a string"},
    };
    // Uses call() directly, since pick() would wrap the arguments in an `options` key and expect a
    // picker.
    for (const Case& c : cases) EXPECT_EQ(call(service, "open", c.args).failure(), c.failure) << c.args;
    EXPECT_TRUE(host.fake.file_pickers.empty());
}

TEST_F(Pickers, DefaultPathGivesTheStartFolderAndTheProposedName) {
    const std::string folder = temp.path().string();
    const std::string existing = temp.file("laps.csv");
    struct Case {
        std::string default_path;
        dialog::StartLocation start;
    };
    // A path that is an existing folder becomes the start folder with no proposed name; otherwise
    // its last component is the name and the rest the folder. With folder "/tmp/k",
    // "/tmp/k/new.csv" gives "/tmp/k" and "new.csv", though no such file exists.
    const Case cases[] = {
        {folder, {folder, ""}},                                  // an existing folder
        {folder + "//./", {folder, ""}},                         // normalised by components
        {folder + "/new.csv", {folder, "new.csv"}},              // a file yet to be
        {existing, {folder, "laps.csv"}},                        // an existing file
        {"report.csv", {"", "report.csv"}},                      // no parent to start in
        {"/", {"/", ""}},
    };
    for (const Case& c : cases) {
        const auto start = dialog::start_location(c.default_path);
        EXPECT_EQ(start.folder, c.start.folder) << c.default_path;
        EXPECT_EQ(start.file_name, c.start.file_name) << c.default_path;
    }
}

TEST_F(Pickers, APickedFileIsReachableByItsExactPathOnly) {
    // Read as a glob, "[1]" would match the single character "1", so granting this path as a
    // pattern would open report1.csv instead. The sibling exists to tell the two readings apart.
    const std::string picked = temp.file("report[1].csv");
    const std::string sibling = temp.file("report1.csv");
    // Shows that the later access comes from the pick and not from a scope that was already open.
    EXPECT_FALSE(reachable(picked));
    EXPECT_EQ(pick("open", Json::object(), std::vector<PickedEntry>{{picked}}), picked);
    EXPECT_TRUE(reachable(picked));
    EXPECT_FALSE(reachable(sibling));  // "[1]" is no wildcard here
}

TEST_F(Pickers, APickedFolderGrantsItsEntriesOrWithRecursiveItsWholeTree) {
    const std::string flat = (temp.path() / "flat").string();
    const std::string deep = (temp.path() / "deep").string();
    // Both roots get the same two levels, so the different results below come from the `recursive`
    // option alone.
    for (const std::string& root : {flat, deep}) {
        temp.file(stdfs::path(root).filename().string() + "/top.csv");
        temp.file(stdfs::path(root).filename().string() + "/sub/inner.csv");
    }
    // The second entry carries false to mark it as having no local path; it still appears in the
    // answer, in picking order.
    const Json answer = pick("open", {{"directory", true}, {"multiple", true}},
                             std::vector<PickedEntry>{{flat}, {"sftp://host/laps", false}});
    EXPECT_EQ(answer, (Json{flat, "sftp://host/laps"}));  // a remote pick is reported, not granted
    EXPECT_TRUE(reachable(flat));
    EXPECT_TRUE(reachable(flat + "/top.csv"));
    EXPECT_FALSE(reachable(flat + "/sub/inner.csv"));

    // Uses the other root, so the grant already made for the first cannot influence the result.
    pick("open", {{"directory", true}, {"recursive", true}}, std::vector<PickedEntry>{{deep}});
    EXPECT_TRUE(reachable(deep + "/sub/inner.csv"));
}

TEST_F(Pickers, ASavedFileIsGrantedAndACancelledSaveGrantsNothing) {
    const std::string target = (temp.path() / "export.csv").string();
    // The path is split into start folder and proposed name for the picker, but proposing a name
    // grants nothing.
    EXPECT_EQ(pick("save", {{"defaultPath", target}}, std::nullopt), nullptr);
    EXPECT_EQ(last.folder, temp.path().string());
    EXPECT_EQ(last.file_name, "export.csv");
    EXPECT_FALSE(reachable(target));
    EXPECT_EQ(pick("save", Json::object(), std::vector<PickedEntry>{{target}}), target);
    // The test never creates this file: a save target has to be reachable before it exists, or the
    // page could not write it.
    EXPECT_TRUE(reachable(target));
}

}  // namespace
}  // namespace kavro::services
