// The web view's context menu as an application's: editing, spelling, and
// copying links and images; nothing that navigates like a browser.
#pragma once

#include <webkit2/webkit2.h>

#include <span>
#include <string>
#include <vector>

namespace kavro::platform::gtk {

// The engine's own items the shell keeps; every other one is removed (the
// inspector's stays only where the view's settings enable developer extras).
std::span<const WebKitContextMenuAction> kept_context_menu_actions();

// Trims the view's context menus to the kept items until `unwatch_context_menu`.
void watch_context_menu(WebKitWebView* view);
void unwatch_context_menu(WebKitWebView* view);

// Turns the engine's spell checking on for the user's languages (from the
// locale) that have a dictionary installed; off when none has.
void enable_spell_checking(WebKitWebContext* context);

// The locale names among `language_names` (as g_get_language_names gives
// them, "de_DE.UTF-8", "de_DE", "de", "C") that `has_dictionary` accepts,
// in order, each once; encodings and modifiers are not language names.
std::vector<std::string> spelling_languages(const char* const* language_names,
                                            bool (*has_dictionary)(const std::string& language));

}  // namespace kavro::platform::gtk
