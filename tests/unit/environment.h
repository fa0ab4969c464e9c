// Environment variables set for one test and put back after it.
#pragma once

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

namespace kavro::testing {

// Not copyable, because two copies would both put the saved values back.
class Environment {
public:
    Environment() = default;
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    // An entry without a value marks a variable that did not exist before, so it is removed again
    // and not left empty.
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::optional<std::string>& value) {
        // Only the first call for a name saves the old value. With X=1, then set to 2 and 3, the
        // destructor restores 1; saving again would restore 2.
        if (!saved_.contains(name)) {
            const char* old = getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace kavro::testing
