// A service host over the fake platform for the targets that feed a
// service's commands, and calls whose one answer the target reads back.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/call.h"
#include "bridge/service.h"
#include "bridge/service_host.h"
#include "config/app_config.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fuzz/fuzz_target.h"

namespace kavro::fuzz {

inline std::shared_ptr<const config::AppContext> fuzz_context() {
    static const auto context = [] {
        auto built = config::build_context({
            .base_url = "https://app.kavro.test",
            .secondary_origin = "https://api.kavro.test",
            .app_identifier = "fuzz.kavro.desktop",
            .authors = "Kavro Fuzz <fuzz@kavro.test>",
            .supabase_hosts = "https://*.supabase.co",
            .supabase_realtime_hosts = "wss://*.supabase.co",
            .google_apis_hosts = "https://*.googleapis.com",
            .google_static_hosts = "https://*.gstatic.com",
            .google_fonts_css_host = "https://fonts.googleapis.com",
            .google_fonts_files_host = "https://fonts.gstatic.com",
            .maptiler_host = "https://api.maptiler.com",
        });
        KAVRO_FUZZ_CHECK(built.has_value(), "the fuzz settings build a context");
        return *built;
    }();
    return context;
}

class FuzzHost : public bridge::ServiceHost {
public:
    platform::Platform& platform() override { return fake; }
    const config::AppContext& context() const override { return *context_; }

    testing::FakePlatform fake;

private:
    std::shared_ptr<const config::AppContext> context_ = fuzz_context();
};

// The answers a call got: exactly one is what every call must get.
struct Answers {
    std::vector<bridge::Answer> given;

    const bridge::Answer& one(std::string_view what) const {
        KAVRO_FUZZ_CHECK(given.size() == 1, std::string(what) + " gets one answer, not " + std::to_string(given.size()));
        return given.front();
    }
    // The failure text, or none for a success.
    std::optional<std::string> failure(std::string_view what) const {
        const bridge::Answer& answer = one(what);
        if (answer.kind != bridge::Answer::Kind::failure) return std::nullopt;
        const Json text = Json::parse(answer.data, nullptr, false);
        KAVRO_FUZZ_CHECK(text.is_string(), "a failure is a JSON string: " + shown(answer.data));
        return text.get<std::string>();
    }
    // The JSON answered; the call must have succeeded with JSON.
    Json value(std::string_view what) const {
        const bridge::Answer& answer = one(what);
        KAVRO_FUZZ_CHECK(answer.kind == bridge::Answer::Kind::json, std::string(what) + " answers JSON: " + shown(answer.data));
        return Json::parse(answer.data);
    }
};

// A failure of an image a page named (an icon): the image loader's texts.
inline bool is_image_failure(const std::string& failure) {
    return failure.starts_with("image size out of range: ") || failure.starts_with("invalid PNG image: ") ||
           failure.starts_with("invalid JPEG image: ") || failure.starts_with("invalid WebP image: ") ||
           failure == "unsupported image format: expected PNG, JPEG or WebP data" ||
           failure.starts_with("forbidden path: ") || failure.starts_with("unsafe path: ") ||
           failure.starts_with("path too long: ") || failure == "URL is not a valid path" ||
           failure.starts_with("failed to open file at path: ") || failure.starts_with("not a regular file: ") ||
           failure.starts_with("image file is larger than ") || failure.starts_with("failed to read file at path: ") ||
           failure == "unknown path";
}

// Hands `body` to `service`'s command as a page in `window` on `origin`
// calls it; the answers land in the returned record.
inline std::shared_ptr<Answers> call_service(bridge::Service& service, const std::string& command, bridge::Body body,
                                             const std::string& window = "main",
                                             const std::string& origin = "bridge://localhost",
                                             platform::DocumentId document = 0) {
    auto answers = std::make_shared<Answers>();
    bridge::Call call;
    call.key = "plugin:" + std::string(service.name()) + "|" + command;
    call.command = command;
    call.window_label = call.webview_label = window;
    call.origin = origin;
    call.document = document;
    call.body = std::move(body);
    call.grants = std::vector<config::GrantEntry>{};
    call.answer = bridge::AnswerHandle([answers](bridge::Answer answer) { answers->given.push_back(std::move(answer)); });
    KAVRO_FUZZ_CHECK(service.handle(call), call.key + " is a command of the service");
    return answers;
}

}  // namespace kavro::fuzz
