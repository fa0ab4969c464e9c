/*
 * Pins down how capabilities resolve into an access control set and how a JSON capability file
 * turns into further capabilities. declared_set() runs the built-in application capability alone
 * through resolve_access_control, and the tests using it count and spot-check the keys, entries
 * and scopes that come out. The file tests parse text with parse_capability_file, and one appends
 * the parsed grants to the built-in capability before resolving them together. The last test goes
 * through build_context, where both stages meet. The counts are exact, so a change to the built-in
 * permissions has to be matched here.
 */
#include "config/capability.h"

#include <gtest/gtest.h>

#include "tests/unit/test_settings.h"

namespace kavro::config {
namespace {

// Compared as a whole with each entry's window list, so the order of the patterns counts as well
// as their spelling.
const std::vector<std::string> kWindows = {"charts_*", "laps_*", "main", "map_*", "pro_*"};

// After a failed resolution the callers get an empty set, so they go on to fail on their own
// counts instead of dereferencing an error.
AccessControlSet declared_set() {
    auto set = resolve_access_control({application_capability()});
    EXPECT_TRUE(set) << set.error();
    return set ? *set : AccessControlSet{};
}

// Having 148 entries under 116 keys means that some keys hold more than one, so the loop counts
// entries and not keys. The key is streamed into each check so that a failure names the command
// concerned.
TEST(Capability, ResolvesTo116KeysAnd148LocalEntries) {
    const AccessControlSet set = declared_set();
    EXPECT_EQ(set.allowed.size(), 116u);
    size_t entries = 0;
    for (const auto& [key, list] : set.allowed) {
        for (const auto& entry : list) {
            ++entries;
            EXPECT_TRUE(entry.context.local) << key;
            EXPECT_EQ(entry.windows, kWindows) << key;
            EXPECT_TRUE(entry.webviews.empty()) << key;
            EXPECT_FALSE(entry.scope_id) << key;
        }
    }
    EXPECT_EQ(entries, 148u);
    EXPECT_TRUE(set.denied.empty());
    EXPECT_TRUE(set.command_scopes.empty());
    EXPECT_FALSE(set.app_commands_governed);
}

TEST(Capability, GrantsDoublyListedKeysTwiceAndLeavesOthersOut) {
    const AccessControlSet set = declared_set();
    // A command reached through two listings keeps two entries; they are not merged. The expected
    // count therefore changes when a listing is added or removed, even if the command stays
    // allowed.
    const std::pair<const char*, size_t> counts[] = {
        {"plugin:window|title", 2},        {"plugin:webview|webview_size", 2},
        {"plugin:window|center", 1},       {"plugin:app|platform_version", 1},
        {"plugin:fs|read_text_file", 1},   {"plugin:dialog|open", 1},
        {"plugin:shell|open", 1},          {"plugin:event|emit_to", 1},
        {"plugin:webview|create_webview_window", 1},
    };
    for (const auto& [key, count] : counts) {
        // Ends the test with the key's name before at() would throw on a missing key.
        ASSERT_TRUE(set.allowed.contains(key)) << key;
        EXPECT_EQ(set.allowed.at(key).size(), count) << key;
    }
    // Being absent from `allowed` is what leaves a command ungranted here, since the declared set
    // has no denied entries either. `open_window` has no `plugin:` prefix and gets its entries
    // from the capability file in a later test.
    for (const char* absent : {"plugin:window|hide", "plugin:window-state|save_window_state",
                               "plugin:fs|write_file", "plugin:shell|execute", "plugin:webview|print",
                               "open_window"})
        EXPECT_FALSE(set.allowed.contains(absent)) << absent;
}

TEST(Capability, PutsTheFourHomePathsIntoTheFsGlobalScope) {
    const AccessControlSet set = declared_set();
    ASSERT_EQ(set.global_scopes.size(), 1u);
    const Scope& fs = set.global_scopes.at("fs");
    std::vector<std::string> paths;
    // Each scope entry is turned into JSON text so that a mismatch prints readable paths. The
    // order of the four is part of the expectation.
    for (const auto& entry : fs.allow) paths.push_back(entry.dump());
    EXPECT_EQ(paths, (std::vector<std::string>{R"({"path":"$HOME/**"})", R"({"path":"$DOWNLOAD/**"})",
                                               R"({"path":"$DOCUMENT/**"})", R"({"path":"$DESKTOP/**"})"}));
    EXPECT_TRUE(fs.deny.empty());
}

TEST(Capability, AMalformedWindowPatternFailsTheResolution) {
    Capability capability = application_capability();
    // The rest of the capability resolves, so the error has to come from this pattern. Offsets
    // count from 0: `main_` fills 0 to 4, which puts the unclosed `[` at 5.
    capability.windows.push_back("main_[");
    auto set = resolve_access_control({capability});
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error(), "window pattern `main_[` does not parse: unterminated `[` at offset 5 in pattern `main_[`");
}

TEST(CapabilityFile, AddsRemoteGrantsPerUrlPattern) {
    auto grants = parse_capability_file(R"({"grants":[
        {"remote":{"urls":["http://127.0.0.1:17811/*","https://*.kavro.test"]},
         "windows":["main","pro_*"],
         "permissions":["core:app:default","fs:allow-exists"],
         "commands":["open_window"]}]})");
    ASSERT_TRUE(grants) << grants.error();
    // The built-in capability goes in first because entries keep the order of the input list, and
    // the checks on exists[0] to exists[2] rely on that order.
    std::vector<Capability> capabilities = {application_capability()};
    capabilities.insert(capabilities.end(), grants->begin(), grants->end());
    auto set = resolve_access_control(capabilities);
    ASSERT_TRUE(set) << set.error();

    // Declared entry first, then one remote entry per URL pattern.
    const auto& exists = set->allowed.at("plugin:fs|exists");
    ASSERT_EQ(exists.size(), 3u);
    EXPECT_TRUE(exists[0].context.local);
    EXPECT_FALSE(exists[1].context.local);
    EXPECT_EQ(exists[1].context.url_pattern, "http://127.0.0.1:17811/*");
    EXPECT_EQ(exists[2].context.url_pattern, "https://*.kavro.test");
    // A remote entry carries the windows of its own grant, not the longer list of the built-in
    // capability.
    EXPECT_EQ(exists[1].windows, (std::vector<std::string>{"main", "pro_*"}));
    // One declared entry plus one for each of the two URL patterns makes 3. `open_window` is not
    // declared, so only the two remote entries remain, and granting it leaves
    // app_commands_governed false.
    EXPECT_EQ(set->allowed.at("plugin:app|version").size(), 3u);
    EXPECT_EQ(set->allowed.at("open_window").size(), 2u);
    EXPECT_FALSE(set->app_commands_governed);
}

TEST(CapabilityFile, RefusesAnythingItDoesNotUnderstand) {
    // Messages number the grants from 1. `plugin:fs` is malformed for having no `|`, and
    // `plugin:fs|a|b` for having two. In the last row the raw literal passes JSON escapes to the
    // parser, which decodes them into a line feed and a control character; the message has to turn
    // both back into visible escapes to stay on one line.
    const std::pair<const char*, const char*> cases[] = {
        {R"([])", "capability file: expected an object with one member, `grants`, a list"},
        {R"({"grants":[], "extra":1})", "capability file: expected an object with one member, `grants`, a list"},
        {R"({"grants":[{"windows":["main"],"permissions":["fs:allow-everything"]}]})",
         "capability file: grant 1: unknown permission `fs:allow-everything`"},
        {R"({"grants":[{"windows":["main"],"permissions":["fs:scope"]}]})",
         "capability file: grant 1: permission `fs:scope` carries scope entries, which the file cannot give"},
        {R"({"grants":[{"windows":["main"],"commands":["open_window"],"local":true}]})",
         "capability file: grant 1: unknown member `local`"},
        {R"({"grants":[{"permissions":["core:app:default"]}]})",
         "capability file: grant 1: names no window or webview pattern"},
        {R"({"grants":[{"windows":["main"]}]})", "capability file: grant 1: grants no permission or command"},
        {R"({"grants":[{"windows":["main"],"commands":["plugin:fs"]}]})",
         "capability file: grant 1: command key `plugin:fs` is malformed"},
        {R"({"grants":[{"windows":["main"],"commands":["plugin:fs|a|b"]}]})",
         "capability file: grant 1: command key `plugin:fs|a|b` is malformed"},
        {R"({"grants":[{"windows":"main","commands":["open_window"]}]})",
         "capability file: grant 1: `windows` must be a list of texts"},
        {R"({"grants":[{"remote":{"urls":[]},"windows":["main"],"commands":["open_window"]}]})",
         "capability file: grant 1: `remote.urls` is empty"},
        {R"({"grants":[{"remote":{"urls":["http://x.test/:id"]},"windows":["main"],"commands":["open_window"]}]})",
         "capability file: grant 1: URL pattern `http://x.test/:id` uses syntax that is not supported (only `*` wildcards are)"},
        {R"({"grants":[{"remote":{"urls":["127.0.0.1"]},"windows":["main"],"commands":["open_window"]}]})",
         "capability file: grant 1: URL pattern `127.0.0.1` has no protocol"},
        // What the file holds is quoted on one line.
        {R"({"grants":[{"windows":["main"],"commands":["open_window"],"a\nb\u0001":1}]})",
         R"(capability file: grant 1: unknown member `a\nb\x01`)"},
    };
    for (const auto& [text, error] : cases) {
        auto grants = parse_capability_file(text);
        ASSERT_FALSE(grants) << text;
        EXPECT_EQ(grants.error(), error);
    }
}

// The bad pattern sits behind a valid grant, so the 2 in the message shows that the position in
// the file survives as far as build_context.
TEST(CapabilityFile, AMalformedPatternInTheFileStopsTheContextNamingTheGrant) {
    BuildSettings settings = testing::test_settings();
    settings.capability_file_json =
        R"({"grants":[{"windows":["main"],"commands":["open_window"]},{"webviews":["[x"],"commands":["open_window"]}]})";
    auto context = build_context(settings);
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error(),
              "capability file: grant 2: webview pattern `[x` does not parse: unterminated `[` at offset 0 in pattern `[x`");
}

}  // namespace
}  // namespace kavro::config
