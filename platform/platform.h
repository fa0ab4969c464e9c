// The one seam between the shell's core and the desktop.
//
// The core (config, bridge, services, commands, src/lib's assembly) talks to
// the desktop only through `Platform`. The GTK back end (platform/gtk) is the
// real implementation; tests/fakes holds an in-memory one that records what
// the core asked of it. Nothing in this header may name GTK, GLib or WebKit.
//
// Threads: every member of `Platform` is called on the event-loop thread,
// except `post_to_main`, `post_to_worker`, `evaluate_script`,
// `evaluate_in_document` and `start_detached`, which any thread may call.
// Every member of `PlatformHost` is called by the platform on the
// event-loop thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.h"

namespace kavro::platform {

// ---------------------------------------------------------------- windows --

struct Size {
    double width = 0;
    double height = 0;
};

// Everything the shell sets when it creates a window; every other property is
// the platform's default (visible, decorated, resizable, focused, file drops
// allowed, no menu of its own, no maximum size).
struct WindowSpec {
    std::string label;   // also the label of the window's one webview
    std::string url;     // absolute URL the webview loads
    std::string title;
    Size inner_size;     // logical pixels
    std::optional<Size> min_inner_size;
    bool centered = false;
};

// The largest width or height, in physical pixels, a window is given. X11
// addresses pixels with signed 16-bit numbers, so no larger window could be
// shown whole (and the sizes stay far from the limits of an int).
inline constexpr uint32_t kLargestWindowExtent = 32767;

// What a window looks like right now, in physical pixels.
struct WindowGeometry {
    int32_t x = 0, y = 0;            // outer position
    uint32_t width = 0, height = 0;  // inner size
    double scale_factor = 1.0;
    bool maximized = false, minimized = false, visible = true, decorated = true,
         fullscreen = false, focused = false, resizable = true;
};

// One connected monitor: its rectangle in desktop coordinates, physical pixels.
struct Monitor {
    int32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
    double scale_factor = 1.0;
};

// ------------------------------------------------------------ web content --

using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;

// The message-passing transport: the page scripts' `window.ipc.postMessage`
// hands its text to the platform by dispatching a DOM event of this name on
// the window, with the text as the event's detail. The platform's handler
// listens out of the page's reach, in the main frame only, and tells the
// host which document posted.
inline constexpr std::string_view kIpcMessageEvent = "__BRIDGE_IPC_MESSAGE__";

// Each document committed in a webview's main frame gets a new id, unique
// for the whole process (so also across windows that reuse a label); 0
// stands for none yet.
using DocumentId = uint64_t;

// One request of a custom URI scheme ("ipc" or "bridge"), as the webview
// delivered it. `body` holds raw bytes.
struct SchemeRequest {
    std::string method;
    std::string uri;
    Headers headers;
    std::string body;
    DocumentId document = 0;  // "ipc": the webview's document when the request arrived
};

struct SchemeResponse {
    int status = 200;
    std::string content_type;  // empty: none
    Headers headers;           // besides Content-Type
    std::string body;          // raw bytes
};

// Completes one scheme request. May be called from any thread, exactly once;
// the platform carries the response over to the event-loop thread.
using SchemeResponder = std::function<void(SchemeResponse)>;

// ------------------------------------------------------------------ menus --

// A standard action the desktop performs itself; the application adds none
// of its own to the application menu.
enum class StandardAction {
    about, services, hide, hide_others, quit,
    close_window, undo, redo, cut, copy, paste, select_all,
    toggle_fullscreen, minimize, maximize,
};

struct MenuEntry {
    // Exactly one of these kinds: a separator, a standard action, an item
    // with an id (tray menus), or a submenu.
    bool separator = false;
    std::optional<StandardAction> action;
    std::string id;
    std::string text;
    bool enabled = true;
    std::vector<MenuEntry> submenu;
};

struct Menu {
    std::vector<MenuEntry> entries;
};

// ------------------------------------------------------------------- tray --

struct RgbaImage {
    uint32_t width = 0, height = 0;
    const unsigned char* rgba = nullptr;  // width * height * 4 bytes, rows top to bottom
};

struct TraySpec {
    std::string id;          // empty: the platform generates a unique one
    std::optional<RgbaImage> icon;
    bool icon_is_template = false;
    std::string title;
    std::string tooltip;
    std::optional<Menu> menu;
    bool menu_on_left_click = true;
    // Called with the item id when the user chooses a menu item.
    std::function<void(const std::string& item_id)> on_menu_item;
};

// ----------------------------------------------------------- window events --

enum class WindowEventKind {
    resized,          // geometry.width/height
    moved,            // geometry.x/y
    close_requested,  // see PlatformHost::on_close_requested
    destroyed,
    focused,
    blurred,
    scale_changed,    // geometry.scale_factor + size
    theme_changed,    // theme
    drag_enter,       // paths + position
    drag_over,        // position
    drag_drop,        // paths + position
    drag_leave,
};

struct WindowEvent {
    WindowEventKind kind{};
    WindowGeometry geometry;           // current geometry, physical pixels
    std::string theme;                 // "light" or "dark"
    std::vector<std::string> paths;    // dropped files
    int32_t x = 0, y = 0;              // drag position, physical pixels
};

// ---------------------------------------------------------------- dialogs --

enum class MessageKind { info, warning, error };

// One button of a message box: the desktop's own "Ok", "Cancel", "Yes" or
// "No" (`standard`, shown in the desktop's way), or a page's label, shown
// exactly as written.
struct MessageButton {
    std::string label;
    bool standard = false;
};

struct MessageBoxSpec {
    std::string parent;  // label of the window it is modal for; empty or gone: none
    std::string title;
    std::string message;
    MessageKind kind = MessageKind::info;
    std::vector<MessageButton> buttons;  // one to three, in order; the first is the default
};

// The index of the pressed button, or none when the box went away without
// one (closed, or its window went away).
using MessageBoxDone = std::function<void(std::optional<size_t> pressed)>;

enum class PickerKind { open_file, open_files, open_folder, open_folders, save_file };

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot
};

struct FilePickerSpec {
    PickerKind kind = PickerKind::open_file;
    std::string parent;     // as for message boxes
    std::string title;      // empty: the desktop's own
    std::string folder;     // where it starts; empty: the desktop's choice
    std::string file_name;  // proposed name; empty: none
    std::vector<FileFilter> filters;
    std::optional<bool> can_create_folders;
};

struct PickedEntry {
    std::string path;  // a local path; the URI when `local` is false
    bool local = true;
};

// The picked entries in the picker's order, or none when it was cancelled
// (or its window went away).
using FilePickerDone = std::function<void(std::optional<std::vector<PickedEntry>> picked)>;

// ------------------------------------------------------------ the host side --

// What the core provides to the platform: the platform calls it on the
// event-loop thread.
class PlatformHost {
public:
    virtual ~PlatformHost() = default;

    // Scripts to run, in order, at the start of every document of the main
    // frame of the webview about to be created.
    virtual std::vector<std::string> init_scripts(const std::string& window_label,
                                                  const std::string& webview_label) = 0;

    // A request of the "ipc" scheme from the webview with that label.
    virtual void on_ipc_request(const std::string& webview_label, SchemeRequest request,
                                SchemeResponder respond) = 0;

    // A text posted to the "ipc" message handler by the document `document`
    // of the webview's main frame, whose origin (as the engine serialises
    // it, like an "Origin" header) is `origin`. Only the main frame's
    // document can post; frames inside it cannot reach the handler.
    virtual void on_ipc_message(const std::string& webview_label, DocumentId document,
                                std::string text, std::string origin) = 0;

    // A new document was committed in the webview's main frame: whatever
    // belonged to its earlier documents is stale.
    virtual void on_document_committed(const std::string& webview_label, DocumentId document) = 0;

    // A request for one of the shell's own documents ("bridge" scheme).
    virtual SchemeResponse on_document_request(const SchemeRequest& request) = 0;

    // Window lifecycle and changes. `on_window_created` runs once the window
    // and its webview exist but before the window is first shown, so that
    // its geometry can be set without the window jumping. `on_close_requested`
    // returns true when the close is held back (the window stays open).
    virtual void on_window_created(const std::string& label) = 0;
    virtual void on_window_event(const std::string& label, const WindowEvent& event) = 0;
    virtual bool on_close_requested(const std::string& label) = 0;

    // Links into the application.
    // The desktop asks the application to open `links` (the link texts as
    // the desktop passed them, in order), on behalf of the launch whose
    // startup-notification id is `startup_id` (may be empty). Event-loop
    // thread, only after `run`'s `on_ready` has run: links that come
    // earlier wait until then.
    virtual void on_open_links(const std::vector<std::string>& links, const std::string& startup_id) {
        (void)links, (void)startup_id;
    }
};

// --------------------------------------------------------------- platform --

class Platform {
public:
    virtual ~Platform() = default;

    // Event loop. `run` calls `on_ready` once the loop runs, then returns the
    // exit status once the loop has ended (last window closed: 0, or the
    // status given to `request_exit`).
    virtual int run(PlatformHost& host, std::function<void()> on_ready) = 0;
    virtual void request_exit(int status) = 0;
    virtual void post_to_main(std::function<void()> task) = 0;    // any thread
    virtual void post_to_worker(std::function<void()> task) = 0;  // any thread

    // The application menu, which every window created afterwards carries:
    // set before `run`. Tray entries are created on the event-loop thread,
    // before `run` (the configured entry) or once the loop runs (the start-up
    // hook adds the menu entry from `on_ready`).
    virtual Result<> set_application_menu(const Menu& menu) = 0;
    virtual Result<> create_tray(const TraySpec& spec) = 0;

    // Windows, found by label. Creation fails with
    // "a window with label `L` already exists" for a label in use.
    virtual Result<> create_window(const WindowSpec& spec) = 0;
    virtual bool has_window(const std::string& label) const = 0;
    virtual std::vector<std::string> window_labels() const = 0;
    // Brings the window to the front and activates the application when it
    // is visible and not minimized; otherwise does nothing and succeeds.
    virtual Result<> focus_window(const std::string& label) = 0;
    virtual Result<WindowGeometry> window_geometry(const std::string& label) const = 0;
    virtual Result<> close_window(const std::string& label) = 0;

    // Geometry and states, in physical pixels like `WindowGeometry`; each fails
    // with "window not found" for a label not open. A window not yet shown
    // takes them as its initial geometry.
    virtual Result<> set_window_decorated(const std::string& label, bool decorated) = 0;
    virtual Result<> set_window_position(const std::string& label, int32_t x, int32_t y) = 0;  // outer
    virtual Result<> set_window_inner_size(const std::string& label, uint32_t width, uint32_t height) = 0;
    virtual Result<> maximize_window(const std::string& label) = 0;
    virtual Result<> set_window_fullscreen(const std::string& label, bool fullscreen) = 0;
    virtual Result<> show_window(const std::string& label) = 0;
    virtual std::vector<Monitor> monitors() const = 0;

    // Evaluates `script` in the page of the webview with that label; does
    // nothing when the webview is gone. Any thread.
    virtual void evaluate_script(const std::string& webview_label, std::string script) = 0;
    // Evaluates `script` only if `document` is still the webview's document
    // when the evaluation would run: answers, channel messages and event
    // deliveries of a document that was replaced are dropped. Any thread.
    virtual void evaluate_in_document(const std::string& webview_label, DocumentId document,
                                      std::string script) = 0;

    // Facts about the system the platform runs on.
    virtual std::string os_name() const = 0;  // "linux", "macos", ...

    // Native dialogs. Shown without blocking the loop; `done` runs once, on
    // the event-loop thread, when the dialog goes away.
    virtual void show_message_box(const MessageBoxSpec& spec, MessageBoxDone done) = 0;
    virtual void show_file_picker(const FilePickerSpec& spec, FilePickerDone done) = 0;

    // Starts the program `argv[0]`, found through the search path, with the
    // rest as its arguments: no shell, each element one argument, detached
    // (never waited for). Fails with the system's error text. Any thread.
    virtual Result<> start_detached(const std::vector<std::string>& argv) = 0;

    // Links into the application.
    // Loads `url` in the main frame of the window's webview, as a navigation
    // of the page would. Event-loop thread; fails with "window not found".
    virtual Result<> load_url(const std::string& label, const std::string& url) = 0;
    // Shows the window, un-minimized, in front and active, also where
    // `focus_window` would leave it as it is; `startup_id` (may be empty) is
    // the startup-notification id of the launch that asked, which carries
    // the time of the user's action. Event-loop thread; fails with
    // "window not found".
    virtual Result<> raise_window(const std::string& label, const std::string& startup_id) = 0;
};

}  // namespace kavro::platform
