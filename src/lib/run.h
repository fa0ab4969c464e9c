// The entry of every executable of the shell. Each executable's main (made
// by kavro_add_shell from src/main/main.cpp.in) hands over what it was built
// with; run() assembles the rest, which every executable shares.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "bridge/service.h"
#include "config/app_config.h"

namespace kavro {

struct Launch {
    config::BuildSettings settings;  // the KAVRO_* values the executable was built with
    // The shell's own documents, served at bridge://localhost/; none by default.
    std::span<const config::EmbeddedDocument> documents;
    // Services of this executable only, registered after the application's
    // four: test and benchmark shells add theirs, the product none.
    std::vector<std::unique_ptr<bridge::Service>> services;
};

// Assembles the application and runs it until it exits; ends the process
// with the exit status.
[[noreturn]] void run(Launch launch);

}  // namespace kavro
