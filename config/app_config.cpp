/*
 * Turns the build settings and the constants below into the one AppContext the application reads.
 * build_context fills the record step by step, has the helpers check the identifier, version,
 * timeout and images, and returns the first error it meets, so a partly filled context never gets
 * out. The access control comes last, resolved from the built-in capability together with those of
 * an optional capability file.
 */
#include "config/app_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "config/app_links.h"
#include "config/capability.h"
#include "config/csp.h"
#include "support/url.h"

// The compiled-in images, raw RGBA decoded from the icon set at build time.
extern "C" const char kavro_tray_icon_rgba[], kavro_tray_icon_rgba_end[];
extern "C" const char kavro_window_icon_rgba[], kavro_window_icon_rgba_end[];

namespace kavro::config {
namespace {

// Used as the product name, as the package's name and as the tray tooltip, so a change here shows
// in all three.
constexpr const char* kProductName = "Kavro Racing Analytics";
constexpr const char* kDescription = "Kavro Racing Analytics — Desktop";
constexpr const char* kPackageName = "kavro-desktop";

// Empty text counts as not digits, which is what refuses a missing version part as in "1..2". The
// unsigned char parameter keeps bytes above 0x7f within the range isdigit accepts.
bool is_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c); });
}

// "major.minor.patch", each without leading zeros, optionally followed by
// "-pre-release" and "+build", which carry nothing the shell uses.
Result<SemVer> parse_semver(std::string_view text) {
    const auto refuse = [&] { return fail("version `" + std::string(text) + "` is not a semantic version"); };
    std::string_view core = text.substr(0, text.find_first_of("-+"));
    uint64_t parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        const size_t dot = core.find('.');
        const std::string_view part = i < 2 ? core.substr(0, dot) : core;
        // Nineteen digits always fit into 64 bits, so std::stoull cannot throw for being out of
        // range. A lone "0" passes; "01" does not.
        if (!is_digits(part) || (part.size() > 1 && part.front() == '0') || part.size() > 19) return refuse();
        parts[i] = std::stoull(std::string(part));
        if (i < 2) {
            if (dot == std::string_view::npos) return refuse();
            core.remove_prefix(dot + 1);
        }
    }
    return SemVer{parts[0], parts[1], parts[2]};
}

// Reverse-domain: two or more labels of letters, digits and "-", the last
// one "desktop".
Result<> check_identifier(std::string_view identifier) {
    const auto refuse = [&] {
        return fail("application identifier `" + std::string(identifier) +
                    "` is not a reverse-domain name whose last label is \"desktop\"");
    };
    size_t labels = 0;
    std::string_view last;
    // Running up to and including size() gives a trailing dot, or an empty identifier, one last
    // empty label, which is refused. After the final label start is size() + 1 and the loop ends.
    for (size_t start = 0; start <= identifier.size(); ++labels) {
        size_t dot = identifier.find('.', start);
        if (dot == std::string_view::npos) dot = identifier.size();
        last = identifier.substr(start, dot - start);
        if (last.empty() || !std::ranges::all_of(last, [](unsigned char c) { return std::isalnum(c) || c == '-'; }))
            return refuse();
        start = dot + 1;
    }
    // "desktop" alone has one label and is refused; "com.example.desktop" has three and passes.
    if (labels < 2 || last != "desktop") return refuse();
    return {};
}

// Whole seconds from 1 to one day, digits only; empty means the default.
Result<std::chrono::seconds> page_load_timeout(std::string_view text) {
    // Read from a default-constructed context, so the default is written down only in the header.
    if (text.empty()) return AppContext{}.page_load_timeout;
    constexpr uint32_t kOneDay = 24 * 60 * 60;
    uint32_t seconds = 0;
    const char* end = text.data() + text.size();
    // Unsigned: no sign, no space, and an overflow is an error.
    auto [stop, error] = std::from_chars(text.data(), end, seconds);
    // `stop != end` catches trailing text: "30s" parses as 30 but stops at the "s".
    if (error != std::errc{} || stop != end || seconds < 1 || seconds > kOneDay)
        return fail("page load timeout `" + std::string(text) + "` is not a whole number of seconds from 1 to 86400");
    return std::chrono::seconds(seconds);
}

// Checks that an image is square RGBA at 4 bytes a pixel, so side 32 needs 4096 bytes and side 512
// needs 1048576. The result points at the linked-in bytes without copying them, which works
// because they last as long as the process.
Result<Image> embedded_image(const char* name, const char* begin, const char* end, uint32_t side) {
    const size_t size = static_cast<size_t>(end - begin);
    const size_t expected = size_t{side} * side * 4;
    if (size != expected)
        return fail(std::string(name) + " has " + std::to_string(size) + " bytes, expected " +
                    std::to_string(expected));
    return Image{side, side, std::string_view(begin, size)};
}

}  // namespace

Result<std::shared_ptr<const AppContext>> build_context(const BuildSettings& settings) {
    auto context = std::make_shared<AppContext>();
    context->product_name = kProductName;
    context->version_text = kVersion;
    if (auto ok = check_identifier(settings.app_identifier); !ok) return fail(ok.error());
    context->identifier = settings.app_identifier;

    // The constant is parsed too, so a malformed edit of kVersion makes start-up fail here.
    // version_text keeps the full text, including a suffix the parsed form drops.
    auto version = parse_semver(kVersion);
    if (!version) return fail(version.error());
    context->package = {kProductName, *version, settings.authors, kDescription, kPackageName};

    context->base_url = settings.base_url;
    context->secondary_origin = settings.secondary_origin;
    MainWindow& window = context->main_window;
    window.label = "main";
    window.url = settings.base_url + "/app";
    // The only check here on the base URL's form: an empty one would leave "/app", which is not
    // absolute.
    if (!url::parse_absolute(window.url))
        return fail("main window URL `" + window.url + "` is not an absolute URL");
    window.title = "Kavro — Kavrolytics";
    window.size = {1280, 800};
    window.min_size = {900, 600};
    window.centered = true;

    context->content_security_policy = content_security_policy(settings);
    context->global_page_api = true;
    context->tray = {"", true, true, kProductName};

    // The side must match the size the icon was decoded at, or building the context fails.
    auto window_icon = embedded_image("window icon", kavro_window_icon_rgba, kavro_window_icon_rgba_end, 32);
    if (!window_icon) return fail(window_icon.error());
    context->window_icon = *window_icon;
    auto tray_icon = embedded_image("tray image", kavro_tray_icon_rgba, kavro_tray_icon_rgba_end, 512);
    if (!tray_icon) return fail(tray_icon.error());
    context->tray_icon = *tray_icon;

    context->icon_set = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
    // A braced list whose elements are all pairs starting with a string becomes a JSON object; any
    // other element would turn it into an array.
    context->plugin_settings = Json{{"shell", Json{{"open", true}}}};
    auto timeout = page_load_timeout(settings.page_load_timeout);
    if (!timeout) return fail(timeout.error());
    context->page_load_timeout = *timeout;
    context->console_to_stdout = settings.console_to_stdout;
    context->test_trusted_certificate = settings.test_trusted_certificate;
    if (auto scheme = check_url_scheme(settings.url_scheme); !scheme) return fail(scheme.error());
    context->url_scheme = settings.url_scheme;
    context->devtools = settings.devtools;

    std::vector<Capability> capabilities = {application_capability()};
    // Empty text means no extra grants and never reaches the parser. Otherwise the file's
    // capabilities are added to the built-in one and do not replace it.
    if (!settings.capability_file_json.empty()) {
        auto extra = parse_capability_file(settings.capability_file_json);
        if (!extra) return fail(extra.error());
        capabilities.insert(capabilities.end(), extra->begin(), extra->end());
    }
    auto acl = resolve_access_control(capabilities);
    if (!acl) return fail(acl.error());
    context->acl = std::move(*acl);
    // Moves the only non-const pointer into the returned one, so callers get read-only access.
    return std::shared_ptr<const AppContext>(std::move(context));
}

}  // namespace kavro::config
