/*
 * Cuts the web view's context menu down to a fixed list of stock actions and picks the languages
 * for the engine's spell checking. The "context-menu" signal leads to `trim`, which edits the menu
 * in place before it is shown; a menu left empty is suppressed. Spell checking is set up
 * separately, once per call, from the locale names and the dictionary files found on disk.
 */
#include "platform/gtk/webviews/context_menu.h"

#include <algorithm>
#include <string_view>

#include "platform/gtk/gobject_ptr.h"

namespace kavro::platform::gtk {
namespace {

constexpr WebKitContextMenuAction kKept[] = {
    WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
    WEBKIT_CONTEXT_MENU_ACTION_DELETE,
    WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
    WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
    WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
    WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
    WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
    WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD,
};

// An action missing from `kKept` is dropped, so a new kind of engine item stays hidden until it is
// listed. The inspector is decided here and not in the list, since it depends on the view's
// settings.
bool kept(WebKitContextMenuAction action, bool developer_extras) {
    if (action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) return developer_extras;
    return std::ranges::find(kKept, action) != std::end(kKept);
}

// Removes what the shell does not keep, then the separators left at either
// end or next to another.
void trim(WebKitContextMenu* menu, bool developer_extras) {
    // The loop walks a copy, because removing an item changes the menu's own list under the
    // iteration.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* node = items; node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        if (webkit_context_menu_item_is_separator(item)) continue;
        // A kept item's submenu (input methods, say) stays as it is.
        if (!kept(webkit_context_menu_item_get_stock_action(item), developer_extras))
            webkit_context_menu_remove(menu, item);
    }
    g_list_free(items);
    // True only when an item stands before the current position with no separator since. For
    // separator, Copy, separator, separator, Select All, separator: the first and third separators
    // go in the loop, the last one after it, leaving Copy, separator, Select All.
    bool separator_allowed = false;
    WebKitContextMenuItem* last_separator = nullptr;
    // Copied afresh, since the first copy still names items already removed.
    items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* node = items; node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        if (!webkit_context_menu_item_is_separator(item)) {
            separator_allowed = true;
            last_separator = nullptr;
        } else if (separator_allowed) {
            separator_allowed = false;
            last_separator = item;
        } else {
            webkit_context_menu_remove(menu, item);
        }
    }
    // Still set only when no item followed that separator, so it ends the menu.
    if (last_separator) webkit_context_menu_remove(menu, last_separator);
    g_list_free(items);
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    // The setting is read each time a menu opens, so a change applies from the next menu on.
    trim(menu, webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)));
    return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: no menu
}

bool hunspell_dictionary_installed(const std::string& language) {
    for (const char* folder : {"/usr/share/hunspell", "/usr/share/myspell", "/usr/share/myspell/dicts"}) {
        GText path(g_strdup_printf("%s/%s.dic", folder, language.c_str()));
        if (g_file_test(path.get(), G_FILE_TEST_IS_REGULAR)) return true;
    }
    return false;
}

}  // namespace

std::span<const WebKitContextMenuAction> kept_context_menu_actions() { return kKept; }

void watch_context_menu(WebKitWebView* view) {
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

void unwatch_context_menu(WebKitWebView* view) {
    // Matches on both function and data, so the null here must equal the data given when
    // connecting.
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_context_menu), nullptr);
}

std::vector<std::string> spelling_languages(const char* const* language_names,
                                            bool (*has_dictionary)(const std::string&)) {
    std::vector<std::string> languages;
    for (const char* const* name = language_names; name && *name; ++name) {
        const std::string_view language(*name);
        if (language.empty() || language == "C" || language == "POSIX" ||
            language.find_first_of(".@") != std::string_view::npos)
            continue;
        // "de_DE.UTF-8", "de_DE", "de", "C" comes down to "de_DE" and "de", each then kept only if
        // it has a dictionary. The duplicate test comes first and spares a lookup for a language
        // already taken.
        std::string text(language);
        if (std::ranges::find(languages, text) == languages.end() && has_dictionary(text))
            languages.push_back(std::move(text));
    }
    return languages;
}

void enable_spell_checking(WebKitWebContext* context) {
    const std::vector<std::string> languages = spelling_languages(g_get_language_names(), hunspell_dictionary_installed);
    if (languages.empty()) {
        webkit_web_context_set_spell_checking_enabled(context, FALSE);
        return;
    }
    std::vector<const char*> names;
    // The pointers borrow from `languages`, which must stay unchanged until the call below
    // returns.
    for (const std::string& language : languages) names.push_back(language.c_str());
    names.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(context, names.data());
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace kavro::platform::gtk
