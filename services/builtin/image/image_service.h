// The image service: pages make images ("plugin:image|new", "from_bytes",
// "from_path"), read them back ("rgba", "size"), and hand their rids to the
// menu and tray services as icons. Images are resources of the calling
// document (resource_table.h): "plugin:resources|close" or the document's
// end frees them.
#pragma once

#include <memory>
#include <string_view>

#include "bridge/service.h"

namespace kavro::services {

class ImageService : public bridge::Service {
public:
    ImageService();
    ~ImageService() override;

    std::string_view name() const override { return "image"; }
    Result<> init(bridge::ServiceHost& host) override;
    // "new" { rgba, width, height }, "from_bytes" { bytes } and
    // "from_path" { path } answer the new image's rid; they build the image
    // on a worker thread and add it to the table on the event loop.
    // "rgba" { rid } answers the pixels as raw bytes, "size" { rid }
    // { width, height }, on the event loop.
    bool handle(bridge::Call& call) override;

    struct State;

private:
    std::shared_ptr<State> state_;  // shared with the calls in flight
};

}  // namespace kavro::services
