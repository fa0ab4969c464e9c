/*
 * Calls the app service's commands by name and compares the JSON answer or the failure text. The
 * service is initialised with a test host before its first command, and the path of the executable
 * is passed in, so the answers don't depend on where the test binary lies.
 */
#include "services/builtin/app/app_service.h"

#include <gtest/gtest.h>

#include "tests/unit/services/service_fixture.h"

namespace kavro::services {
namespace {

using testing::call;

TEST(AppService, AnswersWhatTheApplicationIs) {
    testing::TestHost host;
    AppService service(BundleSources{.executable = "/home/dev/build/kavro-desktop"});
    ASSERT_TRUE(service.init(host));
    // The answers are held as JSON so that strings, booleans and null fit one table. The bundle
    // type is null because the executable given above lies in a build tree.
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

TEST(AppService, IsADebianBundleOnlyWhereThePackageInstallsTheExecutable) {
    // The whole path has to match: the right name in another directory fails, and so does a longer
    // name in the right directory.
    const std::pair<std::string, Json> cases[] = {
        {"/usr/bin/kavro-desktop", "deb"},
        {"/usr/local/bin/kavro-desktop", nullptr},  // installed from the build tree
        {"/home/dev/build/kavro-desktop", nullptr},
        {"/usr/bin/kavro-desktop-e2e-local", nullptr},
        {"", nullptr},  // the executable cannot be named
    };
    for (const auto& [executable, expected] : cases)
        EXPECT_EQ(bundle_type(BundleSources{.executable = executable}), expected) << executable;
}

TEST(AppService, HasNoEventsOnLinuxToListenTo) {
    testing::TestHost host;
    AppService service(BundleSources{});
    ASSERT_TRUE(service.init(host));
    EXPECT_EQ(call(service, "register_listener", {{"event", "back-button"}, {"handler", "__CHANNEL__:7"}}).failure(),
              "unknown app event `back-button`: the app service raises no events on Linux");
    // The event is unknown here too, yet the handler is what gets reported, so arguments are
    // parsed before the event is looked at.
    EXPECT_EQ(call(service, "register_listener", {{"event", "x"}, {"handler", 7}}).failure(),
              "invalid args `handler` for command `register_listener`: invalid channel value `7`, expected a string in "
              "the `__CHANNEL__:ID` format");
    // Removing a listener that was never registered succeeds with null, but the channel id is
    // still required.
    EXPECT_EQ(call(service, "remove_listener", {{"event", "back-button"}, {"channelId", 7}}).value(), nullptr);
    EXPECT_EQ(call(service, "remove_listener", {{"event", "back-button"}}).failure(),
              "invalid args `channelId` for command `remove_listener`: command remove_listener missing required key "
              "channelId");
}

}  // namespace
}  // namespace kavro::services
