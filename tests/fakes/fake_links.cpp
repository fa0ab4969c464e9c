/*
 * Handles loading an address into a window and raising one, on the stored windows alone. Both
 * calls are logged before the label is looked up, so a failed call shows in the log too.
 */
#include "tests/fakes/fake_platform.h"

namespace kavro::testing {

Result<> FakePlatform::load_url(const std::string& label, const std::string& url) {
    calls.push_back("load_url " + label + " " + url);
    auto it = windows.find(label);
    if (it == windows.end()) return fail("window not found");
    it->second.spec.url = url;
    return {};
}

Result<> FakePlatform::raise_window(const std::string& label, const std::string& startup_id) {
    calls.push_back("raise_window " + label + " " + startup_id);
    auto it = windows.find(label);
    if (it == windows.end()) return fail("window not found");
    // Raising also shows a hidden or minimized window.
    it->second.geometry.visible = true;
    it->second.geometry.minimized = false;
    ++it->second.focus_count;
    return {};
}

}  // namespace kavro::testing
