// Scope entries converted to a service's own entry type, kept so that each
// raw entry is converted once per type. Guarded by its own lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>

#include "support/json.h"
#include "support/result.h"

namespace kavro::config {

class ScopeValueCache {
public:
    ScopeValueCache() = default;
    // Entries are keyed by the address of the raw value in the set that owns
    // the cache, so a copy of the set starts with an empty cache.
    ScopeValueCache(const ScopeValueCache&) {}
    ScopeValueCache& operator=(const ScopeValueCache&) {
        std::lock_guard lock(mutex_);
        values_.clear();
        return *this;
    }

    // The converted form of `raw`, converting it on first use. A failed
    // conversion is not kept; its text is returned every time.
    template <class Entry, class Convert>
    Result<std::shared_ptr<const Entry>> get(const Json& raw, Convert&& convert) const {
        const Key key{std::type_index(typeid(Entry)), &raw};
        std::lock_guard lock(mutex_);
        if (auto it = values_.find(key); it != values_.end())
            return std::static_pointer_cast<const Entry>(it->second);
        Result<Entry> converted = convert(raw);
        if (!converted) return fail(std::move(converted.error()));
        auto value = std::make_shared<const Entry>(std::move(*converted));
        values_.emplace(key, value);
        return value;
    }

private:
    using Key = std::pair<std::type_index, const void*>;
    mutable std::mutex mutex_;
    mutable std::map<Key, std::shared_ptr<const void>> values_;
};

}  // namespace kavro::config
