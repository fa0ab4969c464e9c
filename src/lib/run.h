#pragma once

namespace kavro {

// Assembles the application and runs it until it exits; ends the process
// with the exit status.
[[noreturn]] void run();

}  // namespace kavro
