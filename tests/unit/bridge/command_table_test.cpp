// A service's command table and its one dispatch.
#include "bridge/command_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "tests/fakes/fake_platform.h"

namespace kavro::bridge {
namespace {

// The state of a small service: what its commands did, and an answer one
// of them keeps for later (as a dialog does until it closes).
struct Counter {
    // The count starts at zero and is raised before it is answered, so "1" as the answer's data
    // shows that the command ran exactly once on a fresh state.
    int runs = 0;
    AnswerHandle kept;

    void count(Call& call) { call.answer.resolve(++runs); }
    // Storing a copy of the handle past the return sets this apart from forget: both leave the
    // call unanswered, but only forget is then expected to get the "returned no answer" failure.
    void keep(Call& call) { kept = call.answer; }
    void forget(Call&) { ++runs; }
    void throw_standard(Call&) { throw std::runtime_error("disk on fire"); }
    // An int has no what() text, so the expected failure names the call's key instead of a reason.
    void throw_other(Call&) { throw 42; }
};

// The same handlers are listed for both places to run, so a pair such as forget and forget_later
// must differ only in when the answer comes. Rows on the worker must end in "_later", because the
// first test works out the expected timing from the name.
constexpr Command<Counter> kTable[] = {
    {"count", RunsOn::event_loop, &Counter::count},
    {"count_later", RunsOn::worker, &Counter::count},
    {"keep", RunsOn::event_loop, &Counter::keep},
    {"forget", RunsOn::event_loop, &Counter::forget},
    {"forget_later", RunsOn::worker, &Counter::forget},
    {"throw", RunsOn::event_loop, &Counter::throw_standard},
    {"throw_later", RunsOn::worker, &Counter::throw_standard},
    {"throw_other_later", RunsOn::worker, &Counter::throw_other},
};

struct Dispatched {
    bool handled;
    // Shared with the answer callback, so an answer that comes after dispatch has returned still
    // has somewhere to go. An empty optional means that no answer has come yet.
    std::shared_ptr<std::optional<Answer>> answer;
};

Dispatched dispatch(testing::FakePlatform& platform, std::shared_ptr<Counter> state, const std::string& command) {
    auto answer = std::make_shared<std::optional<Answer>>();
    Call call;
    // The table is searched by the short command, while the failure texts quote this full key:
    // "forget" is looked up, but "plugin:counter|forget" is reported.
    call.key = "plugin:counter|" + command;
    call.command = command;
    call.answer = AnswerHandle([answer](Answer given) { *answer = std::move(given); });
    const bool handled = dispatch_command(platform, kTable, std::move(state), call);
    return {handled, answer};
}

TEST(CommandTable, EveryCallGetsExactlyOneAnswerWhateverItsCommandDoes) {
    struct Case {
        const char* command;
        Answer::Kind kind;
        std::string data;
    };
    const Case cases[] = {
        {"count", Answer::Kind::json, "1"},
        {"count_later", Answer::Kind::json, "1"},
        {"forget", Answer::Kind::failure, R"("Command plugin:counter|forget returned no answer")"},
        {"forget_later", Answer::Kind::failure, R"("Command plugin:counter|forget_later returned no answer")"},
        {"throw", Answer::Kind::failure, R"("disk on fire")"},
        {"throw_later", Answer::Kind::failure, R"("disk on fire")"},
        {"throw_other_later", Answer::Kind::failure, R"("Command plugin:counter|throw_other_later failed")"},
    };
    for (const Case& c : cases) {
        testing::FakePlatform platform;
        // Posted tasks wait for run_pending, which lets the test look at the answer before and
        // after the worker has run.
        platform.run_posted_at_once = false;
        // The test keeps no pointer to this Counter, so a queued worker task has to own it.
        auto dispatched = dispatch(platform, std::make_shared<Counter>(), c.command);
        EXPECT_TRUE(dispatched.handled) << c.command;
        // Worker rows answer from the worker, event-loop rows at once.
        const bool on_worker = std::string_view(c.command).ends_with("_later");
        EXPECT_EQ(dispatched.answer->has_value(), !on_worker) << c.command;
        // The task keeps the state alive though the service let it go.
        platform.run_pending();
        ASSERT_TRUE(dispatched.answer->has_value()) << c.command;
        EXPECT_EQ((*dispatched.answer)->kind, c.kind) << c.command;
        EXPECT_EQ((*dispatched.answer)->data, c.data) << c.command;
    }
}

TEST(CommandTable, AKeptAnswerIsLeftToItsKeeperAndAnUnknownNameToTheCaller) {
    testing::FakePlatform platform;
    auto state = std::make_shared<Counter>();
    auto kept = dispatch(platform, state, "keep");
    EXPECT_TRUE(kept.handled);
    EXPECT_FALSE(kept.answer->has_value());
    state->kept.resolve("later");
    ASSERT_TRUE(kept.answer->has_value());
    EXPECT_EQ((*kept.answer)->data, R"("later")");

    // Near misses of "count": other case, a trailing space, no name at all, and the full key where
    // the short command belongs. Names must match exactly.
    for (const char* unknown : {"Count", "count ", "", "plugin:counter|count"}) {
        auto dispatched = dispatch(platform, state, unknown);
        EXPECT_FALSE(dispatched.handled) << unknown;
        EXPECT_FALSE(dispatched.answer->has_value()) << "the caller answers \"not found\"";
    }
    // keep does not count, so a run here could only come from an unknown name that was matched to
    // count or forget.
    EXPECT_EQ(state->runs, 0);
}

}  // namespace
}  // namespace kavro::bridge
