// Windows that pages ask for. A page's script (`window.open`, a form sent
// into a new window) gets a popup: a window of its own related to the
// opener, so that `window.opener`, messages and the session's cookies work,
// labelled "popup-<n>" and given no command (config::is_popup_label). A
// link the user follows with target "_blank" (or a request that leaves its
// new page out of the opener's reach, "noopener") leaves the page: on the
// web application's own origin it opens a new window of the application,
// anything else the shell-open rule accepts goes to the system browser.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "src/lib/app_handle.h"

namespace kavro {

namespace services { class ShellOpenService; }

enum class NewWindowRoute {
    popup,           // a window related to its opener, which the engine fills
    app_window,      // a new window of the web application
    system_browser,  // the desktop's default handler
    refused,
};

struct RoutedNewWindow {
    NewWindowRoute route = NewWindowRoute::refused;
    std::string_view reason;  // why it was refused, for the log
};

// Where a request goes. `may_open_externally` is the shell-open rule.
RoutedNewWindow route_new_window(const platform::NewWindowRequest& request, const std::string& base_url,
                                 const std::function<bool(const std::string&)>& may_open_externally);

// The title of a popup, which has no address bar: the page's title and the
// host the popup shows ("Sign-in — accounts.example.com"; the port too
// when the address names one). The page's title is cut to
// kPopupTitleChars characters on one line, without the marks that reorder
// text: the host always shows, after the title, as it is.
inline constexpr size_t kPopupTitleChars = 80;
std::string popup_title(std::string_view page_title, std::string_view url);

// Popups are never smaller than this a side (logical pixels).
inline constexpr double kSmallestPopupExtent = 100;

// Where a popup goes: the size the page asked for, at least
// kSmallestPopupExtent and at most platform::kLargestWindowExtent a side;
// the position it asked for when the window lands on a monitor (moved just
// enough for its title bar to be reached), else wherever the window manager
// puts it. `monitors` are the platform's (physical pixels).
platform::PopupPlacement place_popup(const platform::PopupFrame& requested,
                                     const std::vector<platform::Monitor>& monitors);

// The first label `prefix` + n that `taken` does not name, counting from
// `next` (which moves past it).
std::string next_free_label(std::string_view prefix, unsigned& next,
                            const std::function<bool(const std::string&)>& taken);

// New windows as the application handles them: it keeps the count of its
// popups.
class NewWindows {
public:
    explicit NewWindows(AppHandle app) : app_(app) {}
    // The service that hands links to the system browser; none: nothing goes there.
    void use_shell_open(services::ShellOpenService* shell_open) { shell_open_ = shell_open; }

    // PlatformHost::on_new_window_requested: the popup's label, or none when
    // the request was taken care of here (a window of the application, the
    // system browser) or refused.
    std::optional<std::string> on_request(const platform::NewWindowRequest& request);
    // PlatformHost::place_popup.
    platform::PopupPlacement place(const platform::PopupFrame& requested) const;
    // PlatformHost::on_page_changed: a popup's title follows its page.
    void on_page_changed(const std::string& label, const std::string& title, const std::string& url);

private:
    AppHandle app_;
    services::ShellOpenService* shell_open_ = nullptr;
    unsigned next_popup_ = 1;
};

}  // namespace kavro
