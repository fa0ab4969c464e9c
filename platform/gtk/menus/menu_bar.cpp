#include "platform/gtk/gtk_platform_internal.h"

#include <string_view>

namespace kavro::platform::gtk {

// A window's menu bar, showing the application menu while there is one: its
// items name the window's own "app.<action>" actions, which perform the
// standard actions on this window. Sets the window's menu bar height.
GtkWidget* GtkPlatform::build_menu_bar(NativeWindow& window) {
    if (!menu_model_) return nullptr;
    window.actions = GObjectPtr<GSimpleActionGroup>::adopt(g_simple_action_group_new());
    for (const auto& row : standard_actions()) {
        GSimpleAction* action = g_simple_action_new(row.name, nullptr);
        g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction* action, GVariant*, gpointer data) {
                             auto* window = static_cast<NativeWindow*>(data);
                             const char* name = g_action_get_name(G_ACTION(action));
                             for (const auto& entry : standard_actions())
                                 if (std::string_view(entry.name) == name)
                                     window->owner->perform(entry.action, window);
                         }),
                         &window);
        g_action_map_add_action(G_ACTION_MAP(window.actions.get()), G_ACTION(action));
        g_object_unref(action);
    }
    gtk_widget_insert_action_group(GTK_WIDGET(window.window.get()), "app", G_ACTION_GROUP(window.actions.get()));
    GtkWidget* menu_bar = gtk_menu_bar_new_from_model(G_MENU_MODEL(menu_model_.get()));
    gtk_widget_show_all(menu_bar);  // a hidden widget measures 0
    gtk_widget_get_preferred_height(menu_bar, nullptr, &window.menu_bar_height);
    return menu_bar;
}

}  // namespace kavro::platform::gtk
