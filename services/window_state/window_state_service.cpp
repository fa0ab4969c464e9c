#include "services/window_state/window_state_service.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include <spdlog/spdlog.h>

#include "bridge/args.h"
#include "bridge/command_table.h"
#include "bridge/service_host.h"
#include "services/fs/base_dirs.h"
#include "support/atomic_file.h"
#include "support/file_reading.h"

namespace kavro::services {

using window_state::SavedWindowState;
using window_state::StateFlags;

Result<std::filesystem::path> app_config_dir(const config::AppContext& context, std::string_view os_name) {
    auto directory = fs::resolve_base_directory(fs::kAppConfigDirectory, fs::system_sources(context.identifier, os_name));
    if (!directory) return fail(directory.error());
    return std::filesystem::path(*directory);
}

namespace {

// The state file's text, or nothing when there is none to read. It is read
// on the event-loop thread before any window opens: a FIFO at its path must
// not wait for a writer, a device must not be read without end, and a file
// over the largest size is not taken in.
std::optional<std::string> read_state_file(const std::filesystem::path& path) {
    auto opened = file_reading::open_to_read(path.string());
    if (!opened) return std::nullopt;  // none yet, or not readable
    if (!S_ISREG(opened->info.st_mode)) {
        spdlog::warn("the window state file {} is not a regular file; no window's state is restored", path.string());
        return std::nullopt;
    }
    const auto too_large = [&] {
        spdlog::warn("the window state file {} is larger than {} bytes; no window's state is restored", path.string(),
                     window_state::kLargestStateFile);
        return std::nullopt;
    };
    const auto size = static_cast<uint64_t>(opened->info.st_size);
    if (size > window_state::kLargestStateFile) return too_large();
    auto text = file_reading::read_to_end(opened->file.get(), size, window_state::kLargestStateFile);
    if (!text) return std::nullopt;
    if (text->size() > window_state::kLargestStateFile) return too_large();  // it grew
    return std::move(*text);
}

// The `flags` argument: absent or null means the configured flags.
struct FlagsArgument {
    using Value = StateFlags;
    StateFlags configured;
    Result<Value> read(const bridge::Call& call) const {
        auto bits = bridge::args::optional_u32(call, "flags");
        if (!bits) return fail(bits.error());
        if (!*bits) return configured;
        return StateFlags::from_bits(**bits);
    }
};

void answer(bridge::Call& call, const Result<>& outcome) {
    if (outcome)
        call.answer.resolve(nullptr);
    else
        call.answer.reject(outcome.error());
}

}  // namespace

WindowStateService::WindowStateService() : WindowStateService(Settings{}, app_config_dir) {}

WindowStateService::WindowStateService(Settings settings, DirectoryResolver directory)
    : settings_(std::move(settings)), directory_(std::move(directory)) {}

Result<std::filesystem::path> WindowStateService::state_file() const {
    auto directory = directory_(*context_, platform_->os_name());
    if (!directory) return directory;
    return *directory / settings_.file_name;
}

// ------------------------------------------------------------------ start --

Result<> WindowStateService::init(bridge::ServiceHost& host) {
    platform_ = &host.platform();
    context_ = &host.context();
    window_state::SavedStateMap loaded;
    // Whatever goes wrong, the application starts with nothing remembered;
    // the file stays as it is until a save replaces it.
    if (auto path = state_file())
        if (auto text = read_state_file(*path))
            if (auto map = window_state::parse_state_file(*text)) loaded = std::move(*map);
    std::lock_guard lock(map_mutex_);
    map_ = std::move(loaded);
    return {};
}

// ---------------------------------------------------------------- restore --

Result<> WindowStateService::restore_state(const std::string& label, StateFlags flags) {
    std::lock_guard restoring(restore_lock_);
    std::lock_guard lock(map_mutex_);
    platform::Platform& platform = *platform_;
    bool show = true;
    auto it = map_.find(label);
    if (it != map_.end() && it->second != SavedWindowState{}) {
        const SavedWindowState saved = it->second;
        // A file may hold any size; the window gets one it can have.
        const uint32_t width = std::min(saved.width, platform::kLargestWindowExtent);
        const uint32_t height = std::min(saved.height, platform::kLargestWindowExtent);
        // A maximized or fullscreen window's own place is the one from before.
        const bool enlarged = saved.maximized || saved.fullscreen;
        if (flags.has(StateFlags::DECORATIONS))
            if (auto done = platform.set_window_decorated(label, saved.decorated); !done) return done;
        if (flags.has(StateFlags::POSITION)) {
            const std::vector<platform::Monitor> monitors = platform.monitors();
            const bool on_a_monitor = std::ranges::any_of(monitors, [&](const platform::Monitor& monitor) {
                return window_state::intersects(monitor, saved.x, saved.y, width, height);
            });
            // Off every monitor, the desktop places the window.
            if (on_a_monitor) {
                const auto [x, y] = window_state::keep_title_bar_reachable(
                    monitors, enlarged ? saved.prev_x : saved.x, enlarged ? saved.prev_y : saved.y, width, height);
                if (auto done = platform.set_window_position(label, x, y); !done) return done;
            }
        }
        if (flags.has(StateFlags::SIZE))
            if (auto done = platform.set_window_inner_size(label, width, height); !done) return done;
        if (flags.has(StateFlags::MAXIMIZED) && saved.maximized)
            if (auto done = platform.maximize_window(label); !done) return done;
        if (flags.has(StateFlags::FULLSCREEN))
            if (auto done = platform.set_window_fullscreen(label, saved.fullscreen); !done) return done;
        show = saved.visible;
    } else {
        auto geometry = platform.window_geometry(label);
        if (!geometry) return fail(geometry.error());
        SavedWindowState captured;
        if (flags.has(StateFlags::SIZE)) captured.width = geometry->width, captured.height = geometry->height;
        if (flags.has(StateFlags::POSITION)) captured.x = geometry->x, captured.y = geometry->y;
        if (flags.has(StateFlags::MAXIMIZED)) captured.maximized = geometry->maximized;
        if (flags.has(StateFlags::VISIBLE)) captured.visible = geometry->visible;
        if (flags.has(StateFlags::DECORATIONS)) captured.decorated = geometry->decorated;
        if (flags.has(StateFlags::FULLSCREEN)) captured.fullscreen = geometry->fullscreen;
        map_.insert_or_assign(label, captured);
    }
    // A window saved as hidden is not shown, and not hidden either.
    if (flags.has(StateFlags::VISIBLE) && show) {
        if (auto done = platform.show_window(label); !done) return done;
        if (auto done = platform.focus_window(label); !done) return done;
    }
    return {};
}

// ---------------------------------------------------------------- capture --

Result<> WindowStateService::update_state(const std::string& label, SavedWindowState& entry, StateFlags flags) {
    auto geometry = platform_->window_geometry(label);
    if (!geometry) return fail(geometry.error());
    const bool maximized = geometry->maximized;
    const bool minimized =
        (flags.has(StateFlags::SIZE) || flags.has(StateFlags::POSITION)) && geometry->minimized;
    if (flags.has(StateFlags::MAXIMIZED)) entry.maximized = maximized;
    if (flags.has(StateFlags::FULLSCREEN)) entry.fullscreen = geometry->fullscreen;
    if (flags.has(StateFlags::DECORATIONS)) entry.decorated = geometry->decorated;
    if (flags.has(StateFlags::VISIBLE)) entry.visible = geometry->visible;
    // A maximized, fullscreen or minimized window's geometry is not the one
    // to come back to.
    const bool normal = !maximized && !geometry->fullscreen && !minimized;
    if (flags.has(StateFlags::SIZE) && normal && geometry->width > 0 && geometry->height > 0)
        entry.width = geometry->width, entry.height = geometry->height;
    if (flags.has(StateFlags::POSITION) && normal) entry.x = geometry->x, entry.y = geometry->y;
    return {};
}

Result<> WindowStateService::save_window_state(StateFlags flags) {
    auto path = state_file();
    if (!path) return fail(path.error());
    const std::vector<std::string> open = platform_->window_labels();
    std::lock_guard lock(map_mutex_);
    for (auto& [label, entry] : map_) {
        if (std::ranges::find(open, label) == open.end()) continue;  // closed: keeps what it holds
        if (auto updated = update_state(label, entry, flags); !updated) return updated;
    }
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    if (error) return fail(error.message());
    // Whatever is at the path is replaced: a link planted there must not
    // lead the write to another file.
    return atomic_file::replace(path->string(), window_state::state_file_text(map_), atomic_file::LinkAtPath::replace);
}

window_state::SavedStateMap WindowStateService::saved_states() const {
    std::lock_guard lock(map_mutex_);
    return map_;
}

// --------------------------------------------------------------- tracking --

void WindowStateService::on_window_created(const std::string& label) {
    if (!platform_) return;
    (void)restore_state(label, settings_.flags);  // the window opens where the desktop puts it
    bool enlarged = false;
    {
        std::lock_guard lock(map_mutex_);
        const SavedWindowState& entry = map_.try_emplace(label).first->second;
        enlarged = entry.maximized || entry.fullscreen;
    }
    tracked_.insert_or_assign(label, Tracking{settings_.flags, enlarged});
}

void WindowStateService::on_window_event(const std::string& label, const platform::WindowEvent& event) {
    auto it = tracked_.find(label);
    if (it == tracked_.end()) return;
    const StateFlags flags = it->second.flags;
    switch (event.kind) {
    case platform::WindowEventKind::resized:
        return track_resize(label, event, flags);
    case platform::WindowEventKind::moved:
        return track_move(label, event, it->second);
    case platform::WindowEventKind::close_requested:
        return capture_on_close(label, flags);
    case platform::WindowEventKind::destroyed:
        tracked_.erase(it);
        return;
    default:
        return;
    }
}

void WindowStateService::track_resize(const std::string& label, const platform::WindowEvent& event,
                                      StateFlags flags) {
    if (!flags.has(StateFlags::SIZE) || restore_lock_.held()) return;
    // A query that fails counts as "no". A fullscreen window has the
    // screen's size, not its own.
    auto now = platform_->window_geometry(label);
    const bool counts_as_maximized = now && now->decorated && now->resizable && now->maximized;
    if ((now && (now->minimized || now->fullscreen)) || counts_as_maximized) return;
    std::lock_guard lock(map_mutex_);
    if (auto entry = map_.find(label); entry != map_.end())
        entry->second.width = event.geometry.width, entry->second.height = event.geometry.height;
}

void WindowStateService::track_move(const std::string& label, const platform::WindowEvent& event,
                                    Tracking& tracking) {
    if (!tracking.flags.has(StateFlags::POSITION) || restore_lock_.held()) return;
    auto now = platform_->window_geometry(label);
    if (now && now->minimized) return;
    const bool enlarged = now && (now->maximized || now->fullscreen);
    std::lock_guard lock(map_mutex_);
    if (auto entry = map_.find(label); entry != map_.end()) {
        SavedWindowState& saved = entry->second;
        // Maximizing or going fullscreen moves the window: prev_x, prev_y
        // keep where it was before. A window manager may move it there in
        // several steps; only the first shifts, so the steps do not replace
        // that position.
        if (!(enlarged && tracking.enlarged_position)) saved.prev_x = saved.x, saved.prev_y = saved.y;
        saved.x = event.geometry.x, saved.y = event.geometry.y;
    }
    tracking.enlarged_position = enlarged;
}

void WindowStateService::capture_on_close(const std::string& label, StateFlags flags) {
    std::lock_guard lock(map_mutex_);
    if (auto entry = map_.find(label); entry != map_.end()) (void)update_state(label, entry->second, flags);
}

void WindowStateService::on_exit() {
    if (!platform_) return;
    auto saved = save_window_state(settings_.flags);
    if (saved) return;
    // The windows are gone by now: the session's log (standard error) is
    // where the user can still learn that their places were not kept, and
    // why. The old file, if any, is as it was.
    auto path = state_file();
    const std::string line = "cannot save the window state" + (path ? " to " + path->string() : std::string()) +
                             ": " + saved.error() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// --------------------------------------------------------------- commands --

bool WindowStateService::handle(bridge::Call& call) {
    using bridge::RunsOn;
    static constexpr bridge::Command<WindowStateService> kCommands[] = {
        {"save_window_state", RunsOn::event_loop, &WindowStateService::save_command},
        {"restore_state", RunsOn::event_loop, &WindowStateService::restore_command},
        {"filename", RunsOn::event_loop, &WindowStateService::filename_command},
    };
    return bridge::dispatch_command(*platform_, kCommands, *this, call);
}

void WindowStateService::save_command(bridge::Call& call) {
    auto flags = FlagsArgument{settings_.flags}.read(call);
    if (!flags) return call.answer.reject(flags.error());
    answer(call, save_window_state(*flags));
}

void WindowStateService::restore_command(bridge::Call& call) {
    auto read = bridge::args::read(call, bridge::args::Text{"label"}, FlagsArgument{settings_.flags});
    if (!read) return call.answer.reject(read.error());
    const auto& [label, flags] = *read;
    if (!platform_->has_window(label)) return call.answer.reject("Couldn't find window with label: " + label);
    answer(call, restore_state(label, flags));
}

void WindowStateService::filename_command(bridge::Call& call) { call.answer.resolve(settings_.file_name); }

}  // namespace kavro::services
