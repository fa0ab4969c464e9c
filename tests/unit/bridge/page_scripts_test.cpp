/*
 * Checks the list of scripts put into a webview before its page runs: their order, the values
 * written into them and the options that add or change one. PageScripts takes the options once,
 * and for_webview then renders the list for a pair of window and webview labels. Several tests
 * pick a script by its position, so a script added or moved in the list shifts the indexes they
 * use.
 */
#include "bridge/page_scripts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/json.h"

namespace kavro::bridge {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Fields not named here keep their defaults, and the tests lean on that: the global page API is on
// and the prototype is not frozen unless a test sets it.
PageScriptOptions linux_options(std::string invoke_key = "0123456789abcdefghij") {
    return {.invoke_key = std::move(invoke_key), .os_name = "linux"};
}

// Index of the first script holding `marker`, or -1.
int index_of(const std::vector<std::string>& scripts, std::string_view marker) {
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (scripts[i].find(marker) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
}

TEST(PageScripts, ListsTheScriptsInInjectionOrder) {
    const auto scripts = PageScripts(linux_options()).for_webview("main", "main");
    // One marker per script, in the order the page must run them.
    const std::vector<std::string_view> markers = {
        "\"__BRIDGE_IPC_MESSAGE__\"",                 // the webview layer's window.ipc
        "'isBridge'",                                  // flag
        "'Bridge-Invoke-Key'",                         // invoke-init
        "'metadata'",                                  // metadata
        "'brownfield'",                                // core bundle
        "'plugin:shell|open'",                         // shell-open links
        "'plugin:dialog|message'",                     // alert and confirm
        "plugins, 'path'",                             // path
        "'__BRIDGE_EVENT_PLUGIN_INTERNALS__'",         // event
        "data-bridge-drag-region",                     // window drag regions
        "'plugin:webview|print'",                      // webview print
        "window.__BRIDGE__ = {",                       // core page API
        "window.__BRIDGE__.dialog =",
        "window.__BRIDGE__.fs =",
        "window.__BRIDGE__.shell =",
        "window.__BRIDGE__.windowState =",
    };
    // Checked before the loop, which would not notice an extra script at the end. Since index_of
    // gives the first hit, a marker must not occur in an earlier script either.
    ASSERT_EQ(scripts.size(), markers.size());
    for (size_t i = 0; i < markers.size(); ++i) {
        EXPECT_EQ(index_of(scripts, markers[i]), static_cast<int>(i)) << markers[i];
    }
}

TEST(PageScripts, LeavesOutTheGlobalPageApiWhenNotAsked) {
    auto options = linux_options();
    options.global_page_api = false;
    const auto scripts = PageScripts(options).for_webview("main", "main");
    // The last five of the 16 scripts make up the global API, which leaves 11.
    EXPECT_EQ(scripts.size(), 11u);
    EXPECT_EQ(index_of(scripts, "window.__BRIDGE__"), -1);
}

TEST(PageScripts, WrapsEachServiceScriptInItsOwnFunction) {
    const auto scripts = PageScripts(linux_options()).for_webview("main", "main");
    // Positions 5 to 10 run from the shell-open links to webview print. The function around each
    // keeps its variables, such as opensLinks, out of the page's globals.
    for (size_t i = 5; i <= 10; ++i) {
        EXPECT_THAT(scripts[i], StartsWith("(function () { ")) << i;
        EXPECT_THAT(scripts[i], EndsWith(" })();")) << i;
    }
}

TEST(PageScripts, RendersTheInvokeInitTemplateWithLiterals) {
    const auto scripts = PageScripts(linux_options("k\"ey\\</x")).for_webview("main", "main");
    const std::string& init = scripts[2];
    // The key is k"ey\</x. The quote and the backslash each gain a backslash, and "</" becomes
    // "<\/".
    EXPECT_THAT(init, HasSubstr(R"(var invokeKey = "k\"ey\\<\/x";)"));
    EXPECT_THAT(init, HasSubstr(R"(var osName = "linux";)"));
    EXPECT_THAT(init, HasSubstr(R"(var fetchChannelDataCommand = "plugin:__BRIDGE_CHANNEL__|fetch";)"));
    EXPECT_THAT(init, HasSubstr("var processIpcMessage = function processIpcMessage(message) {"));
    for (const std::string& script : scripts) EXPECT_THAT(script, Not(HasSubstr("__TEMPLATE_")));
}

TEST(PageScripts, WritesLabelsAsStringsThatCannotBreakOut) {
    const auto scripts = PageScripts(linux_options())
                             .for_webview("w\"); alert(1); (\"</script>", "__TEMPLATE_window_label__");
    const std::string& metadata = scripts[3];
    // An HTML parser ends a script element at "</script>" even inside a string, so escaping the
    // quotes alone would not keep the label in its place.
    EXPECT_THAT(metadata, HasSubstr(R"(currentWindow: { label: "w\"); alert(1); (\"<\/script>" })"));
    // A label is never scanned for template names.
    EXPECT_THAT(metadata, HasSubstr(R"(currentWebview: { label: "__TEMPLATE_window_label__" })"));
    EXPECT_THAT(metadata, Not(HasSubstr("</script>")));
}

TEST(PageScripts, LetTheShellOpenScriptActOnlyInWindowsWhosePagesMayOpenLinks) {
    const PageScripts scripts(linux_options());
    EXPECT_THAT(scripts.for_webview("main", "main")[5], HasSubstr("var opensLinks = false;"));
    // The third argument says whether links may be opened; left out, it means no.
    EXPECT_THAT(scripts.for_webview("main", "main", true)[5], HasSubstr("var opensLinks = true;"));
    // Only that one script differs.
    auto opening = scripts.for_webview("main", "main", true);
    auto plain = scripts.for_webview("main", "main");
    opening.erase(opening.begin() + 5);
    plain.erase(plain.begin() + 5);
    EXPECT_EQ(opening, plain);
}

TEST(PageScripts, FreezesTheObjectPrototypeFirstOnlyWhenAsked) {
    auto options = linux_options();
    EXPECT_THAT(PageScripts(options).for_webview("main", "main")[4],
                Not(HasSubstr("Object.freeze(Object.prototype)")));
    options.freeze_prototype = true;
    // The freeze must be the first statement of the core bundle, ahead of the rest of that script.
    // The four scripts before it run with the prototype still open.
    EXPECT_THAT(PageScripts(options).for_webview("main", "main")[4],
                StartsWith("(function () {\nObject.freeze(Object.prototype);\n"));
}

TEST(JsStringLiteral, IsJsonThatReadsBackAsTheText) {
    // The literal is split after \xA8 because a hex escape takes every hex digit that follows, and
    // the "a" of "arator" is one.
    for (const std::string text : {"", "plain", "q\"uote", "back\\slash", "</script>", "line\nbreak",
                                   "sep\xE2\x80\xA8" "arator", "tab\t\x01"}) {
        const std::string literal = js_string_literal(text);
        // JSON reads "\/" as a plain "/", so the escaped "</script>" still comes back unchanged.
        EXPECT_EQ(Json::parse(literal).get<std::string>(), text) << literal;
        EXPECT_THAT(literal, Not(HasSubstr("</"))) << literal;
        // U+2028 is legal inside a JSON string, but older JavaScript engines take it as a line end
        // that breaks the literal, so it must be written as an escape.
        EXPECT_THAT(literal, Not(HasSubstr("\xE2\x80\xA8"))) << literal;
    }
}

}  // namespace
}  // namespace kavro::bridge
