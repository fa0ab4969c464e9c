/*
 * Shows the application menu in the windows and carries out what is chosen from it. The platform
 * holds the one current menu; a handle reaches it through a weak reference and a generation
 * number, and a successful change through the handle ends in show_application_menu(), which goes
 * over the windows again. Choices travel the other way: menu_choices() wraps them in a posted
 * task, which either runs a standard action through perform() or passes the item's id to the given
 * callback.
 */
#include "platform/gtk/gtk_platform_internal.h"

namespace kavro::platform::gtk {

namespace {

struct EditingCommand {
    StandardAction action;
    const char* command;
};
// perform() searches this table for an action it has no case for; one missing here too does
// nothing.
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

// The application menu as the core holds it. Only the latest handle acts: a
// menu set again replaces the one before, and the earlier handle's end must
// not take the new menu away.
class GtkMenuHandle final : public MenuHandle {
public:
    GtkMenuHandle(std::weak_ptr<GtkPlatform::Liveness> platform, unsigned generation)
        : platform_(std::move(platform)), generation_(generation) {}
    ~GtkMenuHandle() override {
        GtkPlatform* owner = current();
        if (!owner) return;
        // Menu bars already built lose their items; windows made from now
        // on get none.
        owner->application_menu_.reset();
        owner->application_menu_items_ = nullptr;
        owner->show_application_menu();
    }
    GtkMenuHandle(const GtkMenuHandle&) = delete;
    GtkMenuHandle& operator=(const GtkMenuHandle&) = delete;

    void set_menu(const Menu& menu, MenuItemChosen on_item) override {
        GtkPlatform* owner = current();
        if (!owner) return;
        owner->application_menu_ = menu;
        owner->application_menu_items_ = std::move(on_item);
        owner->show_application_menu();
    }

    Result<> change_item(const std::string& id, const MenuItemChange& change) override {
        GtkPlatform* owner = current();
        // A stale handle reports success without changing anything. Only a failed
        // change_menu_entry() comes back as an error, and then the menu bars are not refreshed.
        if (!owner) return {};
        if (auto changed = change_menu_entry(owner->application_menu_->entries, id, change); !changed) return changed;
        owner->show_application_menu();
        return {};
    }

private:
    GtkPlatform* current() const {
        KAVRO_ASSERT_EVENT_LOOP_THREAD();
        auto alive = platform_.lock();
        GtkPlatform* owner = alive ? alive->platform : nullptr;
        // Null once the platform is gone, the menu has been taken away or a later
        // set_application_menu() has raised the count: with the count at 3, a handle made as 2 no
        // longer acts. Past this check application_menu_ holds a value, which change_item() relies
        // on when it dereferences it.
        return owner && owner->application_menu_ && owner->menu_generation_ == generation_ ? owner : nullptr;
    }

    std::weak_ptr<GtkPlatform::Liveness> platform_;
    unsigned generation_;
};

Result<std::unique_ptr<MenuHandle>> GtkPlatform::set_application_menu(const Menu& menu) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    application_menu_ = menu;
    application_menu_items_ = nullptr;
    show_application_menu();
    // Raising the count makes earlier handles stale, so when a caller assigns this result over its
    // old handle, the old one's destructor leaves the new menu in place. The item callback stays
    // null until set_menu() brings one.
    return std::make_unique<GtkMenuHandle>(liveness_, ++menu_generation_);
}

void GtkPlatform::show_application_menu() {
    for (auto& [label, window] : windows_)
        if (!window->own_menu) show_menu_bar(*window);
}

// The window is remembered by label, not by pointer, because it may close before the task runs;
// find() looks it up at that moment, and perform() accepts null.
std::shared_ptr<MenuActivated> GtkPlatform::menu_choices(const std::string& label, MenuItemChosen on_item) {
    return std::make_shared<MenuActivated>(
        [weak = std::weak_ptr<Liveness>(liveness_), label, on_item = std::move(on_item)](
            std::optional<StandardAction> action, const std::string& item_id) {
            // After the menu has closed and the activation's signal is over:
            // what it does may close the window that holds the menu.
            post_task([weak, label, on_item, action, item_id] {
                auto alive = weak.lock();
                GtkPlatform* owner = alive ? alive->platform : nullptr;
                if (!owner) return;
                if (action)
                    owner->perform(*action, owner->find(label));
                else if (on_item)
                    on_item(item_id);
            });
        });
}

void GtkPlatform::perform(StandardAction action, NativeWindow* window) {
    switch (action) {
    case StandardAction::about:
        // The dialog may have no parent, so this works without a window; the last nullptr ends the
        // property list.
        gtk_show_about_dialog(window ? window->window.get() : nullptr, "program-name", product_name_.c_str(),
                              "version", version_text_.c_str(), "logo", window_icon_.get(), nullptr);
        return;
    case StandardAction::quit:
        request_quit();  // the pages are asked first
        return;
    case StandardAction::services:
    case StandardAction::hide:
    case StandardAction::hide_others:
    case StandardAction::show_all:
    case StandardAction::bring_all_to_front:
        return;
    default:
        break;
    }
    // The actions handled above do without a window; those below act on one.
    if (!window) return;
    GtkWindow* gtk_window = window->window.get();
    switch (action) {
    case StandardAction::close_window:
        // Asks for the close as the title bar's button does, so a delete-event handler can still
        // refuse it.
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
