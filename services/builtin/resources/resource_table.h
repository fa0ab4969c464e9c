// What pages make in the shell and hold by number: menus and their items,
// tray entries, images. Each resource belongs to the document that made it
// (a web view's current document) and lives until the page closes it
// ("plugin:resources|close") or that document goes (a reload, a navigation,
// the web view's end).
//
// Threads: the event-loop thread only, like the desktop objects that many
// resources hold; a resource's end may take something off the desktop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/call.h"
#include "platform/webviews.h"
#include "support/result.h"

namespace kavro::services {

// A page holds ids as numbers, which are exact below 2^53.
using ResourceId = uint64_t;
inline constexpr ResourceId kLargestResourceId = (ResourceId{1} << 53) - 1;

// A page's resources at any one time: enough for any menu a person can read,
// and a bound on what a page that never closes anything can make the shell
// hold.
inline constexpr std::size_t kResourcesPerWebview = 65536;

// Something a page made. Each kind names itself for the error a page gets
// when it hands one kind where another is wanted.
class Resource {
public:
    virtual ~Resource() = default;
    virtual std::string_view kind() const = 0;  // "menu", "image", …
};

class ResourceTable {
public:
    // Adds `resource` for the document that made `call`; fails with
    // "too many resources: a page may hold at most 65536 at once", and with
    // "the page that asked for this resource is gone" when that document was
    // replaced meanwhile (a resource made on a worker thread arrives after a
    // reload): nothing would ever close it.
    Result<ResourceId> add(const bridge::Call& call, std::shared_ptr<Resource> resource);

    // The resource `rid` of the calling document, as `T` (which derives from
    // Resource and has `static constexpr std::string_view kKind`). Fails with
    // "resource `<rid>` not found" for an id this document does not hold
    // (also one of another web view's: ids say nothing across pages), and
    // "resource `<rid>` is a <kind>, not a <T::kKind>" (or "an", before a
    // vowel).
    template <class T>
    Result<std::shared_ptr<T>> get(const bridge::Call& call, ResourceId rid) const {
        auto found = find(call, rid);
        if (!found) return fail(std::move(found.error()));
        if (auto typed = std::dynamic_pointer_cast<T>(*found)) return typed;
        return fail(wrong_kind(rid, (*found)->kind(), T::kKind));
    }

    // Forgets `rid`; the resource ends once nothing else holds it (a menu
    // keeps the items appended to it). Fails as `get` does.
    Result<> close(const bridge::Call& call, ResourceId rid);

    // What the web view's earlier documents made goes.
    void on_document_committed(const std::string& webview, platform::DocumentId document);
    // Everything the web view's pages made goes.
    void on_webview_destroyed(const std::string& webview);

    std::size_t size() const;

private:
    struct Entry {
        platform::DocumentId document = 0;
        std::shared_ptr<Resource> resource;
    };
    using Entries = std::unordered_map<ResourceId, Entry>;

    Result<std::shared_ptr<Resource>> find(const bridge::Call& call, ResourceId rid) const;
    static std::string not_found(ResourceId rid);
    static std::string wrong_kind(ResourceId rid, std::string_view kind, std::string_view wanted);

    std::map<std::string, Entries, std::less<>> by_webview_;
    // Each web view's current document, once one was committed.
    std::map<std::string, platform::DocumentId, std::less<>> documents_;
};

namespace args {

// The argument `rid` (or another key) of a command on a resource: a whole
// number from 0 to kLargestResourceId. The table hands out no 0, so 0 is
// read and then not found, like any id the page does not hold.
struct Rid {
    using Value = ResourceId;
    std::string key = "rid";
    Result<Value> read(const bridge::Call& call) const;
};

}  // namespace args

}  // namespace kavro::services
