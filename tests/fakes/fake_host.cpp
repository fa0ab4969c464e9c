#include "tests/fakes/fake_host.h"

#include <stdexcept>
#include <utility>

namespace kavro::testing {

int FakeHost::run(platform::PlatformHost&, std::function<void()> on_ready) {
    log_.calls.push_back("run");
    // An exit requested from on_ready sets the status returned below.
    if (on_ready) on_ready();
    return exit_status.value_or(0);
}

void FakeHost::request_exit(int status) {
    log_.calls.push_back("request_exit " + std::to_string(status));
    exit_status = status;
}

void FakeHost::request_quit() {
    log_.calls.push_back("request_quit");
    exit_status = 0;
}

void FakeHost::post_to_main(std::function<void()> task) {
    if (run_posted_at_once) {
        task();
        return;
    }
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(task));
}

void FakeHost::post_to_worker(std::function<void()> task) { post_to_main(std::move(task)); }

void FakeHost::run_pending() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) return;
            task = std::move(pending_.front());
            pending_.pop_front();
        }
        // Runs with the lock released, so the task may post more work; that work is run by this
        // same loop.
        task();
    }
}

Result<> FakeHost::start_detached(const std::vector<std::string>& argv) {
    std::lock_guard lock(mutex_);
    // The exchange empties the text, so one start fails and the next goes on. Neither failure
    // records the program.
    if (!fail_next_start.empty()) return fail(std::exchange(fail_next_start, {}));
    if (!throw_next_start.empty()) throw std::runtime_error(std::exchange(throw_next_start, {}));
    started_.push_back(argv);
    return {};
}

std::vector<std::vector<std::string>> FakeHost::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

}  // namespace kavro::testing
