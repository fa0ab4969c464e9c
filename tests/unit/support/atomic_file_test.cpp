#include "support/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const std::string dir_ = temp_.path();
};

TEST_F(AtomicFile, ReplacesTheContentAndKeepsThePermissionBits) {
    const std::string path = dir_ + "/state.json";
    std::ofstream(path) << "old content that is longer";
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(replace(path, "new"));
    EXPECT_EQ(read(path), "new");
    EXPECT_EQ(mode_of(path), 0640u);
    EXPECT_EQ(entries(), 1u);  // nothing left beside it
}

TEST_F(AtomicFile, CreatesANewFileWithTheModeLessTheUmask) {
    const std::string path = dir_ + "/new.txt";
    const mode_t mask = umask(022);
    ASSERT_TRUE(replace(path, "hello", 0666));
    umask(mask);
    EXPECT_EQ(read(path), "hello");
    EXPECT_EQ(mode_of(path), 0644u);
}

TEST_F(AtomicFile, ReplacesTheFileALinkNamesAndKeepsTheLink) {
    const std::string real = dir_ + "/real.txt", link = dir_ + "/link.txt";
    std::ofstream(real) << "old";
    stdfs::create_symlink(real, link);
    ASSERT_TRUE(replace(link, "new"));
    EXPECT_TRUE(stdfs::is_symlink(link));
    EXPECT_EQ(read(real), "new");
}

TEST_F(AtomicFile, LeavesTheOldFileWhenTheFileBesideCannotBeMade) {
    // A name so long that no longer name beside it is allowed.
    const std::string path = dir_ + "/" + std::string(250, 'k');
    std::ofstream(path) << "good";
    auto replaced = replace(path, "new");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), "File name too long");
    EXPECT_EQ(read(path), "good");
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace kavro::atomic_file
