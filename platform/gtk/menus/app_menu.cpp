#include "platform/gtk/gtk_platform_internal.h"

namespace kavro::platform::gtk {

namespace {

struct EditingCommand {
    StandardAction action;
    const char* command;
};
constexpr EditingCommand editing_commands[] = {
    {StandardAction::undo, WEBKIT_EDITING_COMMAND_UNDO},
    {StandardAction::redo, WEBKIT_EDITING_COMMAND_REDO},
    {StandardAction::cut, WEBKIT_EDITING_COMMAND_CUT},
    {StandardAction::copy, WEBKIT_EDITING_COMMAND_COPY},
    {StandardAction::paste, WEBKIT_EDITING_COMMAND_PASTE},
    {StandardAction::select_all, WEBKIT_EDITING_COMMAND_SELECT_ALL},
};

}  // namespace

// ------------------------------------------------------------------ menus --

Result<> GtkPlatform::set_application_menu(const Menu& menu) {
    menu_model_ = GObjectPtr<GMenu>::adopt(build_menu_model(menu.entries));
    return {};
}
void GtkPlatform::perform(StandardAction action, NativeWindow* window) {
    switch (action) {
    case StandardAction::about:
        gtk_show_about_dialog(window ? window->window.get() : nullptr, "program-name", product_name_.c_str(),
                              "version", version_text_.c_str(), "logo", window_icon_.get(), nullptr);
        return;
    case StandardAction::quit:
        request_exit(0);
        return;
    case StandardAction::services:
    case StandardAction::hide:
    case StandardAction::hide_others:
        return;
    default:
        break;
    }
    if (!window) return;
    GtkWindow* gtk_window = window->window.get();
    switch (action) {
    case StandardAction::close_window:
        gtk_window_close(gtk_window);
        return;
    case StandardAction::toggle_fullscreen:
        if (window->state & GDK_WINDOW_STATE_FULLSCREEN)
            gtk_window_unfullscreen(gtk_window);
        else
            gtk_window_fullscreen(gtk_window);
        return;
    case StandardAction::minimize:
        gtk_window_iconify(gtk_window);
        return;
    case StandardAction::maximize:
        if (gtk_window_is_maximized(gtk_window))
            gtk_window_unmaximize(gtk_window);
        else
            gtk_window_maximize(gtk_window);
        return;
    default:
        for (const auto& row : editing_commands)
            if (row.action == action) webkit_web_view_execute_editing_command(window->view.get(), row.command);
        return;
    }
}

}  // namespace kavro::platform::gtk
