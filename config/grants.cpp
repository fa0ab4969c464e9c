/*
 * Splits a command key into service and command, or returns it whole as a bare name.
 */
#include "config/grants.h"

#include <string_view>

namespace kavro::config {

CommandKey split_command_key(const std::string& key) {
    constexpr std::string_view prefix = "plugin:";
    if (!key.starts_with(prefix)) return {false, {}, key};
    std::string_view rest = std::string_view(key).substr(prefix.size());
    size_t bar = rest.find('|');
    if (bar == std::string_view::npos) return {true, std::string(rest), {}};
    std::string_view command = rest.substr(bar + 1);
    // A second bar ends the command: `plugin:fs|stat|x` gives `stat`, so callers wanting exact
    // keys must compare.
    command = command.substr(0, command.find('|'));
    return {true, std::string(rest.substr(0, bar)), std::string(command)};
}

}  // namespace kavro::config
