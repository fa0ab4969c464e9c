/*
 * Checks the path of a download from the name a sender suggests to a finished file on disk. The
 * name tests call the string functions alone, while the fixture tests work on real files in a
 * temporary directory. There, create_partial reserves a ".part" file, the test writes to its path,
 * and complete gives it a final name or discard removes it. complete takes the same directory and
 * name as create_partial, plus the partial it returned, because the number chosen at the start
 * carries over to the end.
 */
#include "support/download_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/unit/temp_files.h"

namespace kavro::download_file {
namespace {

namespace stdfs = std::filesystem;

struct NameCase {
    std::string suggested;
    std::string safe;
};

TEST(DownloadName, TheSuggestedNameBecomesAPlainVisibleFileName) {
    // Only what follows the last slash or backslash counts, so "reports/" leaves nothing and falls
    // back to "download". Control characters and the direction override become "_", while an
    // invalid UTF-8 byte becomes U+FFFD. Two literals are split after their hex escape because the
    // next letter is itself a hex digit and would be read into it. The NUL case passes its length,
    // 12, since a plain C string would end at the NUL.
    const NameCase cases[] = {
        {"report.csv", "report.csv"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"C:\\Users\\x\\report.csv", "report.csv"},
        {"reports/", "download"},
        {"..", "download"},
        {"...", "download"},
        {"", "download"},
        {" . hidden.txt ", "hidden.txt"},
        {"a\nb\tc\x7f" "d.txt", "a_b_c_d.txt"},
        {"evil\u202Etxt.exe", "evil_txt.exe"},
        {std::string("nul\0byte.txt", 12), "nul_byte.txt"},
        {"bad\xff" "byte.txt", "bad\uFFFDbyte.txt"},
        {"Übersicht – März.pdf", "Übersicht – März.pdf"},
    };
    for (const auto& row : cases) EXPECT_EQ(safe_name(row.suggested), row.safe) << row.suggested;
}

TEST(DownloadName, ALongNameIsCutOnACharacterBoundaryAndKeepsItsExtension) {
    const std::string long_name = std::string(150, 'a') + std::string(100, 'e') + "\u00e9\u00e9\u00e9.csv";
    const std::string safe = safe_name(long_name);
    EXPECT_LE(safe.size(), kLongestName);
    EXPECT_TRUE(safe.ends_with(".csv"));
    EXPECT_EQ(safe_name(safe), safe);  // whole characters only: nothing replaced

    const std::string multibyte(300, 'x');
    std::string wide;
    for (int i = 0; i < 100; ++i) wide += "\u00e9";  // two bytes each
    // The expectations in this test fit a limit of 200 bytes: ".txt" takes 4, leaving 196 for the
    // stem, which is exactly 98 two-byte characters.
    EXPECT_EQ(safe_name(wide + ".txt").size(), kLongestName);
    EXPECT_EQ(safe_name(multibyte + "." + std::string(40, 'y')).size(), kLongestName);  // no extension kept

    // A cut right after white space does not leave it at the end.
    EXPECT_EQ(safe_name(std::string(199, 'y') + " z"), std::string(199, 'y'));
    // The stem may again take 196 bytes, which ends inside the three-byte U+3000. That character
    // goes whole, then the space before it is trimmed, leaving 194 letters.
    EXPECT_EQ(safe_name(std::string(194, 'y') + " \u3000z.csv"), std::string(194, 'y') + ".csv");
}

TEST(DownloadName, NumberedNamesGoBeforeTheExtension) {
    // Number 0 means the name unchanged, and only the last extension is split off, so
    // "archive.tar" counts as the stem.
    const std::pair<std::pair<std::string, unsigned>, std::string> cases[] = {
        {{"report.csv", 0}, "report.csv"},
        {{"report.csv", 1}, "report (1).csv"},
        {{"archive.tar.gz", 2}, "archive.tar (2).gz"},
        {{"README", 3}, "README (3)"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(numbered_name(input.first, input.second), expected);
}

// The leading "::" is needed: inside kavro, plain "testing" finds kavro::testing, which has no
// Test.
class DownloadFiles : public ::testing::Test {
protected:
    // Returns a set because directory iteration has no fixed order. Partial files are listed too,
    // so an exact comparison also shows that no ".part" is left.
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& entry : stdfs::directory_iterator(dir_)) out.insert(entry.path().filename().string());
        return out;
    }
    // A whole download: partial file, content, final name.
    std::string download(const std::string& name, const std::string& content) {
        auto partial = create_partial(dir_, name);
        EXPECT_TRUE(partial) << partial.error();
        // The temporary stream closes at the end of this statement, so the content is written out
        // before complete runs.
        std::ofstream(partial->partial_path) << content;
        auto done = complete(*partial, dir_, name);
        EXPECT_TRUE(done) << done.error();
        return done ? *done : "";
    }
    // Must stay declared before dir_, which is initialised from it. GoogleTest builds a new
    // fixture for each test, so each starts with an empty directory.
    testing::TempDir temp_;
    const std::string dir_ = temp_.path();
};

TEST_F(DownloadFiles, ASecondDownloadOfTheSameNameKeepsTheFirst) {
    EXPECT_EQ(download("report.csv", "first"), dir_ + "/report.csv");
    EXPECT_EQ(download("report.csv", "second"), dir_ + "/report (1).csv");
    EXPECT_EQ(download("report.csv", "third"), dir_ + "/report (2).csv");
    EXPECT_EQ(testing::read_file(dir_ + "/report.csv"), "first");
    EXPECT_EQ(testing::read_file(dir_ + "/report (1).csv"), "second");
    EXPECT_EQ(names(), (std::set<std::string>{"report.csv", "report (1).csv", "report (2).csv"}));
}

TEST_F(DownloadFiles, DownloadsInFlightTogetherGetPartialFilesOfTheirOwn) {
    auto first = create_partial(dir_, "data.bin");
    auto second = create_partial(dir_, "data.bin");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->partial_path, dir_ + "/data.bin.part");
    EXPECT_EQ(second->partial_path, dir_ + "/data (1).bin.part");
    struct stat info {};
    ASSERT_EQ(stat(first->partial_path.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode; only the owner may read or write the
    // partial.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The second ends first: it keeps its own number, not the first's name.
    EXPECT_EQ(*complete(*second, dir_, "data.bin"), dir_ + "/data (1).bin");
    EXPECT_EQ(*complete(*first, dir_, "data.bin"), dir_ + "/data.bin");
}

TEST_F(DownloadFiles, ANameTakenWhileDownloadingMovesTheDownloadToTheNextFreeName) {
    auto partial = create_partial(dir_, "notes.txt");
    ASSERT_TRUE(partial);
    std::ofstream(partial->partial_path) << "downloaded";
    std::ofstream(dir_ + "/notes.txt") << "made meanwhile";
    // "notes (1).txt" itself is free, but its partial name is taken, so the search has to go on to
    // number 2.
    std::ofstream(dir_ + "/notes (1).txt.part") << "another download's";
    EXPECT_EQ(*complete(*partial, dir_, "notes.txt"), dir_ + "/notes (2).txt");
    EXPECT_EQ(testing::read_file(dir_ + "/notes.txt"), "made meanwhile");
    EXPECT_EQ(testing::read_file(dir_ + "/notes (2).txt"), "downloaded");
}

TEST_F(DownloadFiles, ALinkAtThePartialNameIsNeitherFollowedNorReplaced) {
    const std::string target = temp_.path() + "/target";
    std::ofstream(target) << "keep";
    // The target exists, so an open that followed the link would succeed and reach its content.
    // The link has to count as a taken name instead, which gives number 1.
    stdfs::create_symlink(target, dir_ + "/x.txt.part");
    auto partial = create_partial(dir_, "x.txt");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->partial_path, dir_ + "/x (1).txt.part");
    EXPECT_EQ(testing::read_file(target), "keep");
}

TEST_F(DownloadFiles, AFailedDownloadLeavesNothing) {
    auto partial = create_partial(dir_, "broken.zip");
    ASSERT_TRUE(partial);
    std::ofstream(partial->partial_path) << "half";
    discard(*partial);
    EXPECT_TRUE(names().empty());
}

TEST_F(DownloadFiles, AFolderThatCannotBeWrittenNamesItselfAndTheReason) {
    // The folder is not created on demand, and the error names the folder rather than the file,
    // followed by the system's text for the failure.
    auto partial = create_partial(dir_ + "/missing", "a.txt");
    ASSERT_FALSE(partial);
    EXPECT_EQ(partial.error(), "cannot create a file in " + dir_ + "/missing: No such file or directory");
}

}  // namespace
}  // namespace kavro::download_file
