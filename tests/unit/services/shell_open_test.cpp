// Opening links: the open rule and its text, the `with` table, and what the
// service asks the platform to start.
#include "services/shell_open/shell_open_service.h"

#include <gtest/gtest.h>

#include "services/shell_open/open_rule.h"
#include "services/shell_open/open_with.h"
#include "tests/unit/services/service_fixture.h"

namespace kavro::services {
namespace {

using testing::call;

// The refusal quotes the whole pattern, so a change to the default pattern has to be made here
// too. The service test below compares against the same text, which shows that the service passes
// the rule's message on unaltered.
const std::string kDefaultRefusal =
    R"(Scoped command argument at position 0 was found, but failed regex validation ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

TEST(OpenRule, DefaultPatternAcceptsMailTelephoneAndWebAddressesOnly) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"https://kavro.example/app", true},
        {"http://127.0.0.1:8080/x", true},
        {"mailto:driver@kavro.example", true},
        {"tel:0123456", true},
        {"https://a b", true},               // only the beginning is checked
        {"https://ĸavro.example", true},     // word characters of any script
        {"https://xy\nrest", true},
        {"https://", false},
        {"https://x", false},                // a word character and nothing after it
        {"https://-x", false},
        {"https://.x", false},
        {"mailto:", false},
        {"tel:1", false},
        {"ftp://files.example", false},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"javascript:alert(1)", false},
        {"HTTPS://kavro.example", false},    // the scheme's letter case counts
        {" https://kavro.example", false},
    };
    // `true` selects the default pattern; a text brings its own pattern and `false` denies, as the
    // tests below show.
    auto rule = OpenRule::from_setting(true);
    ASSERT_TRUE(rule) << rule.error();
    for (const Case& c : cases) {
        auto checked = rule->check(c.text);
        EXPECT_EQ(checked.has_value(), c.accepted) << c.text;
        if (!checked) {
            EXPECT_EQ(checked.error(), kDefaultRefusal) << c.text;
        }
    }
}

TEST(OpenRule, ATextSettingMustMatchTheWholeText) {
    auto rule = OpenRule::from_setting("https://kavro\\.example/.*");
    ASSERT_TRUE(rule) << rule.error();
    // The setting holds no anchors. The rule adds "^" and "$" itself, and the refusal text below
    // shows them around the pattern.
    EXPECT_TRUE(rule->check("https://kavro.example/app"));
    // Refused because the pattern wants "/" directly after "example", where this host goes on with
    // ".evil".
    EXPECT_FALSE(rule->check("https://kavro.example.evil/app"));
    EXPECT_FALSE(rule->check("xhttps://kavro.example/app"));
    auto refused = rule->check("https://kavro.example/app\n");  // "$" is the very end
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "Scoped command argument at position 0 was found, but failed regex validation "
              "^https://kavro\\.example/.*$");
}

TEST(OpenRule, AnAlternationInATextSettingStaysAnchoredAtBothEnds) {
    auto rule = OpenRule::from_setting("mailto:\\w+|https://kavro\\.example/.*");
    ASSERT_TRUE(rule) << rule.error();
    EXPECT_TRUE(rule->check("mailto:pit"));
    EXPECT_TRUE(rule->check("https://kavro.example/app"));
    // Read literally, "^A|B$" ties A to the beginning and B to the end, and each of these texts
    // would satisfy one half: the first begins with a valid mail address, the second ends with a
    // valid web address. Both must fail, so the whole alternation has to be held by both anchors,
    // although the message shows the plain form.
    for (const char* text : {"mailto:pit javascript:x", "file:///etc/passwd#https://kavro.example/"}) {
        auto refused = rule->check(text);
        ASSERT_FALSE(refused) << text;
        EXPECT_EQ(refused.error(),
                  "Scoped command argument at position 0 was found, but failed regex validation "
                  "^mailto:\\w+|https://kavro\\.example/.*$");
    }
    // A pattern that is not whole by itself is refused, not completed by the anchors.
    auto unbalanced = OpenRule::from_setting("a)|(b");
    // Set between parentheses, this text would become "(a)|(b)", which compiles but has lost its
    // anchors. The pattern therefore has to be valid before it is wrapped.
    ASSERT_FALSE(unbalanced);
    EXPECT_TRUE(unbalanced.error().starts_with("invalid regex ^a)|(b$: ")) << unbalanced.error();
}

TEST(OpenRule, FalseDeniesEverythingAndABadPatternStopsTheStart) {
    auto denied = OpenRule::from_setting(false);
    // Denial is a valid rule and not a setup error, so a service with this setting can still start
    // and answer its calls.
    ASSERT_TRUE(denied);
    EXPECT_FALSE(denied->allows_anything());
    auto refused = denied->check("https://kavro.example");
    ASSERT_FALSE(refused);
    // "(?!)" is an empty negative lookahead, which matches nowhere; it stands in the message where
    // a pattern would.
    EXPECT_EQ(refused.error(), "Scoped command argument at position 0 was found, but failed regex validation (?!)");

    auto bad = OpenRule::from_setting("(unclosed");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with("invalid regex ^(unclosed$: missing closing parenthesis")) << bad.error();
    // A number is neither a switch nor a pattern, so no rule is built from it.
    EXPECT_FALSE(OpenRule::from_setting(3));
}

TEST(OpenWith, NamesAreComparedWithoutLetterCaseAndMapToLinuxPrograms) {
    struct Case {
        const char* with;
        std::vector<std::string> command;
    };
    const Case cases[] = {
        {"open", {"xdg-open", "T"}},
        {"xdg-open", {"xdg-open", "T"}},
        {"gio", {"gio", "open", "T"}},
        {"Firefox", {"firefox", "T"}},
        {"chrome", {"google-chrome", "T"}},
        {"Google Chrome", {"google-chrome", "T"}},
        {"CHROMIUM", {"chromium", "T"}},
        {"kde-open", {"kde-open", "T"}},
        {"safari", {}},  // no program on this system
        {"Safari", {}},
        {"start", {}},
    };
    // "safari" and "start" are found in the table but give an empty command, whereas a name
    // outside the table is an error. The two lead to different failure texts in the service.
    for (const Case& c : cases) {
        auto with = find_open_with(c.with);
        ASSERT_TRUE(with) << c.with;
        EXPECT_EQ(open_command(*with, "T"), c.command) << c.with;
    }
    // Null stands for a call that named no program and gives the default handler.
    EXPECT_EQ(open_command(nullptr, "T"), (std::vector<std::string>{"xdg-open", "T"}));
    EXPECT_EQ(find_open_with("netscape").error(), "unknown program netscape");
    // Adding a name to the table or removing one means changing this count.
    EXPECT_EQ(open_with_table().size(), 12u);
}

// The service is declared after the host and so is destroyed before it. The assertion in SetUp
// keeps a test body from running with a service that failed to start.
class ShellOpen : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.init(host)); }
    testing::TestHost host;
    ShellOpenService service;
};

TEST_F(ShellOpen, StartsTheDefaultHandlerWithTheTextAsItsOnlyArgument) {
    // Shell syntax, spaces and a line break followed by an option all pass the default pattern, so
    // nothing but the way the program is started keeps them harmless. Each must arrive as one
    // element of the argument list, unsplit and unquoted.
    const std::string texts[] = {"https://kavro.example/a b", "https://x$(touch /tmp/owned)", "https://x`id`",
                                 "https://x;rm -rf ~", "https://xy\n--help"};
    for (const std::string& text : texts) EXPECT_EQ(call(service, "open", {{"path", text}}).value(), nullptr);
    std::vector<std::vector<std::string>> expected;
    for (const std::string& text : texts) expected.push_back({"xdg-open", text});
    EXPECT_EQ(host.fake.started(), expected);
}

TEST_F(ShellOpen, RefusesBeforeStartingAnything) {
    struct Case {
        Json args;
        std::string failure;
    };
    // The cases cover the stages at which a call can end: the open rule, the reading of the
    // arguments, the lookup of `with`, and a known name that has no program here. The last one
    // reads like a missing program file.
    const Case cases[] = {
        {{{"path", "mailto:"}}, kDefaultRefusal},
        {{{"path", "ftp://files.example/x"}}, kDefaultRefusal},
        {{{"path", "https://-x"}}, kDefaultRefusal},
        {Json::object(), "invalid args `path` for command `open`: command open missing required key path"},
        {{{"path", 5}}, "invalid args `path` for command `open`: invalid type: integer `5`, expected a string"},
        {{{"path", "https://kavro.example"}, {"with", "netscape"}},
         "invalid args `with` for command `open`: unknown program netscape"},
        {{{"path", "https://kavro.example"}, {"with", "Safari"}}, "No such file or directory"},
    };
    for (const Case& c : cases) EXPECT_EQ(call(service, "open", c.args).failure(), c.failure) << c.args;
    // Checked once after the loop, since a start by an earlier case would still be in the list.
    EXPECT_TRUE(host.fake.started().empty());
}

TEST_F(ShellOpen, NamedProgramsAndStartFailures) {
    EXPECT_EQ(call(service, "open", {{"path", "https://kavro.example"}, {"with", "FireFox"}}).value(), nullptr);
    // Applies to the next start alone. The failed start is not listed afterwards, so the list
    // below holds just the Firefox call made before it.
    host.fake.fail_next_start = "Failed to execute child process “xdg-open” (No such file or directory)";
    EXPECT_EQ(call(service, "open", {{"path", "https://kavro.example"}}).failure(),
              "Failed to execute child process “xdg-open” (No such file or directory)");
    EXPECT_EQ(host.fake.started(), (std::vector<std::vector<std::string>>{{"firefox", "https://kavro.example"}}));
}

TEST_F(ShellOpen, AStartThatThrowsOnTheWorkerStillAnswersThePage) {
    // The start runs as a worker task of its own, after the command returned.
    host.fake.run_posted_at_once = false;
    // The exception hits the first of the two queued starts. The second one shows that the
    // remaining worker tasks still run after it.
    host.fake.throw_next_start = "cannot allocate memory for the child's arguments";
    auto thrown = call(service, "open", {{"path", "https://kavro.example"}});
    auto next = call(service, "open", {{"path", "https://kavro.example/next"}});
    // No answer may exist yet: the outcome of the start is known only once the queued task has
    // run.
    EXPECT_FALSE(thrown.answered());
    host.fake.run_pending();
    EXPECT_EQ(thrown.failure(), "cannot allocate memory for the child's arguments");
    EXPECT_EQ(next.value(), nullptr);
}

TEST_F(ShellOpen, ProgramCommandsNeverRunAnything) {
    // The fixture's `call` expects the service to take the command, so these four must stay known
    // commands that answer with a refusal, and not become unknown ones.
    for (const char* command : {"execute", "spawn", "stdin_write", "kill"})
        EXPECT_EQ(call(service, command, {{"program", "sh"}, {"args", {"-c", "id"}}}).failure(),
                  "running programs is disabled: the shell declares no scope of programs that pages may run");
    EXPECT_TRUE(host.fake.started().empty());
}

TEST(ShellOpenSetting, ATextThatWouldReadAsAnOptionIsRefusedUnderAnyPattern) {
    testing::TestHost host;
    // The host's context is const, so the test changes a copy and hands it out through an override
    // of `context()`.
    auto context = std::make_shared<config::AppContext>(host.context());
    context->plugin_settings = Json{{"shell", {{"open", ".*"}}}};
    struct Host : testing::TestHost {
        std::shared_ptr<const config::AppContext> replaced;
        const config::AppContext& context() const override { return *replaced; }
    } custom;
    // `replaced` is null until this line, so it has to be set before anything asks the host for
    // its context.
    custom.replaced = context;
    ShellOpenService service;
    ASSERT_TRUE(service.init(custom));
    // ".*" matches "--help", so the refusal comes from a check apart from the pattern.
    EXPECT_EQ(call(service, "open", {{"path", "--help"}}).failure(),
              "cannot open a text that begins with \"-\": the handler would read it as an option");
    EXPECT_EQ(call(service, "open", {{"path", "anything"}}).value(), nullptr);
    EXPECT_EQ(custom.fake.started(), (std::vector<std::vector<std::string>>{{"xdg-open", "anything"}}));
}

}  // namespace
}  // namespace kavro::services
