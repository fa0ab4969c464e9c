/*
 * Plays the platform in memory: requests become log lines and changes to stored windows, trays,
 * menus and dialogs. Calls that create, focus, close or change a window are logged before they can
 * fail, so the log shows attempts and not just successes. Tests inject failures through one-shot
 * texts, which are cleared on use, or through maps keyed by label or operation, which stay in
 * force. The mutex covers posted tasks, scripts and started programs; the log and the windows are
 * used without it.
 */
#include "tests/fakes/fake_platform.h"

#include <stdexcept>

namespace kavro::testing {

// Does not loop: it returns as soon as on_ready does, with the status of the last exit request or
// 0 if there was none.
int FakePlatform::run(platform::PlatformHost&, std::function<void()> on_ready) {
    calls.push_back("run");
    if (on_ready) on_ready();
    return exit_status.value_or(0);
}

void FakePlatform::request_exit(int status) {
    calls.push_back("request_exit " + std::to_string(status));
    exit_status = status;
}

void FakePlatform::post_to_main(std::function<void()> task) {
    // Run at once, the task finishes before the post call returns and no lock is held, so it may
    // post again.
    if (run_posted_at_once) {
        task();
        return;
    }
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(task));
}

// Worker tasks share the main queue and its order, so they add no concurrency of their own.
void FakePlatform::post_to_worker(std::function<void()> task) { post_to_main(std::move(task)); }

// Empties the queue in posting order. The lock is released around each task, so tasks may post
// others, which run before this returns.
void FakePlatform::run_pending() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) return;
            task = std::move(pending_.front());
            pending_.pop_front();
        }
        task();
    }
}

Result<> FakePlatform::set_application_menu(const platform::Menu& menu) {
    calls.push_back("set_application_menu");
    menus.push_back(menu);
    return {};
}

Result<> FakePlatform::create_tray(const platform::TraySpec& spec) {
    calls.push_back("create_tray " + spec.tooltip);
    // Taking the text clears it, so just this creation fails; its log line stays but no tray is
    // added.
    if (!fail_next_tray.empty()) return fail(std::exchange(fail_next_tray, {}));
    trays.push_back(spec);
    return {};
}

Result<> FakePlatform::create_window(const platform::WindowSpec& spec) {
    calls.push_back("create_window " + spec.label);
    // Comes before the duplicate check, so the injected failure is used up even when the label is
    // already taken.
    if (!fail_next_window.empty()) return fail(std::exchange(fail_next_window, {}));
    if (windows.contains(spec.label))
        return fail("a window with label `" + spec.label + "` already exists");
    Window window{spec, {}, 0};
    // The size comes from the spec; the other geometry fields keep their defaults.
    window.geometry.width = static_cast<uint32_t>(spec.inner_size.width);
    window.geometry.height = static_cast<uint32_t>(spec.inner_size.height);
    windows.emplace(spec.label, std::move(window));
    return {};
}

bool FakePlatform::has_window(const std::string& label) const { return windows.contains(label); }

std::vector<std::string> FakePlatform::window_labels() const {
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows) labels.push_back(label);
    return labels;
}

Result<> FakePlatform::focus_window(const std::string& label) {
    calls.push_back("focus_window " + label);
    // Unlike the one-shot failures, this one repeats until the test removes it, and it applies
    // even if no such window exists.
    if (auto it = focus_failures.find(label); it != focus_failures.end()) return fail(it->second);
    auto it = windows.find(label);
    if (it == windows.end()) return fail("window not found");
    ++it->second.focus_count;
    return {};
}

Result<platform::WindowGeometry> FakePlatform::window_geometry(const std::string& label) const {
    // This query leaves no log line. Its failure is keyed like those of the setters, for example
    // "window_geometry main".
    if (auto failure = window_failures.find("window_geometry " + label); failure != window_failures.end())
        return fail(failure->second);
    auto it = windows.find(label);
    if (it == windows.end()) return fail("window not found");
    return it->second.geometry;
}

Result<> FakePlatform::close_window(const std::string& label) {
    calls.push_back("close_window " + label);
    // The window is forgotten at once, so closing the same label again fails.
    if (windows.erase(label) == 0) return fail("window not found");
    return {};
}

// The common path of the window setters: log, hook, injected failure, lookup, then the change.
// Details go into the log line but not into the failure key: moving "main" to 10, 20 logs
// "set_window_position main 10 20" and looks for a failure under "set_window_position main".
Result<> FakePlatform::change_window(const std::string& operation, const std::string& label,
                                     const std::string& details,
                                     const std::function<void(platform::WindowGeometry&)>& change) {
    calls.push_back(operation + " " + label + (details.empty() ? "" : " " + details));
    // Called before the failure and the window are looked up, so the hook can still affect both.
    if (on_window_operation) on_window_operation(calls.back());
    if (auto failure = window_failures.find(operation + " " + label); failure != window_failures.end())
        return fail(failure->second);
    auto it = windows.find(label);
    if (it == windows.end()) return fail("window not found");
    change(it->second.geometry);
    return {};
}

Result<> FakePlatform::set_window_decorated(const std::string& label, bool decorated) {
    return change_window("set_window_decorated", label, decorated ? "true" : "false",
                         [&](auto& geometry) { geometry.decorated = decorated; });
}

Result<> FakePlatform::set_window_position(const std::string& label, int32_t x, int32_t y) {
    return change_window("set_window_position", label, std::to_string(x) + " " + std::to_string(y),
                         [&](auto& geometry) { geometry.x = x, geometry.y = y; });
}

Result<> FakePlatform::set_window_inner_size(const std::string& label, uint32_t width, uint32_t height) {
    return change_window("set_window_inner_size", label, std::to_string(width) + " " + std::to_string(height),
                         [&](auto& geometry) { geometry.width = width, geometry.height = height; });
}

Result<> FakePlatform::maximize_window(const std::string& label) {
    // Empty details leave no trailing space in the log line.
    return change_window("maximize_window", label, "", [](auto& geometry) { geometry.maximized = true; });
}

Result<> FakePlatform::set_window_fullscreen(const std::string& label, bool fullscreen) {
    return change_window("set_window_fullscreen", label, fullscreen ? "true" : "false",
                         [&](auto& geometry) { geometry.fullscreen = fullscreen; });
}

Result<> FakePlatform::show_window(const std::string& label) {
    return change_window("show_window", label, "", [](auto& geometry) { geometry.visible = true; });
}

void FakePlatform::evaluate_script(const std::string& webview_label, std::string script) {
    // Recorded whether or not the view is known; the text is not run.
    std::lock_guard lock(mutex_);
    evaluations_.push_back({webview_label, std::move(script)});
}

void FakePlatform::evaluate_in_document(const std::string& webview_label, platform::DocumentId document,
                                        std::string script) {
    std::lock_guard lock(mutex_);
    const auto current = documents.find(webview_label);
    // A view without an entry counts as showing document 0. A script meant for another document is
    // dropped silently: with document 3 current, one for document 2 leaves no record.
    if ((current == documents.end() ? 0 : current->second) != document) return;
    evaluations_.push_back({webview_label, std::move(script), document});
}

std::vector<FakePlatform::Evaluation> FakePlatform::evaluations() const {
    // Returns a copy made under the lock, so the caller can read it while scripts are still being
    // added.
    std::lock_guard lock(mutex_);
    return evaluations_;
}

void FakePlatform::show_message_box(const platform::MessageBoxSpec& spec, platform::MessageBoxDone done) {
    calls.push_back("show_message_box " + spec.parent);
    // The callback is kept, not called; the test answers through the stored entry.
    message_boxes.push_back({spec, std::move(done)});
}

void FakePlatform::show_file_picker(const platform::FilePickerSpec& spec, platform::FilePickerDone done) {
    calls.push_back("show_file_picker " + spec.parent);
    file_pickers.push_back({spec, std::move(done)});
}

Result<> FakePlatform::start_detached(const std::vector<std::string>& argv) {
    std::lock_guard lock(mutex_);
    // With both texts set, the first start fails, the second throws and the third is recorded.
    if (!fail_next_start.empty()) return fail(std::exchange(fail_next_start, {}));
    if (!throw_next_start.empty()) throw std::runtime_error(std::exchange(throw_next_start, {}));
    started_.push_back(argv);
    return {};
}

std::vector<std::vector<std::string>> FakePlatform::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

}  // namespace kavro::testing
