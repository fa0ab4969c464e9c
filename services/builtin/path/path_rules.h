// The path service's string operations, by Linux's rules: "/" separates
// components, ":" separates paths in a list. Nothing here touches the file
// system (resolve only reads the working directory it is given); every
// operation is one pass over its input, so a path of a million components
// costs a million steps, and any text is taken as it is (a component is
// whatever lies between two "/", NUL bytes included).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavro::services::path {

inline constexpr std::string_view kSeparator = "/";
inline constexpr std::string_view kDelimiter = ":";

bool is_absolute(std::string_view path);

// "." and empty components dropped, ".." taken back against the component
// before it (at the root it stays at the root; in a relative path it is kept
// when nothing is left to take back), a trailing "/" kept: "a//b/../c/" →
// "a/c/", "/../a" → "/a", "../a/.." → "..". The empty path is ".".
std::string normalize(std::string_view path);

// The non-empty parts joined by "/", normalized; "." when there is none. A
// later absolute part does not restart the path: join("/a", "/b") → "/a/b".
std::string join(const std::vector<std::string>& parts);

// The parts applied from left to right as `cd` would, starting in
// `working_directory`: an absolute part starts again from the root. The
// result is absolute and normalized, without a trailing "/".
std::string resolve(const std::vector<std::string>& parts, std::string_view working_directory);

// The path without its last component: "/a/b/" → "/a", "a" → ".", "/" → "/",
// "/a//b" → "/a".
std::string dirname(std::string_view path);

// The last component, trailing "/" ignored: "/a/b/" → "b", "/" → "". A given
// `ext` is taken off its end when it is a proper suffix: ("a.txt", ".txt")
// → "a", while (".txt", ".txt") stays ".txt".
std::string basename(std::string_view path, const std::optional<std::string>& ext = std::nullopt);

// The last component's extension, from its last "." on: "a.tar.gz" →
// ".gz", "a." → "."; "" when there is no "." past its first character
// (".bashrc", "..", "a").
std::string extname(std::string_view path);

}  // namespace kavro::services::path
