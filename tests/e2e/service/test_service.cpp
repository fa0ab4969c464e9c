// The "test" service of the end-to-end and benchmark shells: commands that
// exercise the bridge itself (echoes, large answers, channels, failures,
// answers from worker threads). Never linked into the product.
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/args.h"
#include "bridge/channel.h"
#include "bridge/command_table.h"
#include "bridge/service.h"
#include "bridge/service_host.h"

namespace kavro::services {
namespace {

std::string pattern_bytes(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

class TestService final : public bridge::Service {
public:
    std::string_view name() const override { return "test"; }

    Result<> init(bridge::ServiceHost& host) override {
        platform_ = &host.platform();
        return {};
    }

    bool handle(bridge::Call& call) override {
        using bridge::RunsOn;
        static constexpr bridge::Command<TestService> kCommands[] = {
            {"echo", RunsOn::event_loop, &TestService::echo},
            {"blob", RunsOn::event_loop, &TestService::blob},
            {"stream", RunsOn::event_loop, &TestService::stream},
            {"fail", RunsOn::event_loop, &TestService::fail_with},
            {"later", RunsOn::worker, &TestService::later},
            {"throw", RunsOn::worker, &TestService::throw_later},
        };
        return bridge::dispatch_command(*platform_, kCommands, *this, call);
    }

private:
    // The payload back as it came: JSON as JSON, raw bytes as raw bytes.
    void echo(bridge::Call& call) {
        if (const auto* bytes = std::get_if<bridge::Bytes>(&call.body))
            call.answer.resolve_bytes(bytes->data);
        else
            call.answer.resolve(std::get<Json>(call.body));
    }

    // `n` raw bytes (i % 251).
    void blob(bridge::Call& call) {
        auto n = bridge::args::u32(call, "n");
        if (!n) return call.answer.reject(n.error());
        call.answer.resolve_bytes(pattern_bytes(*n));
    }

    // `count` messages of `size` bytes on the channel `onMessage` (raw when
    // `raw` is true, else JSON strings of that length), then the end marker;
    // answers the count. With `sizes` (a list of byte counts), message i has
    // the size sizes[i % n] instead, so that one channel mixes messages sent
    // inline with parked ones.
    void stream(bridge::Call& call) {
        auto channel = bridge::args::channel(call, "onMessage", *platform_);
        if (!channel) return call.answer.reject(channel.error());
        using namespace bridge::args;
        auto read = bridge::args::read(call, U32{"count"}, U32{"size"}, OptionalBoolean{"raw"}, OptionalAny{"sizes"});
        if (!read) return call.answer.reject(read.error());
        const auto& [count, fixed_size, raw, size_list] = *read;
        std::vector<uint32_t> sizes;
        if (size_list) {
            if (!size_list->is_array() || size_list->empty())
                return call.answer.reject(invalid_args("sizes", call.command, "expected a list of sizes"));
            for (const Json& item : *size_list) {
                auto size = decode_u32(item);
                if (!size) return call.answer.reject(invalid_args("sizes", call.command, size.error()));
                sizes.push_back(*size);
            }
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t size = sizes.empty() ? fixed_size : sizes[i % sizes.size()];
            if (raw.value_or(false)) {
                std::string bytes = pattern_bytes(size);
                if (!bytes.empty()) bytes[0] = static_cast<char>(i);
                channel->send_bytes(std::move(bytes));
            } else {
                // A JSON string whose serialised form is exactly `size` bytes.
                const size_t inner = size >= 2 ? size - 2 : 0;
                std::string text = std::to_string(i) + ":";
                text.resize(std::max(inner, text.size()), 'x');
                channel->send(Json(text));
            }
        }
        channel->end();
        call.answer.resolve(count);
    }

    void fail_with(bridge::Call& call) {
        auto text = bridge::args::text(call, "text");
        if (!text) return call.answer.reject(text.error());
        call.answer.reject(*text);
    }

    // Answers `value` from a worker thread after `ms` milliseconds.
    void later(bridge::Call& call) {
        auto read = bridge::args::read(call, bridge::args::U32{"ms"}, bridge::args::Any{"value"});
        if (!read) return call.answer.reject(read.error());
        const auto& [ms, value] = *read;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        call.answer.resolve(value);
    }

    // Throws `text` on a worker thread, as a failing service would.
    void throw_later(bridge::Call& call) {
        auto text = bridge::args::text(call, "text");
        if (!text) return call.answer.reject(text.error());
        throw std::runtime_error(*text);
    }

    platform::Platform* platform_ = nullptr;
};

}  // namespace

std::vector<std::unique_ptr<bridge::Service>> e2e_test_services() {
    std::vector<std::unique_ptr<bridge::Service>> list;
    list.push_back(std::make_unique<TestService>());
    return list;
}

}  // namespace kavro::services
