#include "services/builtin/app/app_service.h"

#include <gtest/gtest.h>

#include "tests/unit/services/service_fixture.h"

namespace kavro::services {
namespace {

using testing::call;

BundleSources installed_as(std::string executable, std::optional<std::string> list) {
    return {.package = "kavro-desktop", .executable = std::move(executable),
            .read_file = [list](const std::string& path) {
                return path == "/var/lib/dpkg/info/kavro-desktop.list" ? list : std::nullopt;
            }};
}

TEST(AppService, AnswersWhatTheApplicationIs) {
    testing::TestHost host;
    AppService service(installed_as("/home/dev/build/kavro-desktop", std::nullopt));
    ASSERT_TRUE(service.init(host));
    const std::pair<const char*, Json> queries[] = {
        {"name", "Kavro Racing Analytics"},
        {"version", "1.0.3"},
        {"identifier", host.context().identifier},
        {"platform_version", "1.0.3"},
        {"supports_multiple_windows", true},
        {"bundle_type", nullptr},
    };
    for (const auto& [command, answer] : queries) EXPECT_EQ(call(service, command, Json::object()).value(), answer) << command;
}

TEST(AppService, IsADebianBundleOnlyWhenThePackageListsTheRunningExecutable) {
    const std::string list = "/.\n/usr\n/usr/bin\n/usr/bin/kavro-desktop\n/usr/share/doc/kavro-desktop/copyright\n";
    const std::tuple<std::string, std::optional<std::string>, Json> cases[] = {
        {"/usr/bin/kavro-desktop", list, "deb"},
        {"/usr/bin/kavro-desktop", list.substr(0, list.size() - 1), "deb"},
        {"/usr/bin/kavro", list, nullptr},                  // a prefix of a listed path
        {"/opt/build/kavro-desktop", list, nullptr},        // a build beside an installed package
        {"/usr/bin/kavro-desktop", std::nullopt, nullptr},  // no such package installed
        {"", list, nullptr},                                // the executable cannot be named
    };
    for (const auto& [executable, listed, expected] : cases)
        EXPECT_EQ(bundle_type(installed_as(executable, listed)), expected) << executable;
}

TEST(AppService, HasNoEventsOnLinuxToListenTo) {
    testing::TestHost host;
    AppService service(installed_as("", std::nullopt));
    ASSERT_TRUE(service.init(host));
    EXPECT_EQ(call(service, "register_listener", {{"event", "back-button"}, {"handler", "__CHANNEL__:7"}}).failure(),
              "unknown app event `back-button`: the app service raises no events on Linux");
    EXPECT_EQ(call(service, "register_listener", {{"event", "x"}, {"handler", 7}}).failure(),
              "invalid args `handler` for command `register_listener`: invalid channel value `7`, expected a string in "
              "the `__CHANNEL__:ID` format");
    EXPECT_EQ(call(service, "remove_listener", {{"event", "back-button"}, {"channelId", 7}}).value(), nullptr);
    EXPECT_EQ(call(service, "remove_listener", {{"event", "back-button"}}).failure(),
              "invalid args `channelId` for command `remove_listener`: command remove_listener missing required key "
              "channelId");
}

}  // namespace
}  // namespace kavro::services
