// The vocabulary of grants: command keys and the grant entries the
// capability resolves into. The authorization checks calls against them and
// a call carries the entries that let it pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavro::config {

// The key's parts: "plugin:" + service + "|" + command, or a bare name.
struct CommandKey {
    bool is_service = false;
    std::string service;  // empty for application commands
    std::string command;  // the command name, or the bare key
};
CommandKey split_command_key(const std::string& key);

// Execution context of a grant entry.
struct ExecutionContext {
    bool local = true;
    std::string url_pattern;  // remote entries only
};

struct GrantEntry {
    ExecutionContext context;
    std::vector<std::string> windows;   // glob patterns over window labels
    std::vector<std::string> webviews;  // glob patterns over webview labels
    std::optional<uint64_t> scope_id;
};

}  // namespace kavro::config
