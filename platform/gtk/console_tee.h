// Page console lines to standard output.
//
// The web engine writes page console messages, one line each containing
// "CONSOLE <LEVEL> ", to the standard error of its web process, which
// inherits ours. The tee puts a pipe behind this process's file descriptor 2
// (so every web process started later writes into it) and copies each line
// on: console lines to the real standard output, everything else to the
// real standard error. Lines are written whole and at once, so they arrive
// promptly also when the outputs are files or pipes. The shell's own C
// stream `stderr` is pointed straight at the real standard error, so its
// messages never wait in the pipe.
#pragma once

#include <string_view>

namespace kavro::platform::gtk {

// True when `line` is a page console line as the web engine writes it.
bool is_console_line(std::string_view line);

// Installs the tee once per process; later calls do nothing. Returns false
// (and leaves standard error alone) when the pipe cannot be made.
bool install_console_tee();

// Copies whatever is still waiting in the pipe, and any unfinished line, to
// the real outputs and points standard error straight at the real one again.
// Runs by itself when the process exits normally.
void drain_console_tee();

}  // namespace kavro::platform::gtk
