/*
 * Exercises whole-file replacement against a real temporary directory. The tests write through
 * replace or replace_with, then read content, permission bits and link state back from disk. Most
 * also count the directory entries, so a leftover temporary file fails them even when the content
 * is right.
 */
#include "support/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/unit/temp_files.h"

namespace kavro::atomic_file {
namespace {

namespace stdfs = std::filesystem;

class AtomicFile : public ::testing::Test {
protected:
    static std::string read(const std::string& path) { return testing::read_file(path); }
    static mode_t mode_of(const std::string& path) {
        struct stat info {};
        stat(path.c_str(), &info);
        return info.st_mode & 07777;
    }
    size_t entries() const { return std::distance(stdfs::directory_iterator(dir_), stdfs::directory_iterator()); }
    testing::TempDir temp_;
    // Initialised from temp_, so it must stay declared after it: members are constructed in
    // declaration order.
    const std::string dir_ = temp_.path();
};

TEST_F(AtomicFile, ReplacesTheContentAndKeepsThePermissionBits) {
    const std::string path = dir_ + "/state.json";
    std::ofstream(path) << "old content that is longer";
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(replace(path, "new", LinkAtPath::replace));
    EXPECT_EQ(read(path), "new");
    EXPECT_EQ(mode_of(path), 0640u);
    EXPECT_EQ(entries(), 1u);  // nothing left beside it
}

TEST_F(AtomicFile, CreatesANewFileWithTheModeLessTheUmask) {
    const std::string path = dir_ + "/new.txt";
    // The umask belongs to the whole process, so the old one is restored once the call succeeds.
    // 0666 with the 022 bits cleared gives the expected 0644.
    const mode_t mask = umask(022);
    ASSERT_TRUE(replace(path, "hello", LinkAtPath::replace, 0666));
    umask(mask);
    EXPECT_EQ(read(path), "hello");
    EXPECT_EQ(mode_of(path), 0644u);
}

TEST_F(AtomicFile, FollowsALinkAtThePathOrReplacesItAsAsked) {
    struct Case {
        LinkAtPath link;
        bool still_a_link;
        std::string real_content;
    };
    const Case cases[] = {{LinkAtPath::follow, true, "new"}, {LinkAtPath::replace, false, "old"}};
    for (const Case& c : cases) {
        const std::string real = dir_ + "/real.txt", link = dir_ + "/link.txt";
        std::ofstream(real) << "old";
        // On the second pass the first pass's link is still there, and create_symlink fails on an
        // existing path. remove takes away the link itself, not its target.
        stdfs::remove(link);
        stdfs::create_symlink(real, link);
        ASSERT_TRUE(replace(link, "new", c.link));
        EXPECT_EQ(stdfs::is_symlink(link), c.still_a_link);
        EXPECT_EQ(read(link), "new");
        EXPECT_EQ(read(real), c.real_content);
        EXPECT_EQ(entries(), 2u);
    }
}

TEST_F(AtomicFile, ReplacesAFileWhoseNameIsTheLongestAllowed) {
    // A name of NAME_MAX bytes leaves no room for a temporary name made by adding to it.
    const std::string path = dir_ + "/" + std::string(NAME_MAX, 'k');
    std::ofstream(path) << "old";
    ASSERT_TRUE(replace(path, "new", LinkAtPath::replace));
    EXPECT_EQ(read(path), "new");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFile, LeavesTheOldFileWhenTheNewContentCannotBeWritten) {
    const std::string path = dir_ + "/state.json";
    std::ofstream(path) << "good";
    // Writes some bytes before failing, so the test covers a half-written replacement and not just
    // one that never started.
    const auto write_part = [](int fd) -> Result<> {
        if (auto written = write_all(fd, "partly"); !written) return written;
        return fail("disk full");
    };
    auto replaced = replace_with(path, write_part, LinkAtPath::replace);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), "disk full");
    EXPECT_EQ(read(path), "good");
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace kavro::atomic_file
