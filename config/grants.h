// The vocabulary of grants: command keys and the grant entries the
// capability resolves into. The authorization checks calls against them and
// a call carries the entries that let it pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// Popups: windows a page opened for itself (`window.open`), labelled
// "popup-<n>". A popup may show any site, so it gets no command at all:
// the authorization refuses every call from a window with such a label
// before it looks at any grant, whatever window patterns ("*", "popup-*")
// a capability names. Other windows cannot take such a label.
inline constexpr std::string_view kPopupLabelPrefix = "popup-";
inline bool is_popup_label(std::string_view label) { return label.starts_with(kPopupLabelPrefix); }
// The failure of every way of creating a window given such a label.
inline constexpr std::string_view kPopupLabelText =
    "Window labels beginning with `popup-` are reserved for the windows pages open themselves.";

struct GrantEntry {
    ExecutionContext context;
    std::vector<std::string> windows;   // glob patterns over window labels
    std::vector<std::string> webviews;  // glob patterns over webview labels
    std::optional<uint64_t> scope_id;
};

}  // namespace kavro::config
