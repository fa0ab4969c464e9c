// The host: the event loop, work posted to it or to the worker threads, the
// exit, facts about the system, and programs started on the user's behalf.
//
// Threads: `run`, `request_exit` and `request_quit` run on the event-loop thread (the thread
// that created the platform); `post_to_main`, `post_to_worker`, `os_name`
// and `start_detached` may be called from any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/host_callbacks.h"
#include "support/result.h"

namespace kavro::platform {

class Host {
public:
    virtual ~Host() = default;

    // Event loop. `run` calls `on_ready` once the loop runs, then returns the
    // exit status once the loop has ended (last window closed: 0, or the
    // status given to `request_exit`).
    virtual int run(PlatformHost& host, std::function<void()> on_ready) = 0;
    virtual void request_exit(int status) = 0;
    // The user's Quit (the application menu, the tray): every window's page
    // is asked first, one window after the other, as closing the window
    // would ask it (PlatformHost::confirm_leaving_page); when the user keeps
    // one, nothing ends. Otherwise as request_exit(0). Event-loop thread.
    virtual void request_quit() = 0;
    virtual void post_to_main(std::function<void()> task) = 0;    // any thread
    virtual void post_to_worker(std::function<void()> task) = 0;  // any thread

    // Facts about the system the platform runs on.
    virtual std::string os_name() const = 0;  // "linux", "macos", ...

    // Starts the program `argv[0]`, found through the search path, with the
    // rest as its arguments: no shell, each element one argument, detached
    // (never waited for). Fails with the system's error text. Any thread.
    virtual Result<> start_detached(const std::vector<std::string>& argv) = 0;
};

}  // namespace kavro::platform
