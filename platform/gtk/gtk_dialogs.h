// Message boxes and file pickers of the desktop, shown without blocking the
// event loop and answered from the dialog's response.
#pragma once

#include <gtk/gtk.h>

#include "platform/platform.h"

namespace kavro::platform::gtk {

// Both are modal for `parent` (none: for no window) and go away with it;
// `done` runs once on the event-loop thread: with the user's answer, or with
// none when the dialog was closed, cancelled or its window went away.
void show_message_box(GtkWindow* parent, const MessageBoxSpec& spec, MessageBoxDone done);
// A GtkFileChooserNative: the desktop's file-chooser portal where GTK uses
// one (a sandbox), GTK's own chooser otherwise.
void show_file_picker(GtkWindow* parent, const FilePickerSpec& spec, FilePickerDone done);

}  // namespace kavro::platform::gtk
