/*
 * Keeps the owning thread's id in an atomic, so that any thread can compare itself with it without
 * a lock.
 */
#include "platform/gtk/event_loop_thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace kavro::platform::gtk {

namespace {

// The default id belongs to no running thread and stands for "not claimed yet".
std::atomic<std::thread::id> event_loop_thread{};

}  // namespace

void claim_event_loop_thread() { event_loop_thread = std::this_thread::get_id(); }

bool on_event_loop_thread() {
    const std::thread::id owner = event_loop_thread.load();
    return owner == std::thread::id{} || owner == std::this_thread::get_id();
}

void check_event_loop_thread(const char* member) {
    if (on_event_loop_thread()) return;
    std::fprintf(stderr, "kavro: %s runs on the event-loop thread only, and was called from another thread\n",
                 member);
    std::abort();
}

}  // namespace kavro::platform::gtk
