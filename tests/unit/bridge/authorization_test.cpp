/*
 * Pins down which page calls are let through or refused, and which scope values a passed call
 * carries. An origin text is first sorted into local or remote; the authorizer then weighs it,
 * with the command key and the window and webview labels, against allow and deny entries. A passed
 * call carries the entries that matched, or none when it needed no check. command_scope follows
 * the scope numbers in those entries, while global_scope goes by the plugin named in the key. Some
 * tests run on the shared test settings, the others on small sets built by hand.
 */
#include "bridge/authorization.h"

#include <gtest/gtest.h>

#include "bridge/bridge.h"
#include "config/capability.h"
#include "tests/unit/test_settings.h"

namespace kavro::bridge {
namespace {

constexpr const char* kLocal = "bridge://localhost";
constexpr const char* kRemote = "https://app.kavro.test";

TEST(CallOrigin, IsLocalOnlyOnTheShellsOwnDocumentHost) {
    const std::pair<const char*, OriginKind> cases[] = {
        {"bridge://localhost", OriginKind::local},
        {"bridge://localhost/", OriginKind::local},
        {"bridge://localhost:9000/x", OriginKind::local},
        {"bridge://other", OriginKind::remote},
        {"bridge://localhost.evil.test", OriginKind::remote},
        {"http://localhost", OriginKind::remote},
        {"https://localhost:8443", OriginKind::remote},
        {"https://app.kavro.test", OriginKind::remote},
        {"file:///x", OriginKind::remote},
        {"garbage", OriginKind::remote},
        {"", OriginKind::remote},
    };
    for (const auto& [origin, kind] : cases) EXPECT_EQ(classify_origin(origin), kind) << origin;
}

// context must stay declared before authorizer: members are initialised in that order, and
// authorizer is built from context->acl.
struct DeclaredSet : ::testing::Test {
    std::shared_ptr<const config::AppContext> context = *config::build_context(testing::test_settings());
    Authorizer authorizer{context->acl};

    // Passes one label as both window and webview, so a grant may match through either, and
    // derives the kind from the same origin text so the two cannot disagree.
    Authorization check(const std::string& key, const std::string& window, const char* origin) {
        return authorizer.authorize(key, window, window, origin, classify_origin(origin));
    }
};

TEST_F(DeclaredSet, PassesGrantedCallsWithTheirEntriesAndRefusesTheRest) {
    struct Case {
        const char* key;
        const char* window;
        const char* origin;
        std::optional<size_t> entries;  // passed with this many; none: refused
    };
    // The counts depend on the grants in the test settings and change with them. The 2 for
    // "plugin:window|title" shows that matching entries are gathered, not just the first one
    // found. "Charts_ab12cd34" fails where "charts_ab12cd34" passes, because labels are compared
    // case-sensitively.
    const Case cases[] = {
        {"plugin:fs|read_text_file", "charts_ab12cd34", kLocal, 1},
        {"plugin:fs|read_text_file", "Charts_ab12cd34", kLocal, std::nullopt},
        {"plugin:fs|read_text_file", "settings", kLocal, std::nullopt},
        {"plugin:dialog|message", "pro_studio", kLocal, 1},
        {"plugin:window|title", "main", kLocal, 2},
        {"plugin:window|hide", "main", kLocal, std::nullopt},
        {"plugin:window-state|save_window_state", "main", kLocal, std::nullopt},
        {"plugin:webview|print", "main", kLocal, std::nullopt},
        // Remote pages find no grant, whatever the key.
        {"plugin:dialog|message", "main", kRemote, std::nullopt},
        {"plugin:window|title", "main", kRemote, std::nullopt},
        {"plugin:event|listen", "main", "http://localhost", std::nullopt},
        {"get_platform_info", "main", kRemote, std::nullopt},
        {"open_window", "main", kRemote, std::nullopt},
    };
    for (const auto& c : cases) {
        const Authorization result = check(c.key, c.window, c.origin);
        if (c.entries) {
            ASSERT_TRUE(result) << c.key << " from " << c.window << ": " << result.error();
            // The result has two layers: the outer one says passed or refused, the inner one
            // whether there is an entry list. Both must hold before the size is read.
            ASSERT_TRUE(*result) << c.key;
            EXPECT_EQ((*result)->size(), *c.entries) << c.key;
        } else {
            ASSERT_FALSE(result) << c.key << " from " << c.window << " at " << c.origin;
            EXPECT_EQ(result.error(), std::string("Command ") + c.key + " not allowed by ACL");
        }
    }
}

TEST_F(DeclaredSet, LeavesLocalAppCommandsAndTheChannelFetchUnchecked) {
    for (const auto& [key, origin] : {std::pair{"open_window", kLocal}, std::pair{"unknown_thing", kLocal},
                                      std::pair{"plugin:__BRIDGE_CHANNEL__|fetch", kRemote}}) {
        const Authorization result = check(key, "anything", origin);
        ASSERT_TRUE(result) << key;
        // An empty inner optional marks a call that was not checked at all. "unknown_thing" passes
        // too, so whether a command exists is not settled here.
        EXPECT_FALSE(*result) << key << " should carry no entries";
    }
}

TEST(Authorizer, MatchesRemoteEntriesByUrlPatternAndDenyFirst) {
    config::AccessControlSet set;
    // An entry holds its context (local, or remote with a URL pattern), window patterns, webview
    // patterns and an optional scope number. This one also matches an origin written without the
    // final "/".
    const config::GrantEntry remote{{false, "http://127.0.0.1:17811/*"}, {"main"}, {}, std::nullopt};
    const config::GrantEntry by_webview{{true, {}}, {}, {"panel_?"}, std::nullopt};
    set.allowed["open_window"] = {remote};
    const config::GrantEntry other_port{{false, "http://127.0.0.1:17899"}, {"main"}, {}, std::nullopt};
    set.allowed["plugin:fs|exists"] = {remote, other_port, by_webview};
    // This entry lists no windows or webviews, yet the call from main on port 17899 must fail
    // although other_port allows that origin and window.
    set.denied["plugin:fs|exists"] = {config::GrantEntry{{false, "http://127.0.0.1:17899/*"}, {}, {}, std::nullopt}};
    const Authorizer authorizer(set);
    auto check = [&](const char* key, const char* window, const char* webview, const char* origin) {
        return authorizer.authorize(key, window, webview, origin, classify_origin(origin));
    };

    auto passed = check("open_window", "main", "main", "http://127.0.0.1:17811");
    ASSERT_TRUE(passed);
    ASSERT_EQ((*passed)->size(), 1u);
    EXPECT_EQ((**passed)[0].context.url_pattern, "http://127.0.0.1:17811/*");

    EXPECT_FALSE(check("open_window", "main", "main", "http://127.0.0.1:9999"));
    // The origin fits here but the window does not: a remote entry needs both.
    EXPECT_FALSE(check("open_window", "laps_1", "laps_1", "http://127.0.0.1:17811"));
    // A local entry matched by its webview pattern, whatever the window.
    EXPECT_TRUE(check("plugin:fs|exists", "other", "panel_1", kLocal));
    // "?" stands for exactly one character, so "panel_?" takes "panel_1" but not "panel_12".
    EXPECT_FALSE(check("plugin:fs|exists", "other", "panel_12", kLocal));
    // The deny entry wins over the allow entry for its origins only.
    EXPECT_TRUE(check("plugin:fs|exists", "main", "main", "http://127.0.0.1:17811"));
    auto denied = check("plugin:fs|exists", "main", "main", "http://127.0.0.1:17899");
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error(), "Command plugin:fs|exists not allowed by ACL");
}

TEST(Authorizer, RefusesEveryCallFromAPopupWhateverTheGrantsSay) {
    config::AccessControlSet set;
    const config::GrantEntry everywhere_local{{true, {}}, {"*"}, {"*"}, std::nullopt};
    // "popup-*" names popups outright, to show that even an explicit grant does not let them in.
    const config::GrantEntry everywhere_remote{{false, "http://127.0.0.1:17811/*"}, {"*", "popup-*"}, {}, std::nullopt};
    set.allowed["plugin:fs|exists"] = {everywhere_local, everywhere_remote};
    set.allowed["get_platform_info"] = {everywhere_remote};
    const Authorizer authorizer(set);
    auto check = [&](const char* key, const char* label, const char* origin) {
        return authorizer.authorize(key, label, label, origin, classify_origin(origin));
    };

    for (const char* origin : {kLocal, "http://127.0.0.1:17811"}) {
        // Local application commands pass unchecked elsewhere; not from a popup.
        for (const char* key : {"plugin:fs|exists", "get_platform_info", "open_window"}) {
            const auto refused = check(key, "popup-1", origin);
            ASSERT_FALSE(refused) << key << " at " << origin;
            EXPECT_EQ(refused.error(), std::string("Command ") + key + " not allowed by ACL");
        }
        // Same grants, different label: this call passes, so the refusals above come from the
        // "popup-" prefix and not from a grant that fails to match.
        EXPECT_TRUE(check("plugin:fs|exists", "popups_1", origin)) << "only the popup prefix is refused";
    }
    // The window is an ordinary one here; a popup label on the webview alone is enough to refuse.
    EXPECT_FALSE(authorizer.authorize("plugin:fs|exists", "main", "popup-2", kLocal, OriginKind::local));
}

// ------------------------------------------------------------------ scopes --

struct PathEntry {
    std::string path;
};

int conversions = 0;

// Counts before it validates, so a failed conversion counts as well.
Result<PathEntry> to_path_entry(const Json& raw) {
    ++conversions;
    if (!raw.is_object() || !raw.contains("path") || !raw.at("path").is_string())
        return fail("expected an object with a text `path`");
    return PathEntry{raw.at("path").get<std::string>()};
}

std::vector<std::string> paths(const std::vector<PathEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.path);
    return out;
}

TEST(ScopeHandOver, GivesCommandAndGlobalScopesConvertedOnce) {
    config::AccessControlSet set;
    // The key 7 is the scope number that the first grant below carries. Global scopes are keyed by
    // plugin name instead, with kAppScopeKey for commands that belong to no plugin. In each scope
    // the allow list comes first, then the deny list.
    set.command_scopes[7] = {{Json{{"path", "/cmd/allow"}}}, {Json{{"path", "/cmd/deny"}}}};
    set.global_scopes["fs"] = {{Json{{"path", "$HOME/**"}}}, {}};
    set.global_scopes[std::string(kAppScopeKey)] = {{Json{{"path", "/app"}}}, {}};

    Call call;
    call.key = "plugin:fs|read_file";
    call.grants = std::vector<config::GrantEntry>{{{true, {}}, {"main"}, {}, 7}, {{true, {}}, {"main"}, {}, std::nullopt}};
    // Held as a ScopeConverter so the calls below need not spell out PathEntry; the next test
    // passes the bare function and has to name it.
    const ScopeConverter<PathEntry> convert = to_path_entry;

    conversions = 0;
    for (int round = 0; round < 2; ++round) {
        auto command = command_scope(set, call, convert);
        ASSERT_TRUE(command) << command.error();
        EXPECT_EQ(paths(command->allow), std::vector<std::string>{"/cmd/allow"});
        EXPECT_EQ(paths(command->deny), std::vector<std::string>{"/cmd/deny"});
        auto global = global_scope(set, call, convert);
        ASSERT_TRUE(global);
        EXPECT_EQ(paths(global->allow), std::vector<std::string>{"$HOME/**"});
    }
    // Two rounds read three raw entries: one allowed and one denied for the command, one global.
    // Converting on every read would give 6. The count is taken before the application scope is
    // read, which converts a fourth entry.
    EXPECT_EQ(conversions, 3);  // each raw entry once, however often it is read

    Call app_call;
    app_call.key = "open_window";
    auto app = global_scope(set, app_call, convert);
    ASSERT_TRUE(app);
    EXPECT_EQ(paths(app->allow), std::vector<std::string>{"/app"});
    // The call has no grants, as when it passed unchecked; that gives an empty scope, not an
    // error.
    auto unchecked = command_scope(set, app_call, convert);
    ASSERT_TRUE(unchecked);
    EXPECT_TRUE(unchecked->allow.empty());
}

// One bad entry, a number where text is expected, fails the whole scope instead of being skipped,
// and the converter's message follows a fixed prefix.
TEST(ScopeHandOver, ReportsAnEntryThatDoesNotConvert) {
    config::AccessControlSet set;
    set.global_scopes["fs"] = {{Json{{"path", 3}}}, {}};
    Call call;
    call.key = "plugin:fs|exists";
    auto global = global_scope<PathEntry>(set, call, to_path_entry);
    ASSERT_FALSE(global);
    EXPECT_EQ(global.error(), "error deserializing scope: expected an object with a text `path`");
}

}  // namespace
}  // namespace kavro::bridge
