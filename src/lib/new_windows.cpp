#include "src/lib/new_windows.h"

#include <algorithm>
#include <cmath>

#include "config/grants.h"
#include "services/shell_open/shell_open_service.h"
#include "services/window_state/saved_state.h"
#include "src/lib/logging.h"
#include "src/lib/windows.h"
#include "support/url.h"
#include "support/utf8.h"

namespace kavro {
namespace {

constexpr std::string_view kAppWindowPrefix = "app_";

// ------------------------------------------------------------------ titles --

size_t char_length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

char32_t decode(std::string_view text, size_t pos, size_t length) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (length == 1) return lead;
    char32_t cp = lead & (0x7F >> length);
    for (size_t i = 1; i < length && pos + i < text.size(); ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    return cp;
}

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool is_space(char32_t cp) {
    return cp == ' ' || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200B) || cp == 0x2028 ||
           cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

// The page's title on one line: controls and white space runs become one
// space, reordering marks go, at most kPopupTitleChars characters. Invalid
// UTF-8 has been replaced by the engine already; a stray byte is dropped.
std::string one_line_title(std::string_view title) {
    std::string out;
    std::vector<size_t> starts;  // where each character of `out` starts, while that matters
    bool pending_space = false;
    auto append = [&](std::string_view bytes) {
        if (starts.size() == kPopupTitleChars) {
            // One more would not fit: the last one makes room for the ellipsis.
            out.resize(starts.back());
            out += "…";
            return false;
        }
        starts.push_back(out.size());
        out += bytes;
        return true;
    };
    for (size_t pos = 0; pos < title.size();) {
        const size_t length = std::min(char_length(static_cast<unsigned char>(title[pos])), title.size() - pos);
        const char32_t cp = decode(title, pos, length);
        const std::string_view bytes = title.substr(pos, length);
        pos += length;
        if ((static_cast<unsigned char>(bytes[0]) & 0xC0) == 0x80 || utf8::is_reordering_mark(cp)) continue;
        if (is_control(cp) || is_space(cp)) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space && !append(" ")) return out;
        pending_space = false;
        if (!append(bytes)) return out;
    }
    return out;
}

// What the popup shows of its address: the host (and a port the address
// names); for an address without a host, its scheme ("about:blank" whole).
std::string shown_host(std::string_view address) {
    const auto parsed = url::parse_absolute(address);
    if (!parsed) return std::string(address.substr(0, std::min<size_t>(address.size(), 64)));
    if (!parsed->host.empty())
        return parsed->host + (parsed->port >= 0 ? ":" + std::to_string(parsed->port) : std::string());
    if (parsed->scheme == "about") return "about:" + parsed->path.substr(0, 32);
    return parsed->scheme + ":";
}

double clamp_extent(double extent) {
    if (!std::isfinite(extent)) return kSmallestPopupExtent;
    return std::clamp(std::round(extent), kSmallestPopupExtent, static_cast<double>(platform::kLargestWindowExtent));
}

}  // namespace

RoutedNewWindow route_new_window(const platform::NewWindowRequest& request, const std::string& base_url,
                                 const std::function<bool(const std::string&)>& may_open_externally) {
    // The engine lets only requests made in a user's click or key press
    // through its popup blocker.
    if (!request.unrelated) return {NewWindowRoute::popup, {}};
    // A page may not send the user anywhere on its own.
    if (!request.user_gesture) return {NewWindowRoute::refused, "a new window without the user's click"};
    const auto target = url::parse_absolute(request.url);
    const auto base = url::parse_absolute(base_url);
    if (target && base && url::same_origin(*target, *base)) return {NewWindowRoute::app_window, {}};
    if (may_open_externally && may_open_externally(request.url)) return {NewWindowRoute::system_browser, {}};
    return {NewWindowRoute::refused, "a new window on an address the system browser may not open"};
}

std::string popup_title(std::string_view page_title, std::string_view url) {
    const std::string title = one_line_title(page_title);
    const std::string host = url.empty() ? std::string() : shown_host(url);
    if (title.empty()) return host;
    if (host.empty()) return title;
    return title + " — " + host;
}

platform::PopupPlacement place_popup(const platform::PopupFrame& requested,
                                     const std::vector<platform::Monitor>& monitors) {
    platform::PopupPlacement placement;
    placement.inner_size = {clamp_extent(requested.inner_size.width), clamp_extent(requested.inner_size.height)};
    if (!std::isfinite(requested.x) || !std::isfinite(requested.y)) return placement;
    // The monitors in logical pixels, as the page's numbers are.
    std::vector<platform::Monitor> logical;
    for (const platform::Monitor& monitor : monitors) {
        const double scale = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
        logical.push_back({.x = static_cast<int32_t>(monitor.x / scale),
                           .y = static_cast<int32_t>(monitor.y / scale),
                           .width = static_cast<uint32_t>(monitor.width / scale),
                           .height = static_cast<uint32_t>(monitor.height / scale)});
    }
    constexpr double limit = 1 << 30;  // far beyond any desktop, far within an int
    const auto x = static_cast<int32_t>(std::clamp(std::round(requested.x), -limit, limit));
    const auto y = static_cast<int32_t>(std::clamp(std::round(requested.y), -limit, limit));
    const auto width = static_cast<uint32_t>(placement.inner_size.width);
    const auto height = static_cast<uint32_t>(placement.inner_size.height);
    const bool on_a_monitor = std::ranges::any_of(logical, [&](const platform::Monitor& monitor) {
        return services::window_state::intersects(monitor, x, y, width, height);
    });
    if (on_a_monitor)
        placement.position = services::window_state::keep_title_bar_reachable(logical, x, y, width, height);
    return placement;
}

std::string next_free_label(std::string_view prefix, unsigned& next,
                            const std::function<bool(const std::string&)>& taken) {
    for (;; ++next) {
        std::string label = std::string(prefix) + std::to_string(next);
        if (!taken(label)) {
            ++next;
            return label;
        }
    }
}

std::optional<std::string> NewWindows::on_request(const platform::NewWindowRequest& request) {
    auto may_open = [this](const std::string& text) { return shell_open_ && shell_open_->may_open(text).has_value(); };
    const RoutedNewWindow routed = route_new_window(request, app_.context.base_url, may_open);
    auto taken = [this](const std::string& label) { return app_.platform.has_window(label); };
    switch (routed.route) {
    case NewWindowRoute::popup:
        return next_free_label(config::kPopupLabelPrefix, next_popup_, taken);
    case NewWindowRoute::app_window: {
        // Like the main window, on the page the link names; the first free
        // number, so that the second such window of every run comes back
        // where the user left the second one.
        unsigned first = 1;
        const config::MainWindow& main = app_.context.main_window;
        platform::WindowSpec spec{.label = next_free_label(kAppWindowPrefix, first, taken),
                                  .url = request.url,
                                  .title = main.title,
                                  .inner_size = main.size,
                                  .min_inner_size = main.min_size};
        if (auto created = create_window(app_, spec); !created)
            app_logger().warn("cannot open a window for a link: {}", created.error());
        return std::nullopt;
    }
    case NewWindowRoute::system_browser:
        if (auto opened = shell_open_->open_for_user(request.url); !opened)
            app_logger().warn("cannot open a link in the system browser: {}", opened.error());
        return std::nullopt;
    case NewWindowRoute::refused:
        // The address stays out of the log: a sign-in code may travel in it.
        app_logger().info("new window refused: {}", routed.reason);
        return std::nullopt;
    }
    return std::nullopt;
}

platform::PopupPlacement NewWindows::place(const platform::PopupFrame& requested) const {
    return place_popup(requested, app_.platform.monitors());
}

void NewWindows::on_page_changed(const std::string& label, const std::string& title, const std::string& url) {
    if (!config::is_popup_label(label)) return;
    (void)app_.platform.set_window_title(label, popup_title(title, url));
}

}  // namespace kavro
