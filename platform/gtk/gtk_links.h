// Links the desktop asks the application to open
// (org.freedesktop.Application.Open). When the session bus starts the shell
// to open a link, the call waits on the bus while the shell starts and
// arrives as soon as the loop runs, before the main window exists: it waits
// here until the application is ready, and later calls go to it at once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kavro::platform::gtk {

class LinkInbox {
public:
    using Deliver = std::function<void(const std::vector<std::string>& links, const std::string& startup_id)>;

    // Delivers now once open; until then keeps the latest call only, since
    // each would replace the page the one before it opened.
    void receive(std::vector<std::string> links, std::string startup_id);
    // From now on links go to `deliver`, the one waiting first.
    void open(Deliver deliver);

private:
    struct Waiting {
        std::vector<std::string> links;
        std::string startup_id;
    };
    Deliver deliver_;
    std::optional<Waiting> waiting_;
};

}  // namespace kavro::platform::gtk
