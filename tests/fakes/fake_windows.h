// The window role of the fake platform: windows as records of their spec
// and geometry, with failures a test can inject.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/fakes/call_log.h"

namespace kavro::testing {

class FakeWindows : public virtual platform::Windows {
public:
    struct Window {
        platform::WindowSpec spec;
        platform::WindowGeometry geometry;
        int focus_count = 0;
    };

    explicit FakeWindows(CallLog& log) : log_(log) {}

    Result<> set_window_title(const std::string& label, const std::string& title) override;
    Result<> create_window(const platform::WindowSpec& spec) override;
    bool has_window(const std::string& label) const override;
    std::vector<std::string> window_labels() const override;
    Result<> focus_window(const std::string& label) override;
    Result<platform::WindowGeometry> window_geometry(const std::string& label) const override;
    Result<> close_window(const std::string& label) override;
    Result<> set_window_decorated(const std::string& label, bool decorated) override;
    Result<> set_window_position(const std::string& label, int32_t x, int32_t y) override;
    Result<> set_window_inner_size(const std::string& label, uint32_t width, uint32_t height) override;
    Result<> maximize_window(const std::string& label) override;
    Result<> set_window_fullscreen(const std::string& label, bool fullscreen) override;
    Result<> show_window(const std::string& label) override;
    std::vector<platform::Monitor> monitors() const override { return connected_monitors; }

    std::map<std::string, Window> windows;
    // Failures to inject: the next create_window fails with this text.
    std::string fail_next_window;
    // Windows whose focus fails with this text.
    std::map<std::string, std::string> focus_failures;
    // Window operations that fail with a text, by "<operation> <label>"
    // ("window_geometry main", "set_window_inner_size main", ...).
    std::map<std::string, std::string> window_failures;
    std::vector<platform::Monitor> connected_monitors{{.x = 0, .y = 0, .width = 1920, .height = 1080}};
    // Called with each window operation's record as it is made, as the
    // desktop's own reactions would come.
    std::function<void(const std::string& call)> on_window_operation;

private:
    // Records "<operation> <label> <details>", then changes the window's
    // geometry, or fails as asked or with "window not found".
    Result<> change_window(const std::string& operation, const std::string& label, const std::string& details,
                           const std::function<void(platform::WindowGeometry&)>& change);

    CallLog& log_;
};

}  // namespace kavro::testing
