/*
 * Lets a page close a resource by its number and passes the web views' document changes on to the
 * shared ResourceTable, which does the work and decides what belongs to whom.
 */
#include "services/builtin/resources/resources_service.h"

#include "bridge/args.h"
#include "bridge/command_table.h"
#include "bridge/service_host.h"

namespace kavro::services {

Result<> ResourcesService::init(bridge::ServiceHost& host) {
    platform_ = &host.platform();
    table_ = &host.shared<ResourceTable>();
    return {};
}

bool ResourcesService::handle(bridge::Call& call) {
    static constexpr bridge::Command<ResourcesService> kCommands[] = {
        {"close", bridge::RunsOn::event_loop, &ResourcesService::close},
    };
    return bridge::dispatch_command(*platform_, kCommands, *this, call);
}

void ResourcesService::close(bridge::Call& call) {
    auto read = bridge::args::read(call, args::Rid{});
    if (!read) return call.answer.reject(read.error());
    // The table looks the id up for the calling document, so a page cannot close what another
    // document holds.
    if (auto closed = table_->close(call, std::get<0>(*read)); !closed) return call.answer.reject(closed.error());
    call.answer.resolve(nullptr);
}

void ResourcesService::on_document_committed(const std::string& webview, platform::DocumentId document) {
    // table_ is null until init has run; an event before that is passed over.
    if (table_) table_->on_document_committed(webview, document);
}

void ResourcesService::on_webview_destroyed(const std::string& webview) {
    if (table_) table_->on_webview_destroyed(webview);
}

}  // namespace kavro::services
