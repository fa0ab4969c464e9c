// Remembering every window's geometry by label: restored as a window is
// created, tracked while it lives, written to the state file at exit.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "bridge/service.h"
#include "config/app_config.h"
#include "services/window_state/saved_state.h"

namespace kavro::services {

// The application configuration directory, the base directory "AppConfig":
// on Linux the user's configuration directory joined with the application
// identifier.
Result<std::filesystem::path> app_config_dir(const config::AppContext& context, std::string_view os_name);

class WindowStateService final : public bridge::Service {
public:
    using StateFlags = window_state::StateFlags;

    struct Settings {
        std::string file_name = ".window-state.json";
        StateFlags flags;  // what the hooks capture, save and restore
    };
    // Where the state file lives.
    using DirectoryResolver =
        std::function<Result<std::filesystem::path>(const config::AppContext&, std::string_view os_name)>;

    WindowStateService();
    WindowStateService(Settings settings, DirectoryResolver directory);

    std::string_view name() const override { return "window-state"; }
    // Loads the state file; a missing or faulty file starts an empty map.
    Result<> init(bridge::ServiceHost& host) override;
    // "save_window_state", "restore_state" and "filename". All three answer
    // on the event-loop thread, which owns the windows they touch.
    bool handle(bridge::Call& call) override;
    void on_window_created(const std::string& label) override;
    void on_window_event(const std::string& label, const platform::WindowEvent& event) override;
    void on_exit() override;

    // Applies the saved state of the window with that label, or captures the
    // window when there is none; event-loop thread.
    Result<> restore_state(const std::string& label, StateFlags flags);
    // Refreshes the entries of the open windows and writes the state file;
    // event-loop thread.
    Result<> save_window_state(StateFlags flags);

    window_state::SavedStateMap saved_states() const;

private:
    // Held for a whole restore; guards no data. The tracking only looks
    // whether it is held and then ignores the event, so it never waits,
    // even on the thread that holds it.
    class RestoreLock {
    public:
        void lock() {
            mutex_.lock();
            held_ = true;
        }
        void unlock() {
            held_ = false;
            mutex_.unlock();
        }
        bool held() const { return held_; }

    private:
        std::mutex mutex_;
        std::atomic<bool> held_{false};
    };

    struct Tracking {
        StateFlags flags;
        // Whether the entry's x, y were taken while the window was maximized
        // or fullscreen: prev_x, prev_y then already hold the position to
        // come back to.
        bool enlarged_position = false;
    };

    Result<> update_state(const std::string& label, window_state::SavedWindowState& entry, StateFlags flags);
    Result<std::filesystem::path> state_file() const;
    void track_resize(const std::string& label, const platform::WindowEvent& event, StateFlags flags);
    void track_move(const std::string& label, const platform::WindowEvent& event, Tracking& tracking);
    void capture_on_close(const std::string& label, StateFlags flags);

    void save_command(bridge::Call& call);
    void restore_command(bridge::Call& call);
    void filename_command(bridge::Call& call);

    Settings settings_;
    DirectoryResolver directory_;
    platform::Platform* platform_ = nullptr;
    const config::AppContext* context_ = nullptr;

    RestoreLock restore_lock_;  // taken before map_mutex_
    mutable std::mutex map_mutex_;
    window_state::SavedStateMap map_;
    // The windows whose events are tracked; event-loop thread only.
    std::map<std::string, Tracking> tracked_;
};

}  // namespace kavro::services
