// The context menu's table of kept actions and the spelling languages taken
// from the locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "platform/gtk/webviews/context_menu.h"

namespace kavro::platform::gtk {
namespace {

TEST(ContextMenu, KeepsEditingSpellingAndCopyingButNothingThatNavigates) {
    const auto kept = kept_context_menu_actions();
    const auto has = [&](WebKitContextMenuAction action) { return std::ranges::find(kept, action) != kept.end(); };
    for (auto action : {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
                        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
                        WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD})
        EXPECT_TRUE(has(action)) << action;
    for (auto action : {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                        WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
                        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
                        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
                        WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
                        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, WEBKIT_CONTEXT_MENU_ACTION_CUSTOM})
        EXPECT_FALSE(has(action)) << action;
}

TEST(SpellingLanguages, AreTheLocaleNamesWithADictionaryInOrderAndOnce) {
    const char* const names[] = {"de_CH.UTF-8", "de_CH", "de", "en_GB@euro", "en_GB", "de_CH", "C", "POSIX", "", nullptr};
    static std::set<std::string> installed;
    installed = {"de_CH", "en_GB", "de"};
    const auto has = [](const std::string& language) { return installed.contains(language); };
    EXPECT_EQ(spelling_languages(names, has), (std::vector<std::string>{"de_CH", "de", "en_GB"}));
    installed.clear();
    EXPECT_TRUE(spelling_languages(names, has).empty());
}

}  // namespace
}  // namespace kavro::platform::gtk
