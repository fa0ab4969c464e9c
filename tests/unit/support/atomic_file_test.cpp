#include "support/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kavro::atomic_file {
namespace {

namespace stdfs = std::filesystem;

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kavro-atomic-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        stdfs::permissions(dir_, stdfs::perms::owner_all, stdfs::perm_options::add);
        stdfs::remove_all(dir_);
    }
    static std::string read(const std::string& path) {
        std::ostringstream out;
        out << std::ifstream(path).rdbuf();
        return out.str();
    }
    static mode_t mode_of(const std::string& path) {
        struct stat info {};
        stat(path.c_str(), &info);
        return info.st_mode & 07777;
    }
    size_t entries() const { return std::distance(stdfs::directory_iterator(dir_), stdfs::directory_iterator()); }
    std::string dir_;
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

TEST_F(AtomicFile, LeavesTheOldFileWhenTheDirectoryRefusesNewFiles) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    const std::string path = dir_ + "/kept.txt";
    std::ofstream(path) << "good";
    chmod(dir_.c_str(), 0500);
    auto replaced = replace(path, "new");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), "Permission denied");
    EXPECT_EQ(read(path), "good");
}

}  // namespace
}  // namespace kavro::atomic_file
