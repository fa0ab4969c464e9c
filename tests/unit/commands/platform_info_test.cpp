/*
 * Checks how the macOS release text is obtained by running a program, how the Linux one is read
 * from a key file, and how the platform record becomes JSON. The macOS tests put a shell script
 * named sw_vers into a per-process directory at the front of PATH, so the real lookup and launch
 * run against chosen output. A script must be installed before the release is asked for, and PATH
 * is put back after each test.
 */
#include "src/commands/platform_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kavro::commands {
namespace {

namespace fs = std::filesystem;

// A directory with a stand-in `sw_vers` put first on the search path.
class StandInSwVers : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kavro-sw-vers-" + std::to_string(getpid()));
        fs::create_directories(dir);
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path.c_str(), 1);
        fs::remove_all(dir);
    }
    void install(const std::string& script) {
        const fs::path program = dir / "sw_vers";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before it is made executable and run.
        std::ofstream(program) << "#!/bin/sh\n" << script << "\n";
        chmod(program.c_str(), 0755);
    }
    std::string macos_release() {
        const auto& source = release_source_for("macos");
        return release_from_output(capture_output(source.program, source.arguments));
    }

    fs::path dir;
    std::string old_path;
};

TEST_F(StandInSwVers, ReleaseFollowsWhatTheProgramPrints) {
    struct Case {
        const char* script;
        const char* release;
    } const cases[] = {
        {"[ \"$1\" = -productVersion ] && printf '14.2.1\\n'", "14.2.1"},
        {"printf '13.6'; exit 3", "13.6"},
        {"exit 0", ""},
        {"printf '  \\t12.7 \\r\\n\\n'", "12.7"},
        {"printf '\\377\\376'", "unknown"},
    };
    // Exit status 3 still yields "13.6", and a silent program yields an empty release. "unknown"
    // comes from output that is not valid UTF-8.
    for (const auto& c : cases) {
        install(c.script);
        EXPECT_EQ(macos_release(), c.release) << c.script;
    }
}

TEST_F(StandInSwVers, AMissingProgramGivesUnknown) {
    // With the old path dropped, a real sw_vers elsewhere on the machine cannot be found either.
    setenv("PATH", dir.string().c_str(), 1);
    EXPECT_EQ(macos_release(), "unknown");
}

TEST(PlatformInfo, LinuxReadsTheReleaseFromOsRelease) {
    const fs::path file = fs::temp_directory_path() / ("kavro-os-release-" + std::to_string(getpid()));
    std::ofstream(file) << "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n";
    EXPECT_EQ(os_release_version(file.string()), "12");
    std::ofstream(file) << "NAME=x\n";
    EXPECT_EQ(os_release_version(file.string()), std::nullopt);
    fs::remove(file);
    EXPECT_EQ(release_from_output(os_release_version(file.string())), "unknown");
}

TEST(PlatformInfo, RecordIsSerialisedCompactly) {
    EXPECT_EQ(to_json({"macos", "x86_64", "14.2", "1.0.3"}),
              R"({"os":"macos","arch":"x86_64","version":"14.2","app_version":"1.0.3"})");
}

}  // namespace
}  // namespace kavro::commands
