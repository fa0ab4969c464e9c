// The per-user directories of the XDG base-directory rules.
#pragma once

#include <filesystem>

#include "support/result.h"

namespace kavro {

// The user's home directory: $HOME, else the password database's entry.
// Fails with "unknown path" when neither names an absolute directory.
Result<std::filesystem::path> home_dir();

// $XDG_CONFIG_HOME when it is an absolute path, else the home directory's
// ".config". Fails with "unknown path" when neither can be resolved.
Result<std::filesystem::path> user_config_dir();

}  // namespace kavro
