// An in-memory platform for unit tests: records what the core asked of it
// and runs posted work at once (or when the test says so).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kavro::testing {

class FakePlatform : public platform::Platform {
public:
    struct Window {
        platform::WindowSpec spec;
        platform::WindowGeometry geometry;
        int focus_count = 0;
    };
    struct Evaluation {
        std::string webview;
        std::string script;
        std::optional<platform::DocumentId> document;  // evaluate_in_document only
    };

    // --- Platform ---
    int run(platform::PlatformHost& host, std::function<void()> on_ready) override;
    void request_exit(int status) override;
    void post_to_main(std::function<void()> task) override;
    void post_to_worker(std::function<void()> task) override;
    Result<> set_application_menu(const platform::Menu& menu) override;
    Result<> create_tray(const platform::TraySpec& spec) override;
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
    void evaluate_script(const std::string& webview_label, std::string script) override;
    // Drops the script when `documents` names another document for the
    // webview, as the real platform does once a document was replaced.
    void evaluate_in_document(const std::string& webview_label, platform::DocumentId document,
                              std::string script) override;
    std::string os_name() const override { return "linux"; }
    void show_message_box(const platform::MessageBoxSpec& spec, platform::MessageBoxDone done) override;
    void show_file_picker(const platform::FilePickerSpec& spec, platform::FilePickerDone done) override;
    Result<> start_detached(const std::vector<std::string>& argv) override;
    // Links into the application (fake_links.cpp): recorded as
    // "load_url <label> <url>" (the window's spec.url becomes `url`) and
    // "raise_window <label> <startup id>".
    Result<> load_url(const std::string& label, const std::string& url) override;
    Result<> raise_window(const std::string& label, const std::string& startup_id) override;

    // --- what the test sets up or reads back ---
    // When false, posted tasks wait in `pending` until `run_pending()`.
    bool run_posted_at_once = true;
    void run_pending();

    std::vector<std::string> calls;  // "create_window main", "focus_window main", ...
    std::map<std::string, Window> windows;
    std::vector<platform::TraySpec> trays;
    std::vector<platform::Menu> menus;
    std::vector<Evaluation> evaluations() const;
    // The current document of each webview (absent: 0).
    std::map<std::string, platform::DocumentId> documents;
    std::optional<int> exit_status;
    // Failures to inject: the next create_tray / create_window fails with this text.
    std::string fail_next_tray;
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

    // Dialogs shown, in order; the test answers them through `done`.
    struct MessageBox {
        platform::MessageBoxSpec spec;
        platform::MessageBoxDone done;
    };
    struct FilePicker {
        platform::FilePickerSpec spec;
        platform::FilePickerDone done;
    };
    std::vector<MessageBox> message_boxes;
    std::vector<FilePicker> file_pickers;
    // Programs started, and the failure the next start gives.
    std::vector<std::vector<std::string>> started() const;
    std::string fail_next_start;

private:
    // Records "<operation> <label> <details>", then changes the window's
    // geometry, or fails as asked or with "window not found".
    Result<> change_window(const std::string& operation, const std::string& label, const std::string& details,
                           const std::function<void(platform::WindowGeometry&)>& change);

    mutable std::mutex mutex_;
    std::vector<Evaluation> evaluations_;
    std::vector<std::vector<std::string>> started_;
    std::deque<std::function<void()>> pending_;
};

}  // namespace kavro::testing
