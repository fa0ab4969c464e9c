/*
 * Keeps the newest link request until a handler is installed, then passes it on once, emptying the
 * slot before the call so it cannot be delivered twice.
 */
#include "platform/gtk/gtk_links.h"

#include <utility>

namespace kavro::platform::gtk {

void LinkInbox::receive(std::vector<std::string> links, std::string startup_id) {
    if (deliver_) return deliver_(links, startup_id);
    waiting_ = Waiting{std::move(links), std::move(startup_id)};
}

void LinkInbox::open(Deliver deliver) {
    deliver_ = std::move(deliver);
    if (auto waiting = std::exchange(waiting_, std::nullopt); waiting && deliver_)
        deliver_(waiting->links, waiting->startup_id);
}

}  // namespace kavro::platform::gtk
