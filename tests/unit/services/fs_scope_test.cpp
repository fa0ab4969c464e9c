/*
 * Checks which paths the file scope lets through, using real directories and symbolic links in a
 * temporary tree. A path is first resolved to its real location and then checked against a pattern
 * set and a runtime scope, and `passes` combines the two verdicts. The order matters, because
 * patterns compare text and would not notice that a link or a `..` leads elsewhere. The later
 * tests cover repeated grants, malformed patterns, normalisation and the sharing of one runtime
 * scope per host.
 */
#include "services/fs/scope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/fakes/fake_platform.h"
#include "tests/unit/services/service_fixture.h"
#include "tests/unit/temp_files.h"

namespace kavro::services::fs {
namespace {

namespace stdfs = std::filesystem;

// A home directory and a place outside it, in a fresh temporary directory:
//   root/home/alice/{notes.txt, docs/, .ssh/id}
//   root/home/alice2/secret.txt     (a sibling sharing the prefix)
//   root/home/Alice/secret.txt      (a case variant)
//   root/outside/{x/, secret.txt}
class ScopeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = root_ + "/home/alice";
        // Parents are created along the way, so `/home/alice` and `/outside` need no entries of
        // their own.
        for (const char* dir : {"/home/alice/docs", "/home/alice/.ssh", "/home/alice2", "/home/Alice", "/outside/x"})
            stdfs::create_directories(root_ + dir);
        for (const char* file : {"/home/alice/notes.txt", "/home/alice/.ssh/id", "/home/alice2/secret.txt",
                                 "/home/Alice/secret.txt", "/outside/secret.txt"})
            std::ofstream(root_ + file) << "x";
        // Added last, once the tree exists, because an entry also covers the real location its
        // path leads to at that time.
        ASSERT_TRUE(set_.add(PatternSet::List::allow, home_ + "/**"));
    }
    // The target is stored as given and need not exist, which allows relative, dangling and
    // circular links. Only the link's own place is below the home directory.
    void link(const std::string& target, const std::string& at) { stdfs::create_symlink(target, home_ + at); }

    // A path that cannot be resolved counts as refused. The empty verdict stands in for a runtime
    // scope that neither allows nor denies, so the pattern set decides alone.
    bool allowed(const std::string& path) const {
        auto resolved = resolve_real_path(path);
        return resolved && passes(set_.check(*resolved), Verdict{});
    }

    // Has to stay above `root_`, which is initialised from it: members are initialised in the
    // order of their declaration.
    testing::TempDir temp_;
    const std::string root_ = temp_.path();
    std::string home_;
    PatternSet set_;
};

TEST_F(ScopeFixture, AllowsPathsBelowHomeOnly) {
    const std::pair<std::string, bool> cases[] = {
        {home_ + "/notes.txt", true},
        {home_ + "/docs", true},
        {home_ + "/docs/new/deeper.txt", true},  // not there yet
        {home_ + "//docs/./new.txt", true},
        {home_, false},                           // the directory itself
        {home_ + "/.ssh/id", false},              // hidden
        {home_ + "/docs/../.ssh/id", false},
        {home_ + "/docs/../../alice2/secret.txt", false},
        {root_ + "/home/alice2/secret.txt", false},  // $HOME2 is not $HOME
        {root_ + "/home/Alice/secret.txt", false},   // another directory on this file system
        {root_ + "/outside/secret.txt", false},
        {"/etc/hosts", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(allowed(path), expected) << path;
}

TEST_F(ScopeFixture, FollowsSymbolicLinksWhereverTheyLead) {
    link(root_ + "/outside/secret.txt", "/to-outside");
    link(root_ + "/outside/x", "/dir-outside");
    link(home_ + "/notes.txt", "/to-notes");
    link("notes.txt", "/relative-to-notes");
    // A relative target is followed from the directory holding the link: two steps up from
    // `/home/alice` is the root of the tree, so this ends at `/outside/secret.txt`.
    link("../../outside/secret.txt", "/relative-outside");
    link(home_ + "/.ssh/id", "/to-hidden");
    link(root_ + "/outside/missing.txt", "/dangling-outside");
    link(home_ + "/dangling-outside", "/chain-outside");
    link(home_ + "/loop-b", "/loop-a");
    link(home_ + "/loop-a", "/loop-b");
    // What counts is where a chain ends. `chain-outside` points to a link inside the home
    // directory, but that one leads to a missing file outside, so both are refused.
    const std::pair<std::string, bool> cases[] = {
        {home_ + "/to-outside", false},
        {home_ + "/dir-outside/new.txt", false},       // a new file under a linked directory
        {home_ + "/dir-outside/sub/new.txt", false},
        {home_ + "/to-notes", true},
        {home_ + "/relative-to-notes", true},
        {home_ + "/relative-outside", false},
        {home_ + "/to-hidden", false},
        {home_ + "/dangling-outside", false},           // writing would create outside
        {home_ + "/chain-outside", false},
        {home_ + "/loop-a", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(allowed(path), expected) << path;
}

TEST_F(ScopeFixture, AnEntryWrittenThroughALinkCoversTheRealLocation) {
    stdfs::create_symlink(root_ + "/outside", root_ + "/shortcut");
    PatternSet set;
    ASSERT_TRUE(set.add(PatternSet::List::allow, root_ + "/shortcut/**"));
    auto resolved = resolve_real_path(root_ + "/shortcut/secret.txt");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, root_ + "/outside/secret.txt");
    EXPECT_TRUE(set.check(*resolved).allowed);
}

TEST_F(ScopeFixture, ALinkNamedTwoStarsLeavesTheScopeWhereItWas) {
    // An archive unpacked in the home folder can carry such a link; the
    // wildcard must stay a wildcard, not become the link's target (which
    // names no file: it is a pattern once the link is followed).
    const std::string climb_to_root = "../../../../../../../../../../../../../../../";
    const std::string targets[] = {"/**", root_ + "/**", climb_to_root + "**", "/"};
    for (const std::string& target : targets) {
        // Deletes the link of the previous round, not its target. In the first round there is
        // nothing to delete, which is not an error.
        stdfs::remove(home_ + "/**");
        link(target, "/**");
        // A new set for each target, because the link is looked at when the entry is added and an
        // earlier entry would still be in force.
        PatternSet set;
        ASSERT_TRUE(set.add(PatternSet::List::allow, home_ + "/**"));
        auto check = [&](const std::string& path) {
            auto resolved = resolve_real_path(path);
            return resolved && set.check(*resolved).allowed;
        };
        EXPECT_TRUE(check(home_ + "/notes.txt")) << target;
        EXPECT_FALSE(check(root_ + "/outside/secret.txt")) << target;
        EXPECT_FALSE(check(root_ + "/home/alice2/secret.txt")) << target;
    }
}

TEST_F(ScopeFixture, TheCanonicalFormOfAnEntryIsTakenLiterally) {
    // The real folders' names hold wildcard characters: "[1]" would match
    // "1", and an unclosed "[" would make the entry malformed.
    for (const char* dir : {"/real[1]", "/real1", "/real[x"}) {
        stdfs::create_directories(root_ + dir);
        std::ofstream(root_ + dir + "/file.txt") << "x";
    }
    stdfs::create_symlink(root_ + "/real[1]", root_ + "/via-set");
    stdfs::create_symlink(root_ + "/real[x", root_ + "/via-unclosed");
    PatternSet set;
    // Only the part before the wildcard is resolved and taken literally, while `**` keeps its
    // meaning. The entry thus covers `/real[1]/file.txt` through both names but not
    // `/real1/file.txt`.
    ASSERT_TRUE(set.add(PatternSet::List::allow, root_ + "/via-set/**"));
    auto added = set.add(PatternSet::List::allow, root_ + "/via-unclosed/**");
    ASSERT_TRUE(added) << added.error();
    const std::pair<std::string, bool> cases[] = {
        {root_ + "/via-set/file.txt", true},
        {root_ + "/real[1]/file.txt", true},
        {root_ + "/real1/file.txt", false},
        {root_ + "/via-unclosed/file.txt", true},
    };
    for (const auto& [path, expected] : cases) {
        auto resolved = resolve_real_path(path);
        ASSERT_TRUE(resolved) << path;
        EXPECT_EQ(set.check(*resolved).allowed, expected) << path;
    }
}

TEST_F(ScopeFixture, DenyWinsOverAllowOfEitherSet) {
    // One allow from either side is enough, and one deny from either side settles it. The checks
    // below run through each combination.
    PatternSet scope;
    ASSERT_TRUE(scope.add(PatternSet::List::allow, home_ + "/**"));
    ASSERT_TRUE(scope.add(PatternSet::List::deny, home_ + "/docs/**"));
    RuntimeScope runtime(glob::LetterCase::sensitive);
    // An exact grant reaches the hidden file that the `**` of the other set leaves out.
    runtime.allow_file(home_ + "/.ssh/id");
    // `false` limits the grant to the folder and its direct entries, so `x/deeper` is not covered.
    runtime.allow_directory(root_ + "/outside", false);
    auto passes_both = [&](const std::string& path) {
        auto resolved = resolve_real_path(path);
        return resolved && passes(scope.check(*resolved), runtime.check(*resolved));
    };
    EXPECT_TRUE(passes_both(home_ + "/notes.txt"));
    EXPECT_FALSE(passes_both(home_ + "/docs/a.txt"));
    EXPECT_TRUE(passes_both(home_ + "/.ssh/id"));           // picked in a dialog
    EXPECT_TRUE(passes_both(root_ + "/outside"));           // the picked folder
    EXPECT_TRUE(passes_both(root_ + "/outside/secret.txt"));
    EXPECT_FALSE(passes_both(root_ + "/outside/x/deeper"));  // not recursive
    runtime.allow_directory(home_ + "/docs", true);
    EXPECT_FALSE(passes_both(home_ + "/docs/a.txt"));        // still denied by the call's scope
    runtime.deny_path(home_ + "/notes.txt");
    EXPECT_FALSE(passes_both(home_ + "/notes.txt"));
}

TEST_F(ScopeFixture, RuntimeGrantsTakeWildcardCharactersLiterally) {
    RuntimeScope runtime(glob::LetterCase::sensitive);
    // The grant names a file called `*`, so `secret.txt` beside it gains nothing.
    runtime.allow_file(root_ + "/outside/*");
    EXPECT_TRUE(runtime.check(root_ + "/outside/*").allowed);
    EXPECT_FALSE(runtime.check(root_ + "/outside/secret.txt").allowed);
}

// A user picks the same file or folder day after day; the grants must not
// pile up with every pick, or each later check of a path tries them all.
TEST_F(ScopeFixture, TheSameGrantMadeAgainAddsNothing) {
    stdfs::create_symlink(root_ + "/outside", root_ + "/shortcut");
    const std::string picked_file = root_ + "/shortcut/secret.txt";  // written and canonical: two patterns
    const std::string picked_folder = home_ + "/docs";
    RuntimeScope runtime(glob::LetterCase::sensitive);
    runtime.allow_file(picked_file);
    runtime.allow_directory(picked_folder, false);
    // The size after one round is the reference, so the test does not depend on how many patterns
    // a single grant makes.
    const size_t once = runtime.size();
    for (int i = 0; i < 1000; ++i) {
        runtime.allow_file(picked_file);
        runtime.allow_directory(picked_folder, false);
    }
    EXPECT_EQ(runtime.size(), once);
    // Another grant of the same folder still counts: its whole tree now.
    runtime.allow_directory(picked_folder, true);
    // Only the pattern for the whole tree is new; what the earlier grant already covered is not
    // added again.
    EXPECT_EQ(runtime.size(), once + 1);
    EXPECT_TRUE(runtime.check(root_ + "/outside/secret.txt").allowed);
    EXPECT_TRUE(runtime.check(picked_folder + "/new/deeper.txt").allowed);
}

TEST(Scope, MalformedEntriesFailWithTheGlobError) {
    PatternSet set;
    // The pattern is compiled when it is added, so a mistake shows up there and not at a later
    // check.
    auto added = set.add(PatternSet::List::allow, "/home/[a");
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error(), "unclosed character class; missing ']'");
}

TEST(Scope, NormalizesByComponents) {
    // Works on the text alone: repeated slashes, `.` components and a trailing slash go, but `..`
    // stays, because what it leads to depends on links. `./` becomes `.` and not an empty path.
    const std::pair<const char*, const char*> cases[] = {
        {"/a//b/./c/", "/a/b/c"}, {"/", "/"}, {"a/./b", "a/b"}, {"./", "."}, {"/a/../b", "/a/../b"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize(in), out) << in;
}

TEST(Scope, RelativePathsStartAtTheWorkingDirectory) {
    auto resolved = resolve_real_path("some/new.txt");
    ASSERT_TRUE(resolved);
    // Neither component exists, so only the working directory can be made canonical and the rest
    // is appended. The expectation does the same in case the tests run below a linked directory.
    EXPECT_EQ(*resolved, stdfs::canonical(stdfs::current_path()).string() + "/some/new.txt");
}

TEST(Scope, ServicesShareOneRuntimeScopeThroughTheirHost) {
    kavro::testing::TestHost host, other;
    // The first request creates the scope and later ones return the same object, so a grant made
    // through one service is seen by the others of that host. The second host has its own.
    RuntimeScope& first = host.shared<RuntimeScope>();
    first.allow_file("/picked/file.txt");
    EXPECT_EQ(&host.shared<RuntimeScope>(), &first);
    EXPECT_TRUE(host.shared<RuntimeScope>().check("/picked/file.txt").allowed);
    EXPECT_FALSE(other.shared<RuntimeScope>().check("/picked/file.txt").allowed);
}

}  // namespace
}  // namespace kavro::services::fs
