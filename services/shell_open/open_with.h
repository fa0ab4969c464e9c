// The programs a page may name in `with`, and the command each one means on
// this system.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace kavro::services {

struct OpenWith {
    std::string_view name;  // as a page names it, lower case
    // The program and the arguments that come before the text; empty when
    // the name has no program on this system.
    std::span<const std::string_view> command;
};

// Every name a page may give, in the order of the table.
std::span<const OpenWith> open_with_table();

// The row for `name`, compared without regard to letter case; fails with
// "unknown program <name>".
Result<const OpenWith*> find_open_with(std::string_view name);

// The command line that opens `text`: the chosen program (the system's
// default handler when none is chosen) followed by the text as one argument.
// Empty when the chosen name has no program on this system.
std::vector<std::string> open_command(const OpenWith* with, const std::string& text);

}  // namespace kavro::services
