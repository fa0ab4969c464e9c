#include "bridge/authorization.h"

#include <map>
#include <mutex>

#include "bridge/bridge.h"
#include "config/grants.h"
#include "config/url_pattern.h"
#include "support/glob.h"
#include "support/url.h"

namespace kavro::bridge {
namespace {

constexpr std::string_view kServicePrefix = "plugin:";

// A denied command and one that was never granted get this same text.
std::string refusal(const std::string& command_key) {
    return "Command " + command_key + " not allowed by ACL";
}

// A text that does not compile is left out, so positions in the result need not line up with the
// input.
std::vector<glob::Pattern> compile_all(const std::vector<std::string>& texts) {
    std::vector<glob::Pattern> patterns;
    for (const auto& text : texts)
        if (auto pattern = glob::Pattern::compile(text)) patterns.push_back(std::move(*pattern));
    return patterns;
}

// An empty list matches nothing, so an entry with neither window nor webview patterns never passes
// matches_labels.
bool any_matches(const std::vector<glob::Pattern>& patterns, const std::string& label) {
    for (const auto& pattern : patterns)
        if (pattern.matches(label)) return true;
    return false;
}

// A grant entry with its patterns ready to match.
struct CompiledEntry {
    // Borrowed from the access-control set, not owned.
    const config::GrantEntry* entry;
    std::vector<glob::Pattern> windows;
    std::vector<glob::Pattern> webviews;
    std::optional<config::UrlPattern> remote;  // remote entries only

    // Local entries hold for local origins only; remote ones for remote
    // origins their URL pattern matches.
    bool matches_origin(OriginKind origin, const std::string& origin_url) const {
        if (entry->context.local) return origin == OriginKind::local;
        // An entry without a compiled pattern matches no remote origin.
        return origin == OriginKind::remote && remote && remote->matches(origin_url);
    }
    // One match on either label is enough.
    bool matches_labels(const std::string& window_label, const std::string& webview_label) const {
        return any_matches(webviews, webview_label) || any_matches(windows, window_label);
    }
};

using CompiledMap = std::map<std::string, std::vector<CompiledEntry>, std::less<>>;

// Entries are walked by reference because their addresses are kept; a loop over copies would leave
// dangling pointers. Their order is preserved, and the scopes collected later follow it.
CompiledMap compile_map(const std::map<std::string, std::vector<config::GrantEntry>>& source) {
    CompiledMap compiled;
    for (const auto& [key, entries] : source) {
        auto& list = compiled[key];
        for (const auto& entry : entries) {
            std::optional<config::UrlPattern> remote;
            if (!entry.context.local)
                if (auto pattern = config::UrlPattern::compile(entry.context.url_pattern)) remote = std::move(*pattern);
            list.push_back({&entry, compile_all(entry.windows), compile_all(entry.webviews), std::move(remote)});
        }
    }
    return compiled;
}

// One lock per window label, standing for the lock under which a window's
// label is read while its calls are checked.
class WindowLocks {
public:
    // The inner mutex guards only the map and is released before the caller locks the returned
    // one. Entries are never removed, so calls with the same label share one mutex.
    std::shared_ptr<std::mutex> lock_for(const std::string& label) {
        std::lock_guard guard(mutex_);
        auto& lock = locks_[label];
        if (!lock) lock = std::make_shared<std::mutex>();
        return lock;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<std::mutex>> locks_;
};

}  // namespace

OriginKind classify_origin(const std::string& origin_url) {
    const auto url = url::parse_absolute(origin_url);
    if (url && url->scheme == "bridge" && url->host == "localhost") return OriginKind::local;
    return OriginKind::remote;
}

// Held through a pointer, which lets the authorizer move although mutexes cannot. A moved-from
// authorizer has no Impl and must not be asked to authorize.
struct Authorizer::Impl {
    const config::AccessControlSet& set;
    CompiledMap allowed;
    CompiledMap denied;
    mutable std::mutex set_mutex;
    mutable WindowLocks window_locks;
};

// The arguments follow the order of Impl's members.
Authorizer::Authorizer(const config::AccessControlSet& set)
    : impl_(std::make_unique<Impl>(set, compile_map(set.allowed), compile_map(set.denied))) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
Authorizer::~Authorizer() = default;
Authorizer::Authorizer(Authorizer&&) noexcept = default;

Authorization Authorizer::authorize(const std::string& command_key, const std::string& window_label,
                                    const std::string& webview_label, const std::string& origin_url,
                                    OriginKind origin) const {
    // A popup shows whatever site its page chose: nothing passes from it,
    // not even what no grant governs.
    if (config::is_popup_label(window_label) || config::is_popup_label(webview_label))
        return fail(refusal(command_key));
    // The channel-data fetch only hands a page back what the shell parked
    // for it, so it is never checked.
    if (command_key == kChannelFetchKey) return std::nullopt;

    const bool service_command = command_key.starts_with(kServicePrefix);
    const bool consult = service_command || origin == OriginKind::remote || impl_->set.app_commands_governed;
    if (!consult) return std::nullopt;

    // Lock order: the set first, then the calling window; released in reverse.
    std::lock_guard set_lock(impl_->set_mutex);
    const auto window_mutex = impl_->window_locks.lock_for(window_label);
    std::lock_guard window_lock(*window_mutex);

    if (const auto denied = impl_->denied.find(command_key); denied != impl_->denied.end()) {
        for (const auto& entry : denied->second)
            if (entry.matches_origin(origin, origin_url)) return fail(refusal(command_key));
    }

    std::vector<config::GrantEntry> passing;
    if (const auto allowed = impl_->allowed.find(command_key); allowed != impl_->allowed.end()) {
        for (const auto& entry : allowed->second)
            if (entry.matches_origin(origin, origin_url) && entry.matches_labels(window_label, webview_label))
                passing.push_back(*entry.entry);
    }
    if (passing.empty()) return fail(refusal(command_key));
    return passing;
}

}  // namespace kavro::bridge
