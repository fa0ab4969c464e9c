#include "platform/gtk/gtk_platform_internal.h"

namespace kavro::platform::gtk {

// A window's menu bar, showing the application menu while there is one.
// Sets the window's menu bar height.
GtkWidget* GtkPlatform::build_menu_bar(NativeWindow& window) {
    if (!application_menu_) return nullptr;
    window.menu_bar = gtk_menu_bar_new();
    show_menu_bar(window);
    return window.menu_bar;
}

void GtkPlatform::show_menu_bar(NativeWindow& window) {
    const bool own = window.own_menu.has_value();
    const Menu* menu = own ? &window.own_menu->menu : application_menu_ ? &*application_menu_ : nullptr;
    if (!window.menu_bar) {
        if (!menu) return;
        // A window made while there was no application menu gets its bar now.
        GtkWidget* box = gtk_widget_get_parent(GTK_WIDGET(window.view.get()));
        if (!box) return;
        window.menu_bar = gtk_menu_bar_new();
        gtk_box_pack_start(GTK_BOX(box), window.menu_bar, FALSE, FALSE, 0);
        gtk_box_reorder_child(GTK_BOX(box), window.menu_bar, 0);
    }
    GtkMenuShell* bar = GTK_MENU_SHELL(window.menu_bar);
    empty_menu_shell(bar);
    // A new group for the new items: the old one's accelerators name
    // items that are gone.
    GtkWindow* gtk_window = window.window.get();
    if (window.accelerators) gtk_window_remove_accel_group(gtk_window, window.accelerators.get());
    window.accelerators = GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new());
    gtk_window_add_accel_group(gtk_window, window.accelerators.get());
    if (menu)
        fill_menu_shell(bar, menu->entries,
                        menu_choices(window.label, own ? window.own_menu->on_item : application_menu_items_),
                        window.accelerators.get());
    gtk_widget_show_all(window.menu_bar);  // a hidden widget measures 0
    gtk_widget_get_preferred_height(window.menu_bar, nullptr, &window.menu_bar_height);
}

void GtkPlatform::forget_menu_bar(NativeWindow& window) {
    if (window.accelerators) gtk_window_remove_accel_group(window.window.get(), window.accelerators.get());
    window.accelerators.reset();
    window.menu_bar = nullptr;  // goes with the window's widgets
}

}  // namespace kavro::platform::gtk
