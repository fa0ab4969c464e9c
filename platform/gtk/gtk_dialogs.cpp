#include "platform/gtk/gtk_dialogs.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/gtk/gobject_ptr.h"

namespace kavro::platform::gtk {

namespace {

// ---------------------------------------------------------- message boxes --

struct KindType {
    MessageKind kind;
    GtkMessageType type;
};
constexpr KindType kKindTypes[] = {
    {MessageKind::info, GTK_MESSAGE_INFO},
    {MessageKind::warning, GTK_MESSAGE_WARNING},
    {MessageKind::error, GTK_MESSAGE_ERROR},
};

// The desktop's own labels, with their mnemonics, in the desktop's language
// (GTK's translations).
struct StandardLabel {
    std::string_view label;
    const char* shown;
};
constexpr StandardLabel kStandardLabels[] = {
    {"Ok", "_OK"},
    {"Cancel", "_Cancel"},
    {"Yes", "_Yes"},
    {"No", "_No"},
};

// A page's label is shown as written: "_" is doubled so that it is not read
// as a mnemonic mark.
std::string shown_label(const MessageButton& button) {
    if (button.standard)
        for (const StandardLabel& row : kStandardLabels)
            if (row.label == button.label) return g_dgettext("gtk30", row.shown);
    std::string out;
    for (char c : button.label) {
        out += c;
        if (c == '_') out += '_';
    }
    return out;
}

// Lives as long as the box; settles the call once, from the response or,
// when the box goes without one (its window went away), from its destroy.
struct PendingBox {
    MessageBoxDone done;

    static void on_response(GtkDialog* dialog, gint response, gpointer data) {
        auto done = std::exchange(static_cast<PendingBox*>(data)->done, nullptr);
        gtk_widget_destroy(GTK_WIDGET(dialog));  // frees the record
        // Buttons answer with their index; closing (Escape, the window's
        // close button) answers with a negative response.
        if (done) done(response >= 0 ? std::optional<size_t>(static_cast<size_t>(response)) : std::nullopt);
    }
    static void on_destroy(GtkWidget*, gpointer data) {
        if (auto done = std::exchange(static_cast<PendingBox*>(data)->done, nullptr)) done(std::nullopt);
    }
};

// ----------------------------------------------------------- file pickers --

struct ActionRow {
    PickerKind kind;
    GtkFileChooserAction action;
    bool multiple;
};
constexpr ActionRow kActions[] = {
    {PickerKind::open_file, GTK_FILE_CHOOSER_ACTION_OPEN, false},
    {PickerKind::open_files, GTK_FILE_CHOOSER_ACTION_OPEN, true},
    {PickerKind::open_folder, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, false},
    {PickerKind::open_folders, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, true},
    {PickerKind::save_file, GTK_FILE_CHOOSER_ACTION_SAVE, false},
};

std::vector<PickedEntry> picked_entries(GtkFileChooser* chooser) {
    std::vector<PickedEntry> entries;
    GSList* files = gtk_file_chooser_get_files(chooser);
    for (GSList* item = files; item; item = item->next) {
        auto* file = static_cast<GFile*>(item->data);
        if (GText path{g_file_get_path(file)})
            entries.push_back({path.get(), true});
        else
            entries.push_back({GText(g_file_get_uri(file)).get(), false});
    }
    g_slist_free_full(files, g_object_unref);
    return entries;
}

// One picker on screen. Owns the chooser; settles the call once, from the
// response or when the parent window goes away, and then deletes itself.
class PendingPicker {
public:
    PendingPicker(GtkFileChooserNative* chooser, GtkWindow* parent, FilePickerDone done)
        : chooser_(GObjectPtr<GtkFileChooserNative>::adopt(chooser)), parent_(parent), done_(std::move(done)) {
        g_signal_connect(chooser, "response", G_CALLBACK(on_response), this);
        if (parent_) g_signal_connect(parent_, "destroy", G_CALLBACK(on_parent_destroyed), this);
    }

    void show() { gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_.get())); }

private:
    static void on_response(GtkNativeDialog* chooser, gint response, gpointer data) {
        std::optional<std::vector<PickedEntry>> picked;
        if (response == GTK_RESPONSE_ACCEPT) picked = picked_entries(GTK_FILE_CHOOSER(chooser));
        static_cast<PendingPicker*>(data)->settle(std::move(picked));
    }
    static void on_parent_destroyed(GtkWidget*, gpointer data) {
        static_cast<PendingPicker*>(data)->settle(std::nullopt);
    }

    void settle(std::optional<std::vector<PickedEntry>> picked) {
        std::unique_ptr<PendingPicker> self(this);
        g_signal_handlers_disconnect_by_data(chooser_.get(), this);
        if (parent_) g_signal_handlers_disconnect_by_data(parent_, this);
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser_.get()));
        done_(std::move(picked));
    }

    GObjectPtr<GtkFileChooserNative> chooser_;
    GtkWindow* parent_;  // watched: the destroy handler settles before it goes
    FilePickerDone done_;
};

}  // namespace

void show_message_box(GtkWindow* parent, const MessageBoxSpec& spec, MessageBoxDone done) {
    GtkMessageType type = GTK_MESSAGE_INFO;
    for (const KindType& row : kKindTypes)
        if (row.kind == spec.kind) type = row.type;
    const auto flags = parent ? GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT) : GtkDialogFlags(0);
    // The text is a format argument, never a format or markup.
    GtkWidget* dialog = gtk_message_dialog_new(parent, flags, type, GTK_BUTTONS_NONE, "%s", spec.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), spec.title.c_str());
    for (size_t i = 0; i < spec.buttons.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(dialog), shown_label(spec.buttons[i]).c_str(), static_cast<gint>(i));
    // Return presses the first button; Escape closes without one.
    if (!spec.buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);

    auto* pending = new PendingBox{std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(PendingBox::on_response), pending);
    g_signal_connect_data(dialog, "destroy", G_CALLBACK(PendingBox::on_destroy), pending,
                          [](gpointer data, GClosure*) { delete static_cast<PendingBox*>(data); }, GConnectFlags(0));
    gtk_widget_show(dialog);
}

void show_file_picker(GtkWindow* parent, const FilePickerSpec& spec, FilePickerDone done) {
    const ActionRow* row = &kActions[0];
    for (const ActionRow& candidate : kActions)
        if (candidate.kind == spec.kind) row = &candidate;
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        spec.title.empty() ? nullptr : spec.title.c_str(), parent, row->action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), parent != nullptr);
    gtk_file_chooser_set_select_multiple(chooser, row->multiple);
    if (row->action == GTK_FILE_CHOOSER_ACTION_SAVE) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (spec.can_create_folders) gtk_file_chooser_set_create_folders(chooser, *spec.can_create_folders);

    if (!spec.folder.empty()) {
        auto folder = GObjectPtr<GFile>::adopt(g_file_new_for_path(spec.folder.c_str()));
        gtk_file_chooser_set_current_folder_file(chooser, folder.get(), nullptr);
    }
    if (!spec.file_name.empty()) {
        if (row->action == GTK_FILE_CHOOSER_ACTION_SAVE) {
            gtk_file_chooser_set_current_name(chooser, spec.file_name.c_str());
        } else if (!spec.folder.empty()) {
            // Opening: the named entry is selected when it exists.
            GText path(g_build_filename(spec.folder.c_str(), spec.file_name.c_str(), nullptr));
            auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.get()));
            gtk_file_chooser_select_file(chooser, file.get(), nullptr);
        }
    }
    for (const FileFilter& filter : spec.filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();  // floating: the chooser takes it
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const std::string& extension : filter.extensions)
            gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
        gtk_file_chooser_add_filter(chooser, gtk_filter);
    }

    (new PendingPicker(native, parent, std::move(done)))->show();
}

}  // namespace kavro::platform::gtk
