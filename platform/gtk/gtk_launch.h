// Starting programs for the shell: detached, without a shell.
#pragma once

#include <string>
#include <vector>

#include "support/result.h"

namespace kavro::platform::gtk {

// Starts `argv[0]` (found through the search path) with the other elements
// as its arguments, and does not wait for it: the program is not the
// shell's child, so it is never waited for and outlives the shell. Fails
// with the system's error text, or when an element holds a NUL byte (it
// would cut the argument short). Any thread.
Result<> start_detached_program(const std::vector<std::string>& argv);

}  // namespace kavro::platform::gtk
