#include "services/builtin/menu/page_images.h"

namespace kavro::services::menu {

void with_images(platform::Platform& platform, const ImageLoader& loader, bridge::Call& call,
                 std::vector<std::optional<ImageSource>> sources,
                 std::function<void(bridge::Call&, Images)> then) {
    Images images(sources.size());
    bool later = false;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!sources[i]) continue;
        if (sources[i]->kind != ImageSource::Kind::rid) {
            later = true;
            continue;
        }
        auto image = loader.load(call, *sources[i]);  // the table: event loop only
        if (!image) return call.answer.reject(image.error());
        images[i] = std::move(*image);
    }
    if (!later) return then(call, std::move(images));
    bridge::run_on_worker(platform, std::move(call),
                          [&platform, &loader, sources = std::move(sources), images = std::move(images),
                           then = std::move(then)](bridge::Call& moved) mutable {
                              for (size_t i = 0; i < sources.size(); ++i) {
                                  if (!sources[i] || sources[i]->kind == ImageSource::Kind::rid) continue;
                                  auto image = loader.load(moved, *sources[i]);
                                  if (!image) return moved.answer.reject(image.error());
                                  images[i] = std::move(*image);
                              }
                              platform.post_to_main([call = std::move(moved), images = std::move(images),
                                                     then = std::move(then)]() mutable {
                                  bridge::run_answering(call.answer, call.key,
                                                        [&] { then(call, std::move(images)); });
                              });
                          });
}

platform::MenuIcon menu_icon(const std::shared_ptr<const Image>& image) {
    return {image->pixels(), image};
}

bool CurrentDocuments::current(const bridge::Call& call) const {
    auto found = documents_.find(call.webview_label);
    return found == documents_.end() || found->second == call.document;
}

}  // namespace kavro::services::menu
