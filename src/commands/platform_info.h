// "get_platform_info": on which system, processor and release the shell runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/json.h"

namespace kavro::commands {

struct PlatformInfo {
    std::string os;
    std::string arch;
    std::string version;
    std::string app_version;
};

// Compact JSON, keys in field order.
std::string to_json(const PlatformInfo& info);

// Builds the record afresh: the build's system family and architecture, the
// release as the system reports it, and the shell's version.
PlatformInfo get_platform_info();

// How each system family reports its release.
struct ReleaseSource {
    std::string os;                     // "macos", "linux"
    std::string program;                // looked up on the executable search path; empty: none
    std::vector<std::string> arguments;
    std::string os_release_file;        // read VERSION_ID from it instead; empty: none
};
const ReleaseSource& release_source_for(const std::string& os);

// Runs `program` (searched on PATH) with `arguments`, capturing its standard
// output; nothing when it cannot be started. Exit status and standard error
// are ignored.
std::optional<std::string> capture_output(const std::string& program,
                                          const std::vector<std::string>& arguments);

// The release text from a program's output: "unknown" when there is none or
// it is not UTF-8, else the output without surrounding white space.
std::string release_from_output(const std::optional<std::string>& output);

// VERSION_ID of an os-release file; nothing when absent.
std::optional<std::string> os_release_version(const std::string& path);

}  // namespace kavro::commands
