/*
 * Builds the replacement document for a failed page as one string, along with the base address it
 * lives under and the wait before a retry. The HTML is a fixed head, a body made from the
 * `ErrorPage` fields, and a fixed script that finds its elements by id, so the ids in both must
 * agree. Text that varies passes through `escape_html` on its way in, and the script reads it back
 * decoded with `textContent`. The functions keep no state, so the caller counts the failures and
 * performs the automatic retry.
 */
#include "platform/gtk/error_page.h"

#include <glib.h>

#include <algorithm>
#include <string_view>

#include "platform/gtk/gobject_ptr.h"

namespace kavro::platform::gtk {

namespace {

// One row per kind of trouble; a kind without a row would leave the reason on the page empty.
struct TroubleText {
    PageTrouble trouble;
    const char* reason;
};

// What happened, in plain words.
constexpr TroubleText trouble_texts[] = {
    {PageTrouble::no_network, "This computer is not connected to a network."},
    {PageTrouble::name_not_found, "The server's name could not be found."},
    {PageTrouble::server_not_answering, "The server is not answering. It may be down or restarting."},
    {PageTrouble::timed_out, "The server took too long to answer."},
    {PageTrouble::certificate_refused,
     "The server's certificate could not be verified, so the connection was not made."},
    {PageTrouble::other_load_failure, "The page could not be loaded."},
    {PageTrouble::page_crashed, "The page's process ended unexpectedly."},
};

constexpr std::chrono::seconds first_retry{3};
constexpr std::chrono::seconds longest_retry{60};

// Nothing from outside: only the page's own inline style and script run.
constexpr std::string_view page_head = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width">
<style>
:root { color-scheme: light dark; font-family: system-ui, sans-serif; }
body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center; }
main { max-width: 36em; padding: 2em; }
h1 { font-size: 1.4em; margin: 0 0 .7em; }
p { line-height: 1.5; margin: 0 0 .9em; }
#address { font-family: monospace; overflow-wrap: anywhere; opacity: .8; }
button { font: inherit; padding: .5em 1.5em; border-radius: 6px; border: 1px solid #c8102e;
         background: #c8102e; color: #fff; cursor: pointer; }
button:focus-visible { outline: 3px solid #c8102e80; outline-offset: 2px; }
#retry-note { font-size: .9em; opacity: .75; }
</style>
)";

// Says what the page says on the console too (for logs and tests), keeps the
// countdown to the automatic retry, and loads the failed address again on
// "Try again" (a reload would not: it reloads this page's own content).
constexpr std::string_view page_script = R"(<script>
(() => {
  const text = (id) => document.getElementById(id)?.textContent ?? '';
  const button = document.getElementById('try-again');
  button.addEventListener('click', () => {
    console.info('Trying again: ' + text('address'));
    button.disabled = true;
    location.assign(text('address'));
  });
  button.focus();
  console.info(text('heading') + ' — ' + text('reason') + ' ' + text('address'));
  const seconds = document.getElementById('retry-seconds');
  if (seconds) {
    let left = Number(seconds.textContent);
    const tick = setInterval(() => {
      if (left <= 1) return clearInterval(tick);
      seconds.textContent = String(--left);
    }, 1000);
  }
})();
</script>
)";

}  // namespace

// Works byte by byte on the input and never rescans its output, so the "&" of an inserted entity
// is not escaped again: "a<b" becomes "a&lt;b". UTF-8 passes through intact, since the bytes of a
// multibyte character never equal these ASCII ones.
std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Gives 3, 6, 12, 24, 48 and then 60 seconds: the sixth failure reaches 96 and is cut to the
// limit. The loop stops once the limit is reached, so a large count cannot overflow the delay.
// Zero counts as one.
std::chrono::seconds retry_delay(unsigned failures) {
    std::chrono::seconds delay = first_retry;
    for (unsigned i = 1; i < failures && delay < longest_retry; ++i) delay *= 2;
    return std::min(delay, longest_retry);
}

std::optional<std::string> error_page_base(const std::string& address) {
    GOwned<GUri, g_uri_unref> uri(g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr));
    // A text that does not parse, a URI without a host and one with an empty host (as file URIs
    // often have) all end here.
    if (!uri || !g_uri_get_host(uri.get()) || !*g_uri_get_host(uri.get())) return std::nullopt;
    // User info, query and fragment are left out, so credentials in the failed address do not
    // reach the base. A port of -1, meaning none was given, is omitted from the result.
    GText base(g_uri_join(G_URI_FLAGS_NONE, g_uri_get_scheme(uri.get()), nullptr, g_uri_get_host(uri.get()),
                          g_uri_get_port(uri.get()), "/.kavro-page-trouble", nullptr, nullptr));
    return std::string(base.get());
}

std::string error_page_html(const ErrorPage& page) {
    const bool crashed = page.trouble == PageTrouble::page_crashed;
    const std::string heading = crashed ? "The page stopped unexpectedly" : "Cannot reach " + page.product_name;
    std::string reason;
    for (const auto& row : trouble_texts)
        if (row.trouble == page.trouble) reason = row.reason;
    // Replaces the general sentence from the table only when there are words to add.
    if (page.trouble == PageTrouble::other_load_failure && !page.detail.empty())
        reason = "The page could not be loaded: " + page.detail;

    std::string html(page_head);
    html += "<title>" + escape_html(heading) + "</title>\n</head>\n<body>\n<main>\n";
    html += "<h1 id=\"heading\">" + escape_html(heading) + "</h1>\n";
    html += "<p id=\"reason\">" + escape_html(reason) + "</p>\n";
    html += "<p id=\"address\">" + escape_html(page.address) + "</p>\n";
    html += "<p><button id=\"try-again\" type=\"button\" autofocus>Try again</button></p>\n";
    // The script parses this span as a number, so it holds bare digits. It counts down to 1 and
    // stops there without loading anything itself.
    if (page.retry_in)
        html += "<p id=\"retry-note\">Trying again by itself in <span id=\"retry-seconds\">" +
                std::to_string(page.retry_in->count()) + "</span> s.</p>\n";
    html += "</main>\n";
    // Comes after the elements because the script looks them up as soon as it is parsed.
    html += page_script;
    html += "</body>\n</html>\n";
    return html;
}

}  // namespace kavro::platform::gtk
