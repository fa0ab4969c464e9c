// A small fixed pool of worker threads for the shell's asynchronous
// commands. Threads start on the first task, so an idle shell spawns none.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace kavro::platform::gtk {

class WorkerPool {
public:
    explicit WorkerPool(std::size_t thread_count);
    // Drops the tasks that have not started; running tasks finish on their
    // own (their threads are detached, so a task blocked on the event loop
    // cannot hold the process open).
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Any thread.
    void post(std::function<void()> task);

    // Waits until every task posted so far has run, or `bound` has passed;
    // true when the pool is idle. Not from a task.
    bool wait_idle(std::chrono::milliseconds bound);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace kavro::platform::gtk
