#include "services/builtin/resources/resource_table.h"

#include <limits>
#include <random>
#include <vector>

#include "bridge/args.h"

namespace kavro::services {
namespace {

// A fresh id from the system's entropy source: a page learns nothing from
// its own ids about anyone else's, and an id it made up names nothing of
// another page's (lookups are by web view in any case).
ResourceId random_id() {
    static thread_local std::random_device random;
    for (;;) {
        const ResourceId id = ((ResourceId{random()} << 32) | random()) & kLargestResourceId;
        if (id != 0) return id;
    }
}

}  // namespace

Result<ResourceId> ResourceTable::add(const bridge::Call& call, std::shared_ptr<Resource> resource) {
    if (auto current = documents_.find(call.webview_label); current != documents_.end() && current->second != call.document)
        return fail("the page that asked for this resource is gone");
    Entries& entries = by_webview_[call.webview_label];
    if (entries.size() >= kResourcesPerWebview)
        return fail("too many resources: a page may hold at most " + std::to_string(kResourcesPerWebview) +
                    " at once");
    ResourceId id = random_id();
    while (entries.contains(id)) id = random_id();
    entries.emplace(id, Entry{call.document, std::move(resource)});
    return id;
}

Result<std::shared_ptr<Resource>> ResourceTable::find(const bridge::Call& call, ResourceId rid) const {
    auto webview = by_webview_.find(call.webview_label);
    if (webview == by_webview_.end()) return fail(not_found(rid));
    auto entry = webview->second.find(rid);
    // A call of a document that was replaced meanwhile finds nothing of the
    // new one's.
    if (entry == webview->second.end() || entry->second.document != call.document) return fail(not_found(rid));
    return entry->second.resource;
}

Result<> ResourceTable::close(const bridge::Call& call, ResourceId rid) {
    if (auto found = find(call, rid); !found) return fail(std::move(found.error()));
    auto webview = by_webview_.find(call.webview_label);
    // Out of the table before it ends: its end may reach back into the table.
    auto node = webview->second.extract(rid);
    if (webview->second.empty()) by_webview_.erase(webview);
    return {};
}

void ResourceTable::on_document_committed(const std::string& webview, platform::DocumentId document) {
    documents_[webview] = document;
    auto found = by_webview_.find(webview);
    if (found == by_webview_.end()) return;
    std::vector<std::shared_ptr<Resource>> ending;
    std::erase_if(found->second, [&](auto& item) {
        if (item.second.document == document) return false;
        ending.push_back(std::move(item.second.resource));
        return true;
    });
    if (found->second.empty()) by_webview_.erase(found);
    // `ending` goes here, with the table already consistent.
}

void ResourceTable::on_webview_destroyed(const std::string& webview) {
    // No document of a web view that is gone is current: what its calls
    // still make is refused, until a new web view of the label commits one.
    documents_[webview] = std::numeric_limits<platform::DocumentId>::max();
    auto found = by_webview_.find(webview);
    if (found == by_webview_.end()) return;
    Entries ending = std::move(found->second);
    by_webview_.erase(found);
}

std::size_t ResourceTable::size() const {
    std::size_t total = 0;
    for (const auto& [webview, entries] : by_webview_) total += entries.size();
    return total;
}

std::string ResourceTable::not_found(ResourceId rid) { return "resource `" + std::to_string(rid) + "` not found"; }

std::string ResourceTable::wrong_kind(ResourceId rid, std::string_view kind, std::string_view wanted) {
    const auto article = [](std::string_view noun) {
        return std::string_view("aeiou").find(noun.empty() ? 'x' : noun.front()) == std::string_view::npos ? "a " : "an ";
    };
    return "resource `" + std::to_string(rid) + "` is " + article(kind) + std::string(kind) + ", not " +
           article(wanted) + std::string(wanted);
}

namespace args {

Result<ResourceId> Rid::read(const bridge::Call& call) const {
    auto value = bridge::args::value(call, key);
    if (!value) return fail(std::move(value.error()));
    auto number = bridge::args::decode_whole_number(*value, kLargestResourceId);
    if (!number) return fail(bridge::args::invalid_args(key, call.command, number.error()));
    return *number;
}

}  // namespace args

}  // namespace kavro::services
