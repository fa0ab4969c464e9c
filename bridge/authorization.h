// Who may call what: the origin rule, the check of one call against the
// access-control set, and the hand-over of scopes to the commands that
// passed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/call.h"
#include "config/app_config.h"

namespace kavro::bridge {

enum class OriginKind { local, remote };

// Local: scheme "bridge" with host "localhost" (any port, any path).
// Everything else is remote, unparsable texts included.
OriginKind classify_origin(const std::string& origin_url);

// The outcome of one check: refused (the error text is the refusal the page
// receives), or passed with the matching entries (absent: not consulted).
using Authorization = Result<std::optional<std::vector<config::GrantEntry>>>;

class Authorizer {
public:
    // `set` must outlive the authorizer. Its patterns are compiled here once;
    // the set was built from the same patterns, so none fails.
    explicit Authorizer(const config::AccessControlSet& set);
    ~Authorizer();
    Authorizer(Authorizer&&) noexcept;

    // Takes the set's lock, then the calling window's lock, for the lookup,
    // and releases them in the reverse order.
    Authorization authorize(const std::string& command_key, const std::string& window_label,
                            const std::string& webview_label, const std::string& origin_url,
                            OriginKind origin) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// ------------------------------------------------------------------ scopes --

// A command's scope, as the service's own entry type.
template <class Entry>
struct ScopeLists {
    std::vector<Entry> allow;
    std::vector<Entry> deny;
};

// Converts one raw scope entry; the error is the conversion's detail.
template <class Entry>
using ScopeConverter = std::function<Result<Entry>(const Json&)>;

// The global-scope key of application commands.
inline constexpr std::string_view kAppScopeKey = "__app-acl__";

namespace detail {
template <class Entry>
Result<> append_converted(const config::AccessControlSet& set, const config::Scope& scope,
                          const ScopeConverter<Entry>& convert, ScopeLists<Entry>& out) {
    for (auto [raw, list] : {std::pair{&scope.allow, &out.allow}, std::pair{&scope.deny, &out.deny}}) {
        for (const Json& entry : *raw) {
            auto converted = set.converted_scopes.get<Entry>(entry, convert);
            if (!converted) return fail("error deserializing scope: " + converted.error());
            list->push_back(**converted);
        }
    }
    return {};
}
}  // namespace detail

// The command scope of a call: the scopes named by its grant entries, in
// entry order. A call that was not checked has none.
template <class Entry>
Result<ScopeLists<Entry>> command_scope(const config::AccessControlSet& set, const Call& call,
                                        const ScopeConverter<Entry>& convert) {
    ScopeLists<Entry> lists;
    if (!call.grants) return lists;
    for (const config::GrantEntry& grant : *call.grants) {
        if (!grant.scope_id) continue;
        const auto it = set.command_scopes.find(*grant.scope_id);
        if (it == set.command_scopes.end()) continue;
        if (auto ok = detail::append_converted(set, it->second, convert, lists); !ok) return fail(ok.error());
    }
    return lists;
}

// The global scope of the service `name`.
template <class Entry>
Result<ScopeLists<Entry>> global_scope_of(const config::AccessControlSet& set, std::string_view name,
                                          const ScopeConverter<Entry>& convert) {
    ScopeLists<Entry> lists;
    const auto it = set.global_scopes.find(std::string(name));
    if (it == set.global_scopes.end()) return lists;
    if (auto ok = detail::append_converted(set, it->second, convert, lists); !ok) return fail(ok.error());
    return lists;
}

// The global scope of the call's service ("__app-acl__" for application
// commands).
template <class Entry>
Result<ScopeLists<Entry>> global_scope(const config::AccessControlSet& set, const Call& call,
                                       const ScopeConverter<Entry>& convert) {
    const config::CommandKey key = config::split_command_key(call.key);
    return global_scope_of(set, key.is_service ? key.service : std::string(kAppScopeKey), convert);
}

}  // namespace kavro::bridge
