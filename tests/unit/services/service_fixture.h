// A service host over the fake platform with the test configuration, and
// calls whose answers the test reads back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "bridge/call.h"
#include "bridge/service.h"
#include "bridge/service_host.h"
#include "config/app_config.h"
#include "tests/fakes/fake_platform.h"
#include "tests/unit/test_settings.h"

namespace kavro::testing {

class TestHost : public bridge::ServiceHost {
public:
    explicit TestHost(const config::BuildSettings& settings = test_settings()) {
        auto built = config::build_context(settings);
        EXPECT_TRUE(built) << built.error();
        context_ = *built;
    }
    platform::Platform& platform() override { return fake; }
    const config::AppContext& context() const override { return *context_; }

    FakePlatform fake;

private:
    std::shared_ptr<const config::AppContext> context_;
};

// The one answer of a call, once it is given.
class Outcome {
public:
    bool answered() const { return answer_->has_value(); }
    // The answered JSON value; a failure fails the test.
    Json value() const {
        EXPECT_TRUE(answered());
        if (!answered()) return nullptr;
        EXPECT_EQ((*answer_)->kind, bridge::Answer::Kind::json) << (*answer_)->data;
        return Json::parse((*answer_)->data);
    }
    // The failure text; a success fails the test.
    std::string failure() const {
        EXPECT_TRUE(answered());
        if (!answered()) return "";
        EXPECT_EQ((*answer_)->kind, bridge::Answer::Kind::failure) << (*answer_)->data;
        return Json::parse((*answer_)->data).get<std::string>();
    }

private:
    friend Outcome call(bridge::Service&, const std::string&, Json, const std::string&, const std::string&);
    std::shared_ptr<std::optional<bridge::Answer>> answer_ = std::make_shared<std::optional<bridge::Answer>>();
};

// Calls `command` of the service with `args` from the window `window`, as a
// page on `origin`.
inline Outcome call(bridge::Service& service, const std::string& command, Json args,
                    const std::string& window = "main", const std::string& origin = "bridge://localhost") {
    Outcome outcome;
    bridge::Call call;
    call.key = "plugin:" + std::string(service.name()) + "|" + command;
    call.command = command;
    call.window_label = window;
    call.webview_label = window;
    call.origin = origin;
    call.body = std::move(args);
    call.answer = bridge::AnswerHandle([answer = outcome.answer_](bridge::Answer given) { *answer = std::move(given); });
    EXPECT_TRUE(service.handle(call)) << command << " is unknown";
    return outcome;
}

}  // namespace kavro::testing
