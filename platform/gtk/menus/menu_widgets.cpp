/*
 * Builds GTK items from menu entries and appends them to a menu bar or menu. fill_menu_shell walks
 * the entries, calls itself for submenus and leaves the look of an item to item_widget, which asks
 * key_chord for the accelerator's keyval. Items that can be chosen share one MenuActivated and
 * report through on_activate. No widget keeps a link to its entry, so a changed menu is shown by
 * emptying the shell and filling it again.
 */
#include "platform/gtk/menus/menu_widgets.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_helpers.h"

namespace kavro::platform::gtk {
namespace {

// The pixels of a menu icon.
constexpr uint32_t kMenuIconSize = 16;

struct NamedKey {
    std::string_view name;  // as platform::Accelerator names it
    const char* keysym;
};
// Matched exactly, case included. A name with no row here leaves the keyval at 0, so the item gets
// no accelerator.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", "Return"},  {"Space", "space"},   {"Tab", "Tab"},       {"Escape", "Escape"},
    {"Backspace", "BackSpace"}, {"Delete", "Delete"}, {"Insert", "Insert"}, {"Home", "Home"},
    {"End", "End"},       {"PageUp", "Page_Up"}, {"PageDown", "Page_Down"}, {"Up", "Up"},
    {"Down", "Down"},     {"Left", "Left"},     {"Right", "Right"},   {"Plus", "plus"},
    {"Minus", "minus"},
};

// One item's choice, kept by its "activate" handler.
struct ItemChoice {
    // Shared by the items of the whole menu, submenus included; the function inside may be empty,
    // which on_activate checks.
    std::shared_ptr<MenuActivated> activated;
    std::optional<StandardAction> action;
    std::string id;
};

void on_activate(GtkMenuItem*, gpointer data) {
    const auto& choice = *static_cast<ItemChoice*>(data);
    if (*choice.activated) (*choice.activated)(choice.action, choice.id);
}

GtkWidget* icon_image(const MenuIcon& icon) {
    auto pixbuf = pixbuf_within(icon.image, kMenuIconSize);
    return pixbuf ? gtk_image_new_from_pixbuf(pixbuf.get()) : nullptr;
}

// An item: an icon (if any) and its label, which shows the accelerator.
GtkWidget* item_widget(const MenuEntry& entry, GtkAccelGroup* accelerators) {
    GtkWidget* item = entry.checked ? gtk_check_menu_item_new() : gtk_menu_item_new();
    // Has to come before the "activate" handler is connected: GTK emits "activate" when the mark
    // changes, so a later call would report a choice nobody made.
    if (entry.checked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), *entry.checked);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    if (entry.icon)
        if (GtkWidget* image = icon_image(*entry.icon)) gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
    std::string text = entry.text;
    if (text.empty() && entry.action && *entry.action == StandardAction::about) text = "About";
    GtkWidget* label = gtk_accel_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    // The label follows the item's accelerators, so the one added below shows up without setting
    // its text.
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
    if (entry.accelerator) {
        const KeyChord chord = key_chord(*entry.accelerator);
        if (chord.keyval != 0 && accelerators)
            gtk_widget_add_accelerator(item, "activate", accelerators, chord.keyval, chord.modifiers,
                                       GTK_ACCEL_VISIBLE);
        else if (chord.keyval != 0)
            gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), chord.keyval, chord.modifiers);
    }
    gtk_widget_set_sensitive(item, entry.enabled);
    return item;
}

}  // namespace

// Ctrl with "S" gives the keyval of "s" and GDK_CONTROL_MASK; shift is carried by its mask alone,
// never by an upper-case keyval.
KeyChord key_chord(const Accelerator& accelerator) {
    KeyChord chord;
    const std::string& key = accelerator.key;
    if (key.size() == 1) {
        // Unsigned, because std::isalpha and std::tolower are undefined for negative values.
        const auto c = static_cast<unsigned char>(key[0]);
        chord.keyval = gdk_unicode_to_keyval(std::isalpha(c) ? std::tolower(c) : c);
    } else if (key.size() > 1 && key[0] == 'F' && std::isdigit(static_cast<unsigned char>(key[1]))) {
        chord.keyval = gdk_keyval_from_name(key.c_str());
    } else {
        for (const auto& row : kNamedKeys)
            if (row.name == key) chord.keyval = gdk_keyval_from_name(row.keysym);
    }
    // GDK answers an unknown name such as "F99" with VoidSymbol; callers test for 0 only.
    if (chord.keyval == GDK_KEY_VoidSymbol) chord.keyval = 0;
    int modifiers = 0;
    if (accelerator.ctrl) modifiers |= GDK_CONTROL_MASK;
    if (accelerator.shift) modifiers |= GDK_SHIFT_MASK;
    if (accelerator.alt) modifiers |= GDK_MOD1_MASK;
    if (accelerator.super) modifiers |= GDK_SUPER_MASK;
    chord.modifiers = GdkModifierType(modifiers);
    return chord;
}

void fill_menu_shell(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
                     const std::shared_ptr<MenuActivated>& activated, GtkAccelGroup* accelerators) {
    // A separator is held back until a shown entry follows it. Separator, A, separator, separator,
    // B, separator thus becomes A, separator, B.
    bool separator_due = false;
    bool any = false;
    for (const MenuEntry& entry : entries) {
        if (entry.separator) {
            separator_due = any;
            continue;
        }
        // Skipped before the pending separator is added, so that separator still waits for the
        // next shown entry.
        if (entry.action && !action_name(*entry.action)) continue;  // not on this desktop
        if (separator_due) gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
        separator_due = false;
        any = true;
        GtkWidget* item;
        if (is_submenu(entry)) {
            // The parent of a submenu takes only text, state and icon: it gets no accelerator and
            // no handler, as choosing it just opens the submenu.
            item = item_widget({.text = entry.text, .enabled = entry.enabled, .icon = entry.icon}, nullptr);
            GtkWidget* submenu = gtk_menu_new();
            if (accelerators) gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
            fill_menu_shell(GTK_MENU_SHELL(submenu), entry.submenu, activated, accelerators);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
        } else {
            item = item_widget(entry, accelerators);
            // The connection owns the ItemChoice and deletes it when the item goes.
            g_signal_connect_data(item, "activate", G_CALLBACK(on_activate),
                                  new ItemChoice{activated, entry.action, entry.id},
                                  [](gpointer data, GClosure*) { delete static_cast<ItemChoice*>(data); },
                                  GConnectFlags(0));
        }
        gtk_menu_shell_append(shell, item);
    }
    // On a GtkMenu this shows the items without popping up the menu itself.
    gtk_widget_show_all(GTK_WIDGET(shell));
}

void empty_menu_shell(GtkMenuShell* shell) {
    // The list is a copy, so destroying items while walking it does not disturb the walk; only the
    // list's own nodes are left to free.
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* child = children; child; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
    g_list_free(children);
}

}  // namespace kavro::platform::gtk
