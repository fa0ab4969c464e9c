/*
 * Answers web-view calls from the shared `windows` map and logs those that ask for a change.
 * Logging comes before the label check, so a call for an unknown window fails but still leaves its
 * record. Completion callbacks are parked for the test to run, which lets it decide when a print
 * or a clearing ends and with what result.
 */
#include <sstream>

#include "tests/fakes/fake_platform.h"

namespace kavro::testing {

// The view sits below the menu bar with the window's inner size: 800 by 600 gives {0, 25, 800,
// 600} at the default bar height.
Result<platform::PixelRect> FakePlatform::webview_bounds(const std::string& label) const {
    auto it = windows.find(label);
    if (it == windows.end()) return fail("window not found");
    const auto& geometry = it->second.geometry;
    return platform::PixelRect{0, menu_bar_height, geometry.width, geometry.height};
}

Result<> FakePlatform::toggle_devtools(const std::string& label) {
    calls.push_back("toggle_devtools " + label);
    if (!windows.contains(label)) return fail("window not found");
    return {};
}

Result<> FakePlatform::set_webview_zoom(const std::string& label, double zoom) {
    // Streaming writes 1.5 as "1.5", where std::to_string would give "1.500000".
    std::ostringstream text;
    text << "set_webview_zoom " << label << " " << zoom;
    calls.push_back(text.str());
    if (!windows.contains(label)) return fail("window not found");
    return {};
}

Result<> FakePlatform::print_page(const std::string& label, std::function<void(bool printed)> done) {
    calls.push_back("print_page " + label);
    // Returning here drops `done` uncalled, so `prints` holds callbacks for known windows only.
    if (!windows.contains(label)) return fail("window not found");
    prints.push_back(std::move(done));
    return {};
}

Result<> FakePlatform::set_webview_visible(const std::string& label, bool visible) {
    calls.push_back("set_webview_visible " + label + (visible ? " true" : " false"));
    if (!windows.contains(label)) return fail("window not found");
    return {};
}

Result<> FakePlatform::set_webview_background(const std::string& label, std::optional<platform::Color> color) {
    calls.push_back("set_webview_background " + label + " " + color_record(color));
    if (!windows.contains(label)) return fail("window not found");
    return {};
}

void FakePlatform::clear_browsing_data(std::function<void(Result<>)> done) {
    calls.push_back("clear_browsing_data");
    clearings.push_back(std::move(done));
}

}  // namespace kavro::testing
