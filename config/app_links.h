// Links into the application: "<scheme>://<path>?<query>#<fragment>", which
// the desktop hands the running shell (a sign-in redirect coming back from
// the system browser, a shared link to a lap). A link opens the web
// application's own page at the base URL followed by
// "/<path>?<query>#<fragment>", and nothing else: whatever a link holds, the
// address it opens stays on the base URL's origin.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/result.h"

namespace kavro::config {

// The scheme of the application's links unless the build names another.
inline constexpr std::string_view kDefaultUrlScheme = "kavro";

// The longest link the shell opens, in bytes. Browsers and servers differ in
// what they take; 32 KiB is well beyond any sign-in redirect or shared link
// and within what every engine and HTTP server on the way accepts.
inline constexpr std::size_t kLongestLink = 32 * 1024;

// A scheme the build may give the application's links: an RFC 3986 scheme
// name in lower case (letters, digits, "+", "-", "." after a first letter),
// and none the web or the shell already gives a meaning (http, file, mailto,
// the bridge's "ipc", ...). Fails with a one-line description.
Result<> check_url_scheme(std::string_view scheme);

// The address `link` opens: `base_url` followed by "/<path>?<query>#<fragment>".
// Fails, with the reason in one line, for a link of another scheme, one
// longer than kLongestLink, one holding control characters, and one whose
// path could lead off the base URL's origin or out of its folder: a path
// that begins with "/" (a "//host" once joined), a "." or ".." segment
// (also percent-encoded), a backslash, or an encoded "/" or "\" ("%2F",
// "%5C", any case).
Result<std::string> link_target(std::string_view link, std::string_view scheme, std::string_view base_url);

}  // namespace kavro::config
