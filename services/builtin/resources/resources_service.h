// The resources service: "plugin:resources|close" { rid } ends a resource a
// page made (resource_table.h). The table itself is shared by the services
// that make resources, through ServiceHost::shared<ResourceTable>(); this
// service also drops a document's resources when the document goes.
#pragma once

#include <string_view>

#include "bridge/service.h"
#include "services/builtin/resources/resource_table.h"

namespace kavro::services {

class ResourcesService : public bridge::Service {
public:
    std::string_view name() const override { return "resources"; }
    Result<> init(bridge::ServiceHost& host) override;
    // "close" { rid }, on the event-loop thread: answers null, or the
    // table's failure.
    bool handle(bridge::Call& call) override;

    void on_document_committed(const std::string& webview, platform::DocumentId document) override;
    void on_webview_destroyed(const std::string& webview) override;

private:
    void close(bridge::Call& call);

    platform::Platform* platform_ = nullptr;
    ResourceTable* table_ = nullptr;
};

}  // namespace kavro::services
