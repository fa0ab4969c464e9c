#include "services/builtin/menu/page_images.h"

namespace kavro::services::menu {

platform::MenuIcon menu_icon(const std::shared_ptr<const Image>& image) {
    return {image->pixels(), image};
}

bool CurrentDocuments::current(const bridge::Call& call) const {
    auto found = documents_.find(call.webview_label);
    return found == documents_.end() || found->second == call.document;
}

}  // namespace kavro::services::menu
