// The built-in window service: the window commands pages reach under
// "plugin:window|<command>", on any open window named by its `label`:
// queries of geometry (physical pixels), states, monitors, the pointer,
// title and theme; actions on size, place, states and properties; the
// window's icon, background and the pointer over it; the application's
// theme and launcher progress; and windows of the page's own ("create").
// Every command runs on the event-loop thread (an icon is decoded and scaled
// on a worker); a label that is not open answers "window not found".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/call.h"
#include "bridge/service.h"
#include "platform/platform.h"
#include "services/builtin/image/image.h"

namespace kavro::services {

class WindowService : public bridge::Service {
public:
    explicit WindowService(platform::Platform& platform) : platform_(platform) {}

    std::string_view name() const override { return "window"; }
    Result<> init(bridge::ServiceHost& host) override;
    bool handle(bridge::Call& call) override;

    platform::Platform& platform() { return platform_; }
    // The title of a created window that names none: the product's name.
    const std::string& default_title() const { return default_title_; }
    // The application's desktop entry, which its launcher progress is keyed by.
    const std::string& desktop_entry() const { return desktop_entry_; }

    // Loads the image (a worker decodes bytes and paths, and scales a large
    // one) and makes it the window's icon; none gives the window the
    // application's icon again. Of two icons asked for one window, the later
    // wins, whichever loads first.
    void set_icon(bridge::Call& call, const std::string& label, std::optional<ImageSource> source);

private:
    platform::Platform& platform_;
    std::string default_title_;
    std::string desktop_entry_;
    const ImageLoader* images_ = nullptr;
    // The icons asked for and not yet shown: the latest request by window
    // label. Requests are numbered across all windows, so that a number
    // never comes back for a label once its entry has gone.
    struct IconRequests {
        uint64_t last = 0;
        std::map<std::string, uint64_t> latest;
    };
    std::shared_ptr<IconRequests> icon_requests_ = std::make_shared<IconRequests>();
};

}  // namespace kavro::services
