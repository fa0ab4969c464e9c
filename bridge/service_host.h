// What a service may use of the running application.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeindex>

#include "config/app_config.h"
#include "platform/platform.h"

namespace kavro::bridge {

class ServiceHost {
public:
    virtual ~ServiceHost() = default;
    virtual platform::Platform& platform() = 0;
    virtual const config::AppContext& context() const = 0;

    // State that services share with one another instead of through globals:
    // one instance of `T` per host, made on first request (as `T(host)` when
    // T takes the host, else `T()`) and kept as long as the host. For example
    // the dialog service grants picked paths to the file-system service's
    // runtime scope with `host.shared<fs::RuntimeScope>()`. Any thread; T
    // guards its own state.
    template <class T>
    T& shared() {
        std::lock_guard lock(shared_lock_);
        auto& slot = shared_[std::type_index(typeid(T))];
        if (!slot) {
            if constexpr (std::is_constructible_v<T, ServiceHost&>)
                slot = std::make_shared<T>(*this);
            else
                slot = std::make_shared<T>();
        }
        return *static_cast<T*>(slot.get());
    }

private:
    std::recursive_mutex shared_lock_;  // T(host) may ask for other shared state
    std::map<std::type_index, std::shared_ptr<void>> shared_;
};

}  // namespace kavro::bridge
