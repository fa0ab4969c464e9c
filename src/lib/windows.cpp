#include "src/lib/windows.h"

#include <array>

#include "support/name_rule.h"
#include "support/url.h"
#include "support/utf8.h"

namespace kavro {
namespace {

// One session view of "open_multi_display".
struct SessionView {
    std::string_view label_prefix;
    std::string_view title;
    std::string_view view;
    platform::Size size;
};

constexpr std::array<SessionView, 3> kSessionViews = {{
    {"map_", "Track Map", "map", {800, 600}},
    {"charts_", "Telemetry Charts", "charts", {1000, 600}},
    {"laps_", "Lap Analysis", "laps", {600, 800}},
}};

constexpr platform::Size kProStudioSize{1400, 900};

std::string session_url(const AppHandle& app, std::string_view session_id) {
    // The id goes in verbatim: the web application reads it back as it was sent.
    return app.context.base_url + "/pro?session=" + std::string(session_id);
}

// Focuses the window when the label is open; nothing when it is not.
std::optional<Result<>> focus_if_open(AppHandle app, const std::string& label) {
    if (!app.platform.has_window(label)) return std::nullopt;
    return app.platform.focus_window(label);
}

}  // namespace

std::string session_prefix(std::string_view session_id) {
    return std::string(session_id.substr(0, utf8::floor_char_boundary(session_id, 8)));
}

Result<> create_window(AppHandle app, const platform::WindowSpec& spec) {
    if (!is_valid_label(spec.label)) return fail(std::string(kInvalidLabelText));
    if (!url::parse_absolute(spec.url)) return fail("`" + spec.url + "` is not a valid absolute URL");
    return app.platform.create_window(spec);
}

Result<> open_window(AppHandle app, const std::string& label, const std::string& title,
                     const std::string& route, double width, double height) {
    const std::string address = app.context.base_url + route;
    if (auto focused = focus_if_open(app, label)) return *focused;

    // Guards the windows that get the bridge: a route may choose a page of the
    // web application, never another origin (for example "@other.host/" would
    // turn the base URL's host into user information).
    const auto base = url::parse_absolute(app.context.base_url);
    const auto target = url::parse_absolute(address);
    if (!target) return fail("`" + address + "` is not a valid absolute URL");
    if (!base || target->scheme != base->scheme || target->host != base->host || target->port != base->port)
        return fail("the route `" + route + "` leads away from the web application");

    return create_window(app, {.label = label, .url = address, .title = title,
                               .inner_size = {width, height}, .centered = true});
}

Result<> open_multi_display(AppHandle app, const std::string& session_id) {
    const std::string prefix = session_prefix(session_id);
    const std::string base = session_url(app, session_id);
    for (const SessionView& view : kSessionViews) {
        const std::string label = std::string(view.label_prefix) + prefix;
        if (focus_if_open(app, label)) continue;  // a focusing error does not stop the others
        auto created = create_window(app, {.label = label,
                                           .url = base + "&view=" + std::string(view.view),
                                           .title = std::string(view.title),
                                           .inner_size = view.size,
                                           .centered = false});
        if (!created) return created;
    }
    return {};
}

Result<> open_pro_studio(AppHandle app, const std::string& session_id) {
    const std::string label = "pro_" + session_prefix(session_id);
    if (auto focused = focus_if_open(app, label)) return *focused;
    return create_window(app, {.label = label, .url = session_url(app, session_id),
                               .title = "Kavro Pro Studio", .inner_size = kProStudioSize,
                               .centered = true});
}

}  // namespace kavro
