// The session ending (logout, shutdown, a terminal's Ctrl-C) ends the shell
// the way Quit does, so that its exit work still runs.
#pragma once

#include <functional>
#include <vector>

namespace kavro::platform::gtk {

// While it lives, SIGTERM, SIGINT and SIGHUP call `quit` on the event-loop
// thread (on its next turn) instead of ending the process.
class ExitSignals {
public:
    explicit ExitSignals(std::function<void()> quit);
    ~ExitSignals();
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

private:
    std::function<void()> quit_;
    std::vector<unsigned> sources_;
};

}  // namespace kavro::platform::gtk
