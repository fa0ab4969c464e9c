#include "platform/gtk/worker_pool.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace kavro::platform::gtk {

namespace {

// A task that throws would end the process from a worker thread. Tasks that
// answer calls catch their own failures (bridge::run_on_worker); this is the
// last line, for anything else.
void run_guarded(std::function<void()>& task) {
    try {
        task();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "worker task failed: %s\n", failure.what());
    } catch (...) {
        std::fputs("worker task failed with a non-standard exception\n", stderr);
    }
}

}  // namespace

struct WorkerPool::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;  // a thread has become idle
    std::deque<std::function<void()>> queue;
    std::size_t max_threads = 1;
    std::size_t threads = 0;
    std::size_t idle = 0;
    bool stopping = false;

    static void work(std::shared_ptr<State> state) {
        std::unique_lock lock(state->mutex);
        for (;;) {
            ++state->idle;
            state->finished.notify_all();  // wait_idle looks again
            state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
            --state->idle;
            if (state->stopping) return;
            auto task = std::move(state->queue.front());
            state->queue.pop_front();
            lock.unlock();
            run_guarded(task);
            task = nullptr;  // destroy captures outside the lock
            lock.lock();
        }
    }
};

WorkerPool::WorkerPool(std::size_t thread_count) : state_(std::make_shared<State>()) {
    state_->max_threads = thread_count == 0 ? 1 : thread_count;
}

WorkerPool::~WorkerPool() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        dropped.swap(state_->queue);
    }
    state_->wake.notify_all();
    // `dropped` is destroyed here, outside the lock.
}

bool WorkerPool::wait_idle(std::chrono::milliseconds bound) {
    std::unique_lock lock(state_->mutex);
    // Idle: nothing queued, and every thread started is waiting for work.
    return state_->finished.wait_for(lock, bound,
                                     [&] { return state_->queue.empty() && state_->idle == state_->threads; });
}

void WorkerPool::post(std::function<void()> task) {
    bool spawn = false;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->queue.push_back(std::move(task));
        if (state_->idle < state_->queue.size() && state_->threads < state_->max_threads) {
            ++state_->threads;
            spawn = true;
        }
    }
    if (spawn)
        std::thread(State::work, state_).detach();
    else
        state_->wake.notify_one();
}

}  // namespace kavro::platform::gtk
