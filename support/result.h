// Result values of the whole shell: the error side is the exact text a page
// (or standard error, at start-up) receives.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace kavro {

template <class T = void>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

}  // namespace kavro
