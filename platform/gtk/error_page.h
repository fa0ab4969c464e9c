// The page a window shows, in place of the engine's own error, when its page
// cannot be loaded or its web process ended: the shell's own document, built
// in memory, that loads nothing from anywhere. Window-free: the GTK side that
// decides when to show it is gtk_error_page.*.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace kavro::platform::gtk {

enum class PageTrouble {
    no_network,          // the desktop reports no network
    name_not_found,      // DNS
    server_not_answering,
    timed_out,
    certificate_refused, // TLS: never bypassed
    other_load_failure,  // see `detail`
    page_crashed,        // the web process ended unexpectedly
};

struct ErrorPage {
    PageTrouble trouble = PageTrouble::other_load_failure;
    std::string product_name;
    std::string address;  // the page that failed
    std::string detail;   // the engine's words, for other_load_failure
    // When the page tries again by itself; none for a crashed page, which
    // waits for the user (reloading on its own could loop).
    std::optional<std::chrono::seconds> retry_in;
};

// The HTML of the page: every text escaped, a content security policy that
// allows nothing but its own inline style and script, "Try again" focused.
std::string error_page_html(const ErrorPage& page);

// Where the page's document lives (the base of its alternate HTML): the
// failed address's origin, so that the web process showing it stays one of
// that site (the engine gives windows a process of their own once theirs has
// shown a document of no origin: windows that shared one before a crash
// would not share it again), at a path of its own, so that loading the
// address from it again is never a mere jump to a fragment of the same
// document. None for an address without an origin.
std::optional<std::string> error_page_base(const std::string& address);

// Text escaped for HTML element content and quoted attribute values.
std::string escape_html(std::string_view text);

// The delay before the automatic retry after `failures` failed loads in a
// row (1 for the first): a few seconds, doubling, up to a minute.
std::chrono::seconds retry_delay(unsigned failures);

}  // namespace kavro::platform::gtk
