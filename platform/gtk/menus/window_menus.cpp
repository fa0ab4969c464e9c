/*
 * Gives windows menus of their own and opens context menus. set_window_menu stores the menu in the
 * NativeWindow under a new generation number and returns a handle holding just the label, that
 * number and a weak reference to the platform. The handle's methods look the window up again
 * through current() and do nothing once it is outdated; otherwise they change the stored menu and
 * have show_menu_bar rebuild the bar. popup_menu instead builds a menu for one use, destroyed
 * after it closes.
 */
#include "platform/gtk/gtk_platform_internal.h"

namespace kavro::platform::gtk {

// A window's own menu as the core holds it: it acts while the window lives
// and this is the window's latest handle.
class GtkWindowMenuHandle final : public MenuHandle {
public:
    GtkWindowMenuHandle(std::weak_ptr<GtkPlatform::Liveness> platform, std::string label, unsigned generation)
        : platform_(std::move(platform)), label_(std::move(label)), generation_(generation) {}
    // A handle replaced by a later set_window_menu finds another generation here and leaves the
    // newer menu alone.
    ~GtkWindowMenuHandle() override {
        auto [owner, window] = current();
        if (!window) return;
        window->own_menu.reset();
        owner->show_menu_bar(*window);  // the application menu again
    }
    GtkWindowMenuHandle(const GtkWindowMenuHandle&) = delete;
    GtkWindowMenuHandle& operator=(const GtkWindowMenuHandle&) = delete;

    void set_menu(const Menu& menu, MenuItemChosen on_item) override {
        auto [owner, window] = current();
        if (!window) return;
        // The generation stays as it is, so this handle remains the current one.
        window->own_menu->menu = menu;
        window->own_menu->on_item = std::move(on_item);
        owner->show_menu_bar(*window);
    }

    // An outdated handle reports success without doing anything. If the entry can't be changed,
    // the error is returned and the bar is not rebuilt.
    Result<> change_item(const std::string& id, const MenuItemChange& change) override {
        auto [owner, window] = current();
        if (!window) return {};
        if (auto changed = change_menu_entry(window->own_menu->menu.entries, id, change); !changed) return changed;
        owner->show_menu_bar(*window);
        return {};
    }

private:
    // Finds the window only while this handle's menu is the one it holds. If the handle carries 4
    // and the menu was set again as 5, the result is two nulls. The pointers are meant for the
    // running call; look them up anew each time.
    std::pair<GtkPlatform*, NativeWindow*> current() const {
        KAVRO_ASSERT_EVENT_LOOP_THREAD();
        auto alive = platform_.lock();
        GtkPlatform* owner = alive ? alive->platform : nullptr;
        NativeWindow* window = owner ? owner->find(label_) : nullptr;
        if (!window || !window->own_menu || window->own_menu->generation != generation_) return {nullptr, nullptr};
        return {owner, window};
    }

    std::weak_ptr<GtkPlatform::Liveness> platform_;
    std::string label_;
    unsigned generation_;
};

Result<std::unique_ptr<MenuHandle>> GtkPlatform::set_window_menu(const std::string& label, const Menu& menu,
                                                                 MenuItemChosen on_item) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    // The handle made below reads the counter again, so nothing in between may raise it.
    window->own_menu = NativeWindow::OwnMenu{menu, std::move(on_item), ++window_menu_generation_};
    show_menu_bar(*window);
    return std::make_unique<GtkWindowMenuHandle>(liveness_, label, window_menu_generation_);
}

namespace {

// A context menu goes once it closed, after the activation of the item
// chosen in it (which comes after the menu's "deactivate") has run.
void on_popup_closed(GtkMenuShell* menu, gpointer) {
    // The captured reference keeps the widget's memory until the task runs, even if the window
    // takes the menu down first.
    post_task([menu = GObjectPtr<GtkWidget>::add_ref(GTK_WIDGET(menu))] { gtk_widget_destroy(menu.get()); });
}

}  // namespace

Result<> GtkPlatform::popup_menu(const std::string& label, const Menu& menu, std::optional<MenuPosition> at,
                                 MenuItemChosen on_item) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    GtkWidget* view = GTK_WIDGET(window->view.get());
    GtkWidget* toplevel = GTK_WIDGET(window->window.get());
    GdkWindow* surface = gtk_widget_get_window(toplevel);
    if (!surface || !gtk_widget_get_visible(toplevel)) return fail("the window is not shown");

    GtkWidget* popup = gtk_menu_new();
    // No accelerator group: the items show their accelerators but the keyboard does not trigger
    // them.
    fill_menu_shell(GTK_MENU_SHELL(popup), menu.entries, menu_choices(label, std::move(on_item)), nullptr);
    // Attached to the view: the menu goes with the window at the latest.
    gtk_menu_attach_to_widget(GTK_MENU(popup), view, nullptr);
    g_signal_connect(popup, "deactivate", G_CALLBACK(on_popup_closed), nullptr);
    if (at) {
        // GTK counts in logical pixels. A physical (200, 100) at scale 2 becomes (100, 50) in the
        // view; if the view starts 30 below the top of the window, y ends up as 80.
        const double scale = at->physical ? gtk_widget_get_scale_factor(toplevel) : 1;
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(view, toplevel, static_cast<int>(at->x / scale),
                                         static_cast<int>(at->y / scale), &x, &y);
        const GdkRectangle point{x, y, 1, 1};
        gtk_menu_popup_at_rect(GTK_MENU(popup), surface, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                               nullptr);
    } else {
        gtk_menu_popup_at_pointer(GTK_MENU(popup), nullptr);
    }
    // The popup calls return no result, so visibility tells whether the menu opened. One that did
    // not is destroyed here instead of waiting for "deactivate".
    if (!gtk_widget_get_visible(popup)) {
        gtk_widget_destroy(popup);
        return fail("the context menu could not be opened");
    }
    return {};
}

}  // namespace kavro::platform::gtk
