// An in-memory platform for unit tests: one fake per role, composed. It
// records what the core asked of it (`calls`, shared by the roles) and runs
// posted work at once (or when the test says so).
#pragma once

#include "platform/platform.h"
#include "tests/fakes/call_log.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/fake_menus.h"
#include "tests/fakes/fake_trays.h"
#include "tests/fakes/fake_webviews.h"
#include "tests/fakes/fake_windows.h"

namespace kavro::testing {

// CallLog comes first: the roles hold on to it from their construction.
class FakePlatform : public CallLog,
                     public platform::Platform,
                     public FakeHost,
                     public FakeWindows,
                     public FakeWebviews,
                     public FakeDialogs,
                     public FakeMenus,
                     public FakeTrays {
public:
    FakePlatform()
        : FakeHost(log()), FakeWindows(log()), FakeDialogs(log()), FakeMenus(log()), FakeTrays(log()) {}

    // Links into the application (fake_links.cpp): recorded as
    // "load_url <label> <url>" (the window's spec.url becomes `url`) and
    // "raise_window <label> <startup id>".
    Result<> load_url(const std::string& label, const std::string& url) override;
    Result<> raise_window(const std::string& label, const std::string& startup_id) override;

    // A window's web view (fake_webview_pages.cpp): recorded as
    // "toggle_devtools <label>", "set_webview_zoom <label> <zoom>" and
    // "print_page <label>"; a print waits in `prints` until the test
    // calls its `done`.
    Result<platform::PixelRect> webview_bounds(const std::string& label) const override;
    Result<> toggle_devtools(const std::string& label) override;
    Result<> set_webview_zoom(const std::string& label, double zoom) override;
    Result<> print_page(const std::string& label, std::function<void(bool printed)> done) override;
    std::vector<std::function<void(bool printed)>> prints;
    // "set_webview_visible <label> true|false", "set_webview_background
    // <label> <r> <g> <b> <a>|none", "clear_browsing_data"; a clearing waits
    // in `clearings` until the test calls its `done`.
    Result<> set_webview_visible(const std::string& label, bool visible) override;
    Result<> set_webview_background(const std::string& label, std::optional<platform::Color> color) override;
    void clear_browsing_data(std::function<void(Result<>)> done) override;
    std::vector<std::function<void(Result<>)>> clearings;
    int menu_bar_height = 25;  // physical pixels above each web view

private:
    CallLog& log() { return *this; }
};

}  // namespace kavro::testing
