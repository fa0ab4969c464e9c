// Icons of menu items and what menu and tray commands share about pages
// that may have gone meanwhile.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/call.h"
#include "platform/platform.h"
#include "services/builtin/image/image.h"

namespace kavro::services::menu {

using Images = ImageLoader::Images;

// An image as a menu item's icon: the entry shares its pixels.
platform::MenuIcon menu_icon(const std::shared_ptr<const Image>& image);

// Which document each web view shows now, for work that comes back to the
// event loop after a while: what a replaced document asked for is dropped
// instead of being kept for a page that is gone.
class CurrentDocuments {
public:
    void committed(const std::string& webview, platform::DocumentId document) { documents_[webview] = document; }
    void destroyed(const std::string& webview) { documents_[webview] = kGone; }
    // The call's document is still its web view's (or none is known yet).
    bool current(const bridge::Call& call) const;
    static constexpr const char* kGoneText = "the page that asked is gone";

private:
    static constexpr platform::DocumentId kGone = ~platform::DocumentId{0};
    std::map<std::string, platform::DocumentId, std::less<>> documents_;
};

}  // namespace kavro::services::menu
