// A bridge over the fake platform for the transport targets: one window,
// "main", and a probe service whose commands answer in each way a command
// can (JSON, raw bytes, failure, an exception), granted to local pages and
// to remote ones of a URL pattern.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include "bridge/authorization.h"
#include "bridge/bridge.h"
#include "bridge/service.h"
#include "tests/fakes/fake_platform.h"

namespace kavro::fuzz {

inline constexpr const char* kInvokeKey = "fuzzInvokeKey0123456";

// "plugin:probe|echo" answers the body, "bytes" raw bytes, "fail" a
// failure, "throw" throws; any other command is unknown.
class ProbeService : public bridge::Service {
public:
    std::string_view name() const override { return "probe"; }
    bool handle(bridge::Call& call) override {
        if (call.command == "echo") {
            if (auto* json = std::get_if<Json>(&call.body))
                call.answer.resolve(*json);
            else
                call.answer.resolve_bytes(std::move(std::get<bridge::Bytes>(call.body).data));
            return true;
        }
        if (call.command == "bytes") {
            call.answer.resolve_bytes(std::string("\x00\x01\xff", 3));
            return true;
        }
        if (call.command == "fail") {
            call.answer.reject("probe failed");
            return true;
        }
        if (call.command == "throw") throw std::runtime_error("probe threw");
        return false;
    }
};

struct BridgeUnderTest {
    static config::AccessControlSet access() {
        config::AccessControlSet set;
        const std::vector<config::GrantEntry> entries = {
            {{true, {}}, {"main"}, {}, std::nullopt},
            {{false, "https://*.kavro.test/*"}, {"ma?n"}, {}, std::nullopt},
        };
        for (const char* command : {"echo", "bytes", "fail", "throw", "unknown"})
            set.allowed[std::string("plugin:probe|") + command] = entries;
        set.allowed["plugin:missing|echo"] = entries;
        set.allowed["greet"] = entries;
        return set;
    }

    BridgeUnderTest() {
        platform.create_window({.label = "main", .url = "bridge://localhost/"});
    }

    testing::FakePlatform platform;
    config::AccessControlSet set = access();
    bridge::Authorizer authorizer{set};
    ProbeService probe;
    bridge::Bridge bridge{platform, kInvokeKey, authorizer,
                          bridge::Bridge::Routes{
                              [this](std::string_view name) -> bridge::Service* {
                                  return name == "probe" ? &probe : nullptr;
                              },
                              [](bridge::Call& call) {
                                  if (call.key != "greet") return false;
                                  call.answer.resolve("hello");
                                  return true;
                              }}};
};

}  // namespace kavro::fuzz
