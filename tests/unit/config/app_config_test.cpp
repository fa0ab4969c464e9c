/*
 * Checks what build_context makes of a BuildSettings value and how with_bridge_endpoint rewrites a
 * content security policy. The context tests start from testing::test_settings() and mostly go
 * through built(), which records a refusal and hands back a shared context or null. The refusal
 * table calls build_context directly because it needs the error text, and the policy rewriting
 * cases work on plain strings without a context. Expected texts are compared exactly, so rewording
 * a message or reordering a directive in the code under test has to be matched here.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>

#include "config/csp.h"
#include "tests/unit/test_settings.h"

namespace kavro::config {
namespace {

// Uses EXPECT_TRUE because gtest's fatal assertions need a function that returns void. The
// streamed error() is evaluated only when the check fails, so a successful result is not asked for
// its error.
std::shared_ptr<const AppContext> built(const BuildSettings& settings = testing::test_settings()) {
    auto context = build_context(settings);
    EXPECT_TRUE(context) << context.error();
    return context ? *context : nullptr;
}

TEST(AppContext, CarriesTheDeclaredIdentityWindowAndTray) {
    const auto context = built();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->product_name, "Kavro Racing Analytics");
    EXPECT_EQ(context->version_text, "1.0.3");
    EXPECT_EQ(context->identifier, "test.kavro.desktop");

    const PackageInfo& package = context->package;
    EXPECT_EQ(package.name, "Kavro Racing Analytics");
    EXPECT_EQ(package.version.major, 1u);
    EXPECT_EQ(package.version.minor, 0u);
    EXPECT_EQ(package.version.patch, 3u);
    EXPECT_EQ(package.authors, "Kavro Test <test@kavro.test>");
    EXPECT_EQ(package.description, "Kavro Racing Analytics — Desktop");
    EXPECT_EQ(package.package_name, "kavro-desktop");

    const MainWindow& window = context->main_window;
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url, "https://app.kavro.test/app");
    EXPECT_EQ(window.title, "Kavro — Kavrolytics");
    EXPECT_EQ(window.size.width, 1280);
    EXPECT_EQ(window.size.height, 800);
    EXPECT_EQ(window.min_size.width, 900);
    EXPECT_EQ(window.min_size.height, 600);
    EXPECT_TRUE(window.centered);

    EXPECT_EQ(context->tray.id, "");
    EXPECT_TRUE(context->tray.icon_is_template);
    EXPECT_TRUE(context->tray.menu_on_left_click);
    EXPECT_EQ(context->tray.tooltip, "Kavro Racing Analytics");
    EXPECT_TRUE(context->global_page_api);
    EXPECT_EQ(context->url_scheme, "kavro");

    EXPECT_EQ(context->icon_set,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"}));
    // The comparison is on serialised text, so spacing counts as well as content.
    EXPECT_EQ(context->plugin_settings.dump(), R"({"shell":{"open":true}})");
}

// Raw RGBA takes four bytes per pixel with no header or row padding: 32 * 32 * 4 = 4096 and 512 *
// 512 * 4 = 1048576. Three channels would give 3072 bytes for the small image.
TEST(AppContext, EmbedsBothImagesAsRawRgba) {
    const auto context = built();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->window_icon.width, 32u);
    EXPECT_EQ(context->window_icon.height, 32u);
    EXPECT_EQ(context->window_icon.rgba.size(), 4096u);
    EXPECT_EQ(context->tray_icon.width, 512u);
    EXPECT_EQ(context->tray_icon.height, 512u);
    EXPECT_EQ(context->tray_icon.rgba.size(), 1048576u);
}

TEST(AppContext, CopiesTheRuntimeSwitchesFromTheSettings) {
    BuildSettings settings = testing::test_settings();
    settings.console_to_stdout = true;
    settings.test_trusted_certificate = "/tmp/cert.pem";
    settings.devtools = true;
    // Built from the unmodified settings, so the true value expected further down can only come
    // from the assignment above and not from a default.
    EXPECT_FALSE(built()->devtools) << "a product build by default";
    const auto context = built(settings);
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->console_to_stdout);
    EXPECT_TRUE(context->devtools);
    EXPECT_EQ(context->test_trusted_certificate, "/tmp/cert.pem");
}

TEST(AppContext, WritesThePolicyDirectiveByDirective) {
    const auto context = built();
    ASSERT_TRUE(context);
    // The adjacent literals join into one string. Directives are separated by a semicolon and a
    // space, and nothing follows the last source, so the order of directives and of their sources
    // is fixed too.
    EXPECT_EQ(context->content_security_policy,
              "default-src 'self' https://app.kavro.test https://api.kavro.test https://*.supabase.co "
              "https://*.googleapis.com https://*.gstatic.com https://api.maptiler.com; "
              "script-src 'self' 'unsafe-inline' 'unsafe-eval' https://app.kavro.test https://*.supabase.co; "
              "style-src 'self' 'unsafe-inline' https://app.kavro.test https://fonts.googleapis.com; "
              "img-src 'self' data: blob: https:; "
              "font-src 'self' https://fonts.gstatic.com; "
              "connect-src 'self' https://app.kavro.test https://api.kavro.test https://*.supabase.co "
              "https://api.maptiler.com wss://*.supabase.co");
}

TEST(AppContext, RefusesMalformedSettingsWithOneLine) {
    struct Case {
        // A pointer to member lets one table reach different string fields of BuildSettings.
        std::string BuildSettings::*member;
        std::string value;
        std::string error;
    };
    // The identifiers fail for separate reasons: `kavro` is a single label, `app.kavro.mobile`
    // ends in the wrong one, and `app..desktop` ends correctly but has an empty label in the
    // middle. The timeouts 0 and 86401 sit just outside the range, and 99999999999999999999 does
    // not fit in 64 bits, so overflow has to end in the same refusal instead of wrapping to an
    // accepted number. `https` is well formed and is refused because it is already taken.
    const Case cases[] = {
        {&BuildSettings::base_url, "not a url", "main window URL `not a url/app` is not an absolute URL"},
        {&BuildSettings::app_identifier, "kavro",
         "application identifier `kavro` is not a reverse-domain name whose last label is \"desktop\""},
        {&BuildSettings::app_identifier, "app.kavro.mobile",
         "application identifier `app.kavro.mobile` is not a reverse-domain name whose last label is \"desktop\""},
        {&BuildSettings::app_identifier, "app..desktop",
         "application identifier `app..desktop` is not a reverse-domain name whose last label is \"desktop\""},
        {&BuildSettings::capability_file_json, "{",
         "capability file: parse error at line 1, column 2: syntax error while parsing object key - unexpected end of "
         "input; expected string literal"},
        {&BuildSettings::page_load_timeout, "0", "page load timeout `0` is not a whole number of seconds from 1 to 86400"},
        {&BuildSettings::page_load_timeout, "86401",
         "page load timeout `86401` is not a whole number of seconds from 1 to 86400"},
        {&BuildSettings::page_load_timeout, "99999999999999999999",
         "page load timeout `99999999999999999999` is not a whole number of seconds from 1 to 86400"},
        {&BuildSettings::page_load_timeout, "-5", "page load timeout `-5` is not a whole number of seconds from 1 to 86400"},
        {&BuildSettings::page_load_timeout, "2.5", "page load timeout `2.5` is not a whole number of seconds from 1 to 86400"},
        {&BuildSettings::url_scheme, "Kavro",
         "URL scheme `Kavro` is not a scheme name in lower case (a letter, then letters, digits, \"+\", \"-\" or \".\")"},
        {&BuildSettings::url_scheme, "https", "URL scheme `https` already has a meaning on the web or in the shell"},
    };
    for (const auto& c : cases) {
        // Fresh settings for each row keep a single field bad. A value left over from an earlier
        // row could be reported in place of the one being tested.
        BuildSettings settings = testing::test_settings();
        settings.*c.member = c.value;
        auto context = build_context(settings);
        ASSERT_FALSE(context) << c.value;
        EXPECT_EQ(context.error(), c.error);
    }
}

TEST(AppContext, PageLoadTimeoutIsTheSettingOrThirtySeconds) {
    BuildSettings settings = testing::test_settings();
    settings.page_load_timeout = "";
    EXPECT_EQ(built(settings)->page_load_timeout, std::chrono::seconds(30));
    // The upper bound is inclusive: 86400 is accepted here, while the refusal table has 86401
    // turned down.
    settings.page_load_timeout = "86400";
    EXPECT_EQ(built(settings)->page_load_timeout, std::chrono::seconds(86400));
}

TEST(DocumentPolicy, AddsTheBridgeEndpointToConnectionsOnly) {
    struct Case {
        const char* policy;
        const char* rewritten;
    };
    // `'none'` has to stand alone in a source list, so it is replaced rather than extended. A
    // source already present is not added twice: `ipc: 'self'` gains just the http form. Directive
    // names match without regard to case but keep their spelling, and stray spaces and the
    // trailing semicolon disappear when the policy is put back together.
    const Case cases[] = {
        {"default-src 'self'; connect-src 'self' https://a.test",
         "default-src 'self'; connect-src 'self' https://a.test ipc: http://ipc.localhost"},
        // Without connect-src, default-src governed connections: keep its sources.
        {"default-src 'self' https://a.test; img-src data:",
         "default-src 'self' https://a.test; img-src data:; connect-src 'self' https://a.test ipc: http://ipc.localhost"},
        // Nothing restricts connections: nothing to add.
        {"img-src data:", "img-src data:"},
        {"connect-src 'none'", "connect-src ipc: http://ipc.localhost"},
        {"connect-src ipc: 'self'", "connect-src ipc: 'self' http://ipc.localhost"},
        {" script-src 'self' ;CONNECT-SRC 'self';", "script-src 'self'; CONNECT-SRC 'self' ipc: http://ipc.localhost"},
    };
    for (const auto& c : cases) EXPECT_EQ(with_bridge_endpoint(c.policy), c.rewritten) << c.policy;
}

}  // namespace
}  // namespace kavro::config
