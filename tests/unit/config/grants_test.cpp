// Command keys.
#include "config/grants.h"

#include <gtest/gtest.h>

#include <vector>

namespace kavro::config {
namespace {

// A key is a service command only with the exact lower-case prefix `plugin:`. Otherwise the whole
// text is the command and the service is empty.
TEST(CommandKey, SplitsServiceAndCommandNames) {
    struct Case {
        std::string key;
        CommandKey expected;
    };
    // Splitting never fails: a missing part comes back empty, and text after a second bar is
    // dropped, so `plugin:fs|read|extra` gives `read`.
    const std::vector<Case> cases = {
        {"open_window", {false, "", "open_window"}},
        {"plugin:fs|read_file", {true, "fs", "read_file"}},
        {"plugin:fs|read|extra", {true, "fs", "read"}},
        {"plugin:fs", {true, "fs", ""}},
        {"plugin:|x", {true, "", "x"}},
        {"Plugin:fs|read_file", {false, "", "Plugin:fs|read_file"}},
    };
    for (const Case& c : cases) {
        // Names the key in any failure below, since the three checks do not print it themselves.
        SCOPED_TRACE(c.key);
        CommandKey key = split_command_key(c.key);
        EXPECT_EQ(key.is_service, c.expected.is_service);
        EXPECT_EQ(key.service, c.expected.service);
        EXPECT_EQ(key.command, c.expected.command);
    }
}

}  // namespace
}  // namespace kavro::config
