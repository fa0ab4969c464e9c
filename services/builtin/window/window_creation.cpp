/*
 * Turns the `options` object of a page's create command into a WindowOptions, settles which
 * address the new window loads, and creates the window. Tables drive the decoding and part of the
 * applying: a row pairs an option name or a platform flag with a pointer to a WindowOptions
 * member, so one loop serves a whole group. Decoding touches no window. Creation checks the label
 * and the address first, then creates, then applies what is left to the existing window; failures
 * up to and including the creation reach the caller, later ones are dropped.
 */
#include "services/builtin/window/window_creation.h"

#include <algorithm>

#include "bridge/args.h"
#include "services/builtin/window/window_values.h"
#include "support/name_rule.h"
#include "support/url.h"

namespace kavro::services::window {
namespace {

using bridge::args::NumberRange;

// The range is inclusive at both ends, and its bounds are quoted in the failure text.
struct NumberOption {
    const char* name;
    std::optional<double> WindowOptions::*member;
    NumberRange range;
};
// A row here gets an option read, range-checked and stored, nothing more: create_page_window has
// to use the member for it to have an effect.
constexpr NumberOption kNumberOptions[] = {
    {"width", &WindowOptions::width, kWindowSide},          {"height", &WindowOptions::height, kWindowSide},
    {"x", &WindowOptions::x, kWindowCoordinate},            {"y", &WindowOptions::y, kWindowCoordinate},
    {"minWidth", &WindowOptions::min_width, kSizeLimit},    {"minHeight", &WindowOptions::min_height, kSizeLimit},
    {"maxWidth", &WindowOptions::max_width, kSizeLimit},    {"maxHeight", &WindowOptions::max_height, kSizeLimit},
};

struct FlagOption {
    const char* name;
    std::optional<bool> WindowOptions::*member;
};
// Eight of these are applied through kAppliedFlags; decorations, maximized, fullscreen and visible
// have calls of their own at the end of create_page_window.
constexpr FlagOption kFlagOptions[] = {
    {"resizable", &WindowOptions::resizable},
    {"decorations", &WindowOptions::decorations},
    {"alwaysOnTop", &WindowOptions::always_on_top},
    {"alwaysOnBottom", &WindowOptions::always_on_bottom},
    {"maximized", &WindowOptions::maximized},
    {"fullscreen", &WindowOptions::fullscreen},
    {"visible", &WindowOptions::visible},
    {"closable", &WindowOptions::closable},
    {"maximizable", &WindowOptions::maximizable},
    {"minimizable", &WindowOptions::minimizable},
    {"skipTaskbar", &WindowOptions::skip_taskbar},
    {"visibleOnAllWorkspaces", &WindowOptions::visible_on_all_workspaces},
};

struct TextOption {
    const char* name;
    std::optional<std::string> WindowOptions::*member;
};
constexpr TextOption kTextOptions[] = {{"url", &WindowOptions::url}, {"title", &WindowOptions::title}};

// The option flags that are window flags, applied once the window exists.
struct AppliedFlag {
    std::optional<bool> WindowOptions::*member;
    platform::WindowFlag flag;
};
constexpr AppliedFlag kAppliedFlags[] = {
    {&WindowOptions::resizable, platform::WindowFlag::resizable},
    {&WindowOptions::closable, platform::WindowFlag::closable},
    {&WindowOptions::maximizable, platform::WindowFlag::maximizable},
    {&WindowOptions::minimizable, platform::WindowFlag::minimizable},
    {&WindowOptions::always_on_top, platform::WindowFlag::always_on_top},
    {&WindowOptions::always_on_bottom, platform::WindowFlag::always_on_bottom},
    {&WindowOptions::skip_taskbar, platform::WindowFlag::skip_taskbar},
    {&WindowOptions::visible_on_all_workspaces, platform::WindowFlag::visible_on_all_workspaces},
};

// Filled in side by side: a page that gives only a width of 1000 gets a window of 1000 by 600.
constexpr platform::Size kDefaultSize{800, 600};

// A member that is absent or null counts as not given.
const Json* given(const Json& options, const char* name) {
    // The pointer returned points into `options`, so it must not outlive that object.
    auto it = options.find(name);
    return it == options.end() || it->is_null() ? nullptr : &*it;
}

// Stops at the first failure, whose text starts with the member's name; WindowOptionsArg::read
// adds the argument and the command around it.
Result<WindowOptions> decode_options(const Json& value) {
    if (!value.is_object()) return fail(bridge::args::type_mismatch(value, "a map of window options"));
    WindowOptions options;
    // The one required member. Since given() treats null as absent, a null label is reported as
    // missing and not as a wrong type.
    const Json* label = given(value, "label");
    if (!label) return fail("missing field `label`");
    if (!label->is_string()) return fail("label: " + bridge::args::type_mismatch(*label, "a string"));
    options.label = label->get<std::string>();
    for (const auto& [name, member] : kTextOptions) {
        const Json* text = given(value, name);
        if (!text) continue;
        if (!text->is_string()) return fail(std::string(name) + ": " + bridge::args::type_mismatch(*text, "a string"));
        options.*member = text->get<std::string>();
    }
    for (const auto& [name, member, range] : kNumberOptions) {
        const Json* number = given(value, name);
        if (!number) continue;
        if (!number->is_number()) return fail(std::string(name) + ": " + bridge::args::type_mismatch(*number, "f64"));
        const double n = number->get<double>();
        // Written as the negation of "within range" so that a NaN, which fails both comparisons,
        // is refused too.
        if (!(n >= static_cast<double>(range.min) && n <= static_cast<double>(range.max)))
            return fail(std::string(name) + ": invalid value: `" + number->dump() + "`, expected a number from " +
                        std::to_string(range.min) + " to " + std::to_string(range.max));
        options.*member = n;
    }
    for (const auto& [name, member] : kFlagOptions) {
        const Json* flag = given(value, name);
        if (!flag) continue;
        if (!flag->is_boolean()) return fail(std::string(name) + ": " + bridge::args::type_mismatch(*flag, "a boolean"));
        options.*member = flag->get<bool>();
    }
    if (const Json* center = given(value, "center")) {
        if (!center->is_boolean()) return fail("center: " + bridge::args::type_mismatch(*center, "a boolean"));
        options.center = center->get<bool>();
    }
    if (options.title) {
        auto title = checked_title(*options.title);
        if (!title) return fail("title: " + title.error());
    }
    return options;
}

// A negative port stands for an address that names none, and is left out: host "localhost" with
// port 8080 ends in "localhost:8080", without a port in "localhost".
std::string origin_of(const url::Url& address) {
    std::string origin = address.scheme + "://" + address.host;
    if (address.port >= 0) origin += ":" + std::to_string(address.port);
    return origin;
}

}  // namespace

Result<WindowOptionsArg::Value> WindowOptionsArg::read(const bridge::Call& call) const {
    // A failure here is passed on as it stands, while one from decode_options is only a detail and
    // gets wrapped below.
    auto value = bridge::args::value(call, key);
    if (!value) return fail(value.error());
    auto options = decode_options(*value);
    if (!options) return fail(bridge::args::invalid_args(key, call.command, options.error()));
    return *options;
}

Result<std::string> page_window_address(const std::optional<std::string>& url, const std::string& caller_origin) {
    const auto caller = url::parse_absolute(caller_origin);
    if (!caller || caller->host.empty())
        return fail("a page without an origin of its own cannot open windows");
    const std::string root = origin_of(*caller);
    std::string address;
    if (!url || url->empty())
        address = root + "/";
    else if (url::parse_absolute(*url))
        address = *url;
    else
        address = root + ((*url)[0] == '/' ? "" : "/") + *url;
    // The finished address is parsed again, so that root, path and absolute url all pass the same
    // comparison of scheme, host and port.
    const auto target = url::parse_absolute(address);
    if (!target) return fail("`" + address + "` is not a valid absolute URL");
    if (target->scheme != caller->scheme || target->host != caller->host || target->port != caller->port)
        return fail("`" + address + "` is not on the origin of the calling page, " + root +
                    ": a page opens windows on its own origin only");
    return address;
}

Result<> create_page_window(platform::Platform& platform, const WindowOptions& options,
                            const std::string& caller_origin, const std::string& default_title) {
    if (!is_valid_label(options.label)) return fail(std::string(kInvalidLabelText));
    auto address = page_window_address(options.url, caller_origin);
    if (!address) return fail(address.error());

    platform::WindowSpec spec{.label = options.label,
                              .url = *address,
                              .title = options.title.value_or(default_title),
                              .inner_size = {options.width.value_or(kDefaultSize.width),
                                             options.height.value_or(kDefaultSize.height)},
                              .centered = options.center};
    // One side given is enough; the other then has a minimum of 0.
    if (options.min_width || options.min_height)
        spec.min_inner_size = platform::Size{options.min_width.value_or(0), options.min_height.value_or(0)};
    // A position needs both coordinates; with only one of them the spec carries none.
    if (options.x && options.y) spec.position = platform::Position{*options.x, *options.y};
    if (auto created = platform.create_window(spec); !created) return created;

    // The window exists and the page is told so whatever happens next: a
    // service may have closed it on creation, and what follows is best effort.
    const std::string& label = options.label;
    auto geometry = platform.window_geometry(label);
    if (!geometry) return {};
    if (options.max_width || options.max_height) {
        const double scale = geometry->scale_factor;
        // The maximum is set in physical pixels, so the logical side is multiplied by the window's
        // scale: 800 at a scale of 1.5 becomes 1200. A side not given takes the largest extent,
        // which leaves it unrestricted while the other is limited. The cap also keeps a large
        // product within what the cast to uint32_t can hold.
        const auto side = [&](const std::optional<double>& logical) {
            return static_cast<uint32_t>(
                std::min<double>(logical ? *logical * scale : platform::kLargestWindowExtent, platform::kLargestWindowExtent));
        };
        (void)platform.set_window_max_size(label, platform::PixelSize{side(options.max_width), side(options.max_height)});
    }
    // Tests whether the option was given, not whether it is true: an explicit false is passed on,
    // an absent option leaves the platform's default.
    for (const auto& [member, flag] : kAppliedFlags)
        if (options.*member) (void)platform.set_window_flag(label, flag, *(options.*member));
    if (options.decorations) (void)platform.set_window_decorated(label, *options.decorations);
    if (options.maximized.value_or(false)) (void)platform.maximize_window(label);
    if (options.fullscreen.value_or(false)) (void)platform.set_window_fullscreen(label, true);
    // An absent `visible` counts as true, so only an explicit false hides the window.
    if (!options.visible.value_or(true)) (void)platform.apply_window_action(label, platform::WindowAction::hide);
    return {};
}

}  // namespace kavro::services::window
