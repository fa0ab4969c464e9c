// The desktop back end: GTK 3 windows holding WebKitGTK web views,
// StatusNotifierItem tray entries over D-Bus.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/platform.h"

namespace kavro::platform::gtk {

// Raw RGBA pixels: width * height * 4 bytes, rows top to bottom. An image
// whose bytes fall short of that is not shown.
struct RgbaPixels {
    uint32_t width = 0, height = 0;
    std::string_view rgba;
};

// What the back end needs to know of the application it runs.
struct Options {
    std::string product_name;  // the application's name (About box, error pages)
    std::string version_text;  // "1.0.3"
    // Reverse-domain identifier: the name on the session bus that makes the
    // launch the only instance, and the windows' class.
    std::string identifier;
    std::string base_url;      // the host a trusted test certificate holds for
    WindowSpec main_window;    // opened again when a later launch asks for it
    RgbaPixels window_icon;
    // How long a window waits for a server's first answer to a page.
    std::chrono::seconds page_load_timeout{30};
    bool console_to_stdout = false;
    std::string test_trusted_certificate;  // a PEM file; tests only
    // Where downloads are saved, read once at start-up; empty: unknown, and
    // downloads are refused.
    std::string downloads_folder;
};

// This launch found the application already running on the session bus and
// asked it to bring its main window forward; it has nothing more to do.
struct HandedOver {};

using PlatformStart = std::variant<std::unique_ptr<Platform>, HandedOver>;

// The platform to run, or HandedOver. Fails with a description when the
// desktop cannot be reached (no display), or when an instance already running
// does not answer.
Result<PlatformStart> create_platform(const Options& options);

}  // namespace kavro::platform::gtk
