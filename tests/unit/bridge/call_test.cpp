// The answer handle.
#include "bridge/call.h"

#include <gtest/gtest.h>

#include <thread>

namespace kavro::bridge {
namespace {

// Eight copies of one handle answer at once, odd ones with a value and even ones with a failure.
// Any of them may win, so only the number of deliveries is checked.
TEST(AnswerHandle, DeliversOnlyTheFirstAnswerEvenUnderRacingThreads) {
    std::atomic<int> delivered{0};
    AnswerHandle handle([&](Answer) { ++delivered; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([copy = handle, i]() mutable {
            if (i % 2) copy.resolve(Json(i));
            else copy.reject("late");
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(delivered.load(), 1);
    // The original was never answered itself; it knows because copies share their state.
    EXPECT_TRUE(handle.answered());
}

TEST(AnswerHandle, AnswersCarryTheirKindAndText) {
    std::vector<Answer> answers;
    // Makes a new handle for each answer, since one handle would deliver only the first.
    auto handle = [&answers] { return AnswerHandle([&answers](Answer a) { answers.push_back(std::move(a)); }); };
    handle().resolve(Json{{"b", 1}, {"a", 2}});
    handle().resolve_bytes(std::string("\0x", 2));
    handle().reject("no \"way\"");
    handle().reject("bad \xff byte");
    // A value that cannot be written as JSON reaches the failure callback.
    handle().resolve(Json("\xff"));
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(answers[0].kind, Answer::Kind::json);
    // Keys stay in the order they were written, "b" before "a", and are not sorted.
    EXPECT_EQ(answers[0].data, "{\"b\":1,\"a\":2}");
    EXPECT_EQ(answers[1].kind, Answer::Kind::bytes);
    EXPECT_EQ(answers[1].data, std::string("\0x", 2));
    EXPECT_EQ(answers[2].kind, Answer::Kind::failure);
    EXPECT_EQ(answers[2].data, "\"no \\\"way\\\"\"");
    // A failure is delivered as a quoted JSON string. The stray byte is replaced by U+FFFD, whose
    // UTF-8 form is ef bf bd.
    EXPECT_EQ(answers[3].data, "\"bad \xef\xbf\xbd byte\"");
    EXPECT_EQ(answers[4].kind, Answer::Kind::failure);
    EXPECT_EQ(answers[4].data, "\"invalid UTF-8 byte at index 0: 0xFF\"");
}

}  // namespace
}  // namespace kavro::bridge
