// The host role of the fake platform: runs posted work at once (or when the
// test says so) and records exit requests and started programs.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "tests/fakes/call_log.h"

namespace kavro::testing {

class FakeHost : public virtual platform::Host {
public:
    explicit FakeHost(CallLog& log) : log_(log) {}

    int run(platform::PlatformHost& host, std::function<void()> on_ready) override;
    void request_exit(int status) override;
    void request_quit() override;  // recorded as "request_quit"; ends as request_exit(0) would
    void post_to_main(std::function<void()> task) override;
    void post_to_worker(std::function<void()> task) override;
    std::string os_name() const override { return "linux"; }
    Result<> start_detached(const std::vector<std::string>& argv) override;

    // When false, posted tasks wait in `pending` until `run_pending()`.
    bool run_posted_at_once = true;
    void run_pending();
    std::optional<int> exit_status;
    // Programs started, and the failure the next start gives; or what the
    // next start throws (std::runtime_error), as a failing system call
    // deep down would.
    std::vector<std::vector<std::string>> started() const;
    std::string fail_next_start;
    std::string throw_next_start;

private:
    CallLog& log_;
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
    std::vector<std::vector<std::string>> started_;
};

}  // namespace kavro::testing
