// The record the fake platform's roles share: what the core asked of them,
// in order ("create_window main", "focus_window main", ...).
#pragma once

#include <string>
#include <vector>

namespace kavro::testing {

struct CallLog {
    std::vector<std::string> calls;
};

}  // namespace kavro::testing
