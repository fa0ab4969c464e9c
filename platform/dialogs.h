// Native dialogs: message boxes and file pickers, shown without blocking the
// event loop.
//
// Threads: every member runs on the event-loop thread, and so does each
// dialog's `done`.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kavro::platform {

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

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // `done` runs once, on the event-loop thread, when the dialog goes away.
    virtual void show_message_box(const MessageBoxSpec& spec, MessageBoxDone done) = 0;
    virtual void show_file_picker(const FilePickerSpec& spec, FilePickerDone done) = 0;
};

}  // namespace kavro::platform
