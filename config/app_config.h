// The compiled-in configuration: one immutable record, built once per
// process (on its own thread, at start-up) and then read from anywhere
// without locking.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/grants.h"
#include "config/scope_cache.h"
#include "platform/platform.h"
#include "support/json.h"
#include "support/result.h"

namespace kavro::config {

// The shell's own version: the package's, the app-version query's and the
// platform information's.
inline constexpr const char* kVersion = "1.0.3";

// Values a deployment chooses when it builds the shell (CMake cache
// variables); each executable's generated main hands them to run().
struct BuildSettings {
    std::string base_url;          // KAVRO_BASE_URL, e.g. "https://app.example.com"
    std::string secondary_origin;  // KAVRO_SECONDARY_ORIGIN
    std::string app_identifier;    // KAVRO_APP_IDENTIFIER, last label "desktop"
    std::string authors;           // KAVRO_AUTHORS
    // Host patterns of the outside services of the content security policy.
    std::string supabase_hosts;          // e.g. "https://*.supabase.co"
    std::string supabase_realtime_hosts; // e.g. "wss://*.supabase.co"
    std::string google_apis_hosts;       // e.g. "https://*.googleapis.com"
    std::string google_static_hosts;     // e.g. "https://*.gstatic.com"
    std::string google_fonts_css_host;   // e.g. "https://fonts.googleapis.com"
    std::string google_fonts_files_host; // e.g. "https://fonts.gstatic.com"
    std::string maptiler_host;           // e.g. "https://api.maptiler.com"
    std::string page_load_timeout;       // KAVRO_PAGE_LOAD_TIMEOUT, whole seconds
    bool console_to_stdout = false;      // KAVRO_CONSOLE_TO_STDOUT
    std::string test_trusted_certificate; // KAVRO_TEST_TRUST_CERT: PEM path, tests only
    std::string capability_file_json;    // KAVRO_CAPABILITY_FILE contents (extra grants), may be empty
    std::string url_scheme = "kavro";    // KAVRO_URL_SCHEME: the scheme of links into the application
    bool devtools = false;               // KAVRO_DEVTOOLS: a development build
};

// One file of the shell's own documents, served at bridge://localhost/<path>.
struct EmbeddedDocument {
    std::string_view path;  // relative, "/"-separated, no leading "/"
    std::string_view bytes;
};

// A compiled-in raw RGBA image.
struct Image {
    uint32_t width = 0, height = 0;
    std::string_view rgba;
    platform::RgbaImage view() const {
        return {width, height, reinterpret_cast<const unsigned char*>(rgba.data())};
    }
};

struct SemVer {
    uint64_t major = 0, minor = 0, patch = 0;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct MainWindow {
    std::string label;
    std::string url;  // base URL + "/app", checked to be absolute
    std::string title;
    platform::Size size;
    platform::Size min_size;
    bool centered = true;
};

struct TrayDeclaration {
    std::string id;  // empty: "main"
    bool icon_is_template = true;
    bool menu_on_left_click = true;
    std::string tooltip;
};

// A scope: allow and deny lists of service-specific values.
struct Scope {
    std::vector<Json> allow;
    std::vector<Json> deny;
};

// The resolved capability.
struct AccessControlSet {
    std::map<std::string, std::vector<GrantEntry>> allowed;
    std::map<std::string, std::vector<GrantEntry>> denied;
    std::map<uint64_t, Scope> command_scopes;
    std::map<std::string, Scope> global_scopes;
    bool app_commands_governed = false;
    // Scope values converted for the services that read them (filled on use).
    ScopeValueCache converted_scopes;
};

struct AppContext {
    std::string product_name;
    std::string version_text;  // "1.0.3"
    std::string identifier;
    PackageInfo package;
    std::string base_url;
    std::string secondary_origin;
    MainWindow main_window;
    std::string content_security_policy;
    bool global_page_api = true;
    TrayDeclaration tray;
    Image window_icon;  // 32 x 32
    Image tray_icon;    // 512 x 512
    std::vector<std::string> icon_set;
    Json plugin_settings;  // {"shell": {"open": true}}
    AccessControlSet acl;
    // How long a window waits for a server's first answer to a page.
    std::chrono::seconds page_load_timeout{30};
    bool console_to_stdout = false;
    std::string test_trusted_certificate;
    // Links "<url_scheme>://<path>?<query>#<fragment>" open the base URL's
    // page at that path (config/app_links.h).
    std::string url_scheme;
    // A development build: pages may open the web views' developer tools
    // ("plugin:webview|internal_toggle_devtools").
    bool devtools = false;
};

// Builds the context from the compiled-in values and the build settings.
// Fails, with a one-line description, when a value is malformed (the main
// window's address is not an absolute URL, a window pattern does not parse).
Result<std::shared_ptr<const AppContext>> build_context(const BuildSettings& settings);

}  // namespace kavro::config
