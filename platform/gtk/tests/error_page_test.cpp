// The shell's page for unreachable and crashed pages, and the single
// instance's bus names: the pieces that need no window.
#include <gtest/gtest.h>

#include "platform/gtk/error_page.h"
#include "platform/gtk/gtk_single_instance.h"

namespace kavro::platform::gtk {
namespace {

using std::chrono::seconds;

TEST(ErrorPage, RetriesAfterAFewSecondsThenDoublingUpToAMinute) {
    const std::pair<unsigned, seconds> rows[] = {
        {1, seconds(3)}, {2, seconds(6)}, {3, seconds(12)}, {4, seconds(24)},
        {5, seconds(48)}, {6, seconds(60)}, {7, seconds(60)}, {4000000000u, seconds(60)},
    };
    for (const auto& [failures, delay] : rows) EXPECT_EQ(retry_delay(failures), delay) << failures << " failures";
}

TEST(ErrorPage, EscapesTheAddressAndDetailAndLoadsNothingFromOutside) {
    const std::string html = error_page_html({.trouble = PageTrouble::other_load_failure,
                                              .product_name = "Kavro Racing Analytics",
                                              .address = "https://x.test/a?q=\"><script>alert(1)</script>&b='",
                                              .detail = "<img src=https://evil.test/>",
                                              .retry_in = seconds(6)});
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_NE(html.find("https://x.test/a?q=&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;b=&#39;"),
              std::string::npos);
    EXPECT_NE(html.find("The page could not be loaded: &lt;img src=https://evil.test/&gt;"), std::string::npos);
    EXPECT_NE(html.find("content=\"default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'\""),
              std::string::npos);
    for (const char* outside : {"src=\"http", "href=\"http", "@import", "url("})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
}

TEST(ErrorPage, LivesOnTheFailedAddressOriginAtAPathOfItsOwn) {
    const std::pair<const char*, std::optional<std::string>> rows[] = {
        {"http://127.0.0.1:17800/app#lap3", "http://127.0.0.1:17800/.kavro-page-trouble"},
        {"bridge://localhost/pro?session=1&view=map", "bridge://localhost/.kavro-page-trouble"},
        {"https://driver:secret@kavro.example/app", "https://kavro.example/.kavro-page-trouble"},
        {"http://[::1]:8080/x", "http://[::1]:8080/.kavro-page-trouble"},
        {"about:blank", std::nullopt},
        {"data:text/html,x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [address, base] : rows) EXPECT_EQ(error_page_base(address), base) << address;
}

TEST(ErrorPage, SaysWhatHappenedFocusesTryAgainAndRetriesOnlyWhenUnreachable) {
    struct Row {
        PageTrouble trouble;
        std::optional<seconds> retry_in;
        const char* heading;
        const char* reason;
    };
    const Row rows[] = {
        {PageTrouble::server_not_answering, seconds(3), "Cannot reach Kavro Racing Analytics",
         "The server is not answering. It may be down or restarting."},
        {PageTrouble::no_network, seconds(3), "Cannot reach Kavro Racing Analytics",
         "This computer is not connected to a network."},
        {PageTrouble::certificate_refused, seconds(12), "Cannot reach Kavro Racing Analytics",
         "The server&#39;s certificate could not be verified, so the connection was not made."},
        {PageTrouble::page_crashed, std::nullopt, "The page stopped unexpectedly",
         "The page&#39;s process ended unexpectedly."},
    };
    for (const Row& row : rows) {
        const std::string html = error_page_html({.trouble = row.trouble,
                                                  .product_name = "Kavro Racing Analytics",
                                                  .address = "http://127.0.0.1:1/app",
                                                  .retry_in = row.retry_in});
        EXPECT_NE(html.find(std::string("<h1 id=\"heading\">") + row.heading + "</h1>"), std::string::npos) << html;
        EXPECT_NE(html.find(std::string("<p id=\"reason\">") + row.reason + "</p>"), std::string::npos) << html;
        EXPECT_NE(html.find("<p id=\"address\">http://127.0.0.1:1/app</p>"), std::string::npos);
        EXPECT_NE(html.find("<button id=\"try-again\" type=\"button\" autofocus>Try again</button>"),
                  std::string::npos);
        const std::string note = row.retry_in ? "Trying again by itself in <span id=\"retry-seconds\">" +
                                                    std::to_string(row.retry_in->count()) + "</span> s."
                                              : "Trying again by itself";
        EXPECT_EQ(html.find(note) != std::string::npos, row.retry_in.has_value()) << html;
    }
}

TEST(SingleInstance, ObjectPathFollowsTheIdentifier) {
    EXPECT_EQ(object_path_for("app.kavro.desktop"), "/app/kavro/desktop");
    EXPECT_EQ(object_path_for("com.example.my-app"), "/com/example/my_app");
}

}  // namespace
}  // namespace kavro::platform::gtk
