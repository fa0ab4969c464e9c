// A bridge over the fake platform with one window ("main"), a tiny access
// set and a recording test service, for the transport and dispatch tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/authorization.h"
#include "bridge/bridge.h"
#include "bridge/service.h"
#include "tests/fakes/fake_platform.h"

namespace kavro::testing {

// The bridge is built with this key, and requests in the tests have to carry the same text.
inline constexpr const char* kTestKey = "testInvokeKey0123456";
inline constexpr const char* kLocalOrigin = "bridge://localhost";
inline constexpr const char* kRemoteOrigin = "https://app.kavro.test";

// "plugin:probe|<command>": echo answers the body, bytes answers raw bytes,
// fail rejects, throw throws; anything else is unknown.
class ProbeService : public bridge::Service {
public:
    std::string_view name() const override { return "probe"; }
    // True means that the command was taken, even when the answer is a rejection. Calls and grants
    // are recorded before the command is looked at, so a test can tell that an unknown or throwing
    // command got this far.
    bool handle(bridge::Call& call) override {
        calls.push_back(call.command);
        last_grants = call.grants;
        if (call.command == "echo") {
            // The JSON is copied into the answer, whereas the bytes are moved out and leave the
            // call's body empty-handed.
            if (auto* json = std::get_if<Json>(&call.body))
                call.answer.resolve(*json);
            else
                call.answer.resolve_bytes(std::move(std::get<bridge::Bytes>(call.body).data));
            return true;
        }
        if (call.command == "bytes") {
            // The length is given because the first byte is zero, which would end a plain C string
            // at once.
            call.answer.resolve_bytes(std::string("\x00\x01\xff", 3));
            return true;
        }
        if (call.command == "fail") {
            call.answer.reject("probe failed");
            return true;
        }
        // Leaves without answering, so the answer is up to whoever catches the exception.
        if (call.command == "throw") throw std::runtime_error("probe threw");
        return false;
    }
    std::vector<std::string> calls;
    std::optional<std::vector<config::GrantEntry>> last_grants;
};

struct BridgeFixture : ::testing::Test {
    // "unknown" is granted too: the call has to get past access control for the service's own
    // refusal to be seen.
    static config::AccessControlSet make_set() {
        config::AccessControlSet set;
        for (const char* command : {"echo", "bytes", "fail", "throw", "unknown"})
            set.allowed[std::string("plugin:probe|") + command] = {
                config::GrantEntry{{true, {}}, {"main"}, {}, std::nullopt}};
        // Granted for the same reason: the call passes the access check and then finds no service,
        // as the routes below know only "probe".
        set.allowed["plugin:missing|echo"] = {config::GrantEntry{{true, {}}, {"main"}, {}, std::nullopt}};
        return set;
    }

    BridgeFixture() {
        platform.create_window({.label = "main", .url = "bridge://localhost/"});
        // Drops the record of creating "main", so tests start from an empty log.
        platform.calls.clear();
    }

    // Application commands known to the test dispatcher.
    bool app_command(bridge::Call& call) {
        // Recorded before the check, so keys that are turned down appear as well.
        app_calls.push_back(call.key);
        if (call.key != "greet") return false;
        call.answer.resolve("hello");
        return true;
    }

    // Members are built in this order and destroyed in reverse: the authorizer needs the set, the
    // bridge needs the platform and the authorizer, and its routes reach into this fixture. The
    // bridge therefore comes after all of them.
    FakePlatform platform;
    config::AccessControlSet set = make_set();
    bridge::Authorizer authorizer{set};
    ProbeService probe;
    std::vector<std::string> app_calls;
    bridge::Bridge bridge{platform, kTestKey, authorizer,
                          bridge::Bridge::Routes{
                              [this](std::string_view name) -> bridge::Service* {
                                  return name == "probe" ? &probe : nullptr;
                              },
                              [this](bridge::Call& call) { return app_command(call); }}};

    // Gives the script texts in order of evaluation, leaving out webview and document.
    std::vector<std::string> scripts() const {
        std::vector<std::string> out;
        for (const auto& evaluation : platform.evaluations()) out.push_back(evaluation.script);
        return out;
    }
};

}  // namespace kavro::testing
