// Message, ask and confirm: the buttons each call shows, and the answer of
// each outcome.
#include "services/dialog/dialog_service.h"

#include <gtest/gtest.h>

#include "tests/unit/services/service_fixture.h"

namespace kavro::services {
namespace {

using platform::MessageKind;
using testing::call;

// A button as the tests write it: "Ok" standard, "'Send'" custom.
std::string shown(const platform::MessageButton& button) {
    return button.standard ? button.label : "'" + button.label + "'";
}

// The host records message boxes and file pickers instead of showing them, and each record keeps a
// `done` callback. A test plays the user by calling it with the index of a button, or with nothing
// for a closed box.
class MessageDialogs : public ::testing::Test {
protected:
    // The service gets its host here, so init must succeed before a test calls a command.
    void SetUp() override { ASSERT_TRUE(service.init(host)); }

    // Calls the command, presses `pressed` (none: closes the box) and
    // returns what was shown and answered.
    struct Shown {
        // Labels in the notation of shown(), so a comparison also tells standard buttons from
        // custom ones with the same text.
        std::vector<std::string> buttons;
        Json answer;
    };
    Shown press(const std::string& command, Json args, std::optional<size_t> pressed) {
        auto outcome = call(service, command, std::move(args));
        EXPECT_FALSE(outcome.answered());  // waits for the user
        EXPECT_FALSE(host.fake.message_boxes.empty());
        // Taking back() of an empty list is undefined, so the helper leaves early. ASSERT macros
        // cannot do this here, because they need a function that returns void.
        if (host.fake.message_boxes.empty()) return {};
        // The box leaves the list before it is answered, so the next press() starts with none
        // waiting.
        auto box = std::move(host.fake.message_boxes.back());
        host.fake.message_boxes.pop_back();
        Shown out;
        for (const auto& button : box.spec.buttons) out.buttons.push_back(shown(button));
        box.done(pressed);
        // Read only after `done`, since the call has no answer until the user has chosen.
        out.answer = outcome.value();
        return out;
    }

    testing::TestHost host;
    DialogService service;
};

TEST_F(MessageDialogs, ButtonsAndAnswersFollowTheTableOfSets) {
    using Labels = std::vector<std::string>;
    struct Case {
        const char* command;
        Json args;
        Labels buttons;
        // Index into the buttons as shown, counted from 0; empty means the box was closed without
        // a choice.
        std::optional<size_t> pressed;
        // The pressed label for `message`, a boolean for `ask` and `confirm`.
        Json answer;
    };
    const Json m = "Lap 3 is faster";
    // `message` answers with the label, so index 1 of Yes, No, Cancel gives `No`. `ask` and
    // `confirm` answer true for index 0 alone. Closing counts as the last button, which for a lone
    // Ok is still `Ok`. Naming one button of a pair makes both custom: with `Send` for yes, the
    // other is shown as a custom `No`.
    const Case cases[] = {
        {"message", {{"message", m}}, {"Ok"}, 0, "Ok"},
        {"message", {{"message", m}, {"buttons", "OkCancel"}}, {"Ok", "Cancel"}, 1, "Cancel"},
        {"message", {{"message", m}, {"buttons", "YesNo"}}, {"Yes", "No"}, 0, "Yes"},
        {"message", {{"message", m}, {"buttons", "YesNoCancel"}}, {"Yes", "No", "Cancel"}, 2, "Cancel"},
        {"message", {{"message", m}, {"buttons", "YesNoCancel"}}, {"Yes", "No", "Cancel"}, 1, "No"},
        {"message", {{"message", m}, {"okButtonLabel", "Got it"}}, {"'Got it'"}, 0, "Got it"},
        {"message", {{"message", m}, {"buttons", {{"OkCustom", "Fine"}}}}, {"'Fine'"}, 0, "Fine"},
        {"message", {{"message", m}, {"buttons", {{"OkCancelCustom", {"Keep", "Drop"}}}}}, {"'Keep'", "'Drop'"}, 1,
         "Drop"},
        {"message", {{"message", m}, {"buttons", {{"YesNoCancelCustom", {"A", "B", "C"}}}}},
         {"'A'", "'B'", "'C'"}, 1, "B"},
        // Closed without a button: the last one, the choice that commits to nothing.
        {"message", {{"message", m}, {"buttons", "YesNoCancel"}}, {"Yes", "No", "Cancel"}, std::nullopt, "Cancel"},
        {"message", {{"message", m}}, {"Ok"}, std::nullopt, "Ok"},

        {"ask", {{"message", m}}, {"Yes", "No"}, 0, true},
        {"ask", {{"message", m}}, {"Yes", "No"}, 1, false},
        {"ask", {{"message", m}, {"yesButtonLabel", "Send"}}, {"'Send'", "'No'"}, 0, true},
        {"ask", {{"message", m}, {"noButtonLabel", "Never"}}, {"'Yes'", "'Never'"}, 1, false},
        {"ask", {{"message", m}, {"yesButtonLabel", "Y"}, {"noButtonLabel", "N"}}, {"'Y'", "'N'"}, 0, true},
        {"ask", {{"message", m}}, {"Yes", "No"}, std::nullopt, false},
        {"confirm", {{"message", m}}, {"Ok", "Cancel"}, 0, true},
        {"confirm", {{"message", m}}, {"Ok", "Cancel"}, std::nullopt, false},
        {"confirm", {{"message", m}, {"okButtonLabel", "Delete"}}, {"'Delete'", "'Cancel'"}, 0, true},
        {"confirm", {{"message", m}, {"cancelButtonLabel", "Keep"}}, {"'Ok'", "'Keep'"}, 1, false},
    };
    for (const Case& c : cases) {
        // Goes through the whole exchange for each row, so a wrong button set and a wrong answer
        // are reported separately.
        auto shown = press(c.command, c.args, c.pressed);
        EXPECT_EQ(shown.buttons, c.buttons) << c.command << " " << c.args;
        EXPECT_EQ(shown.answer, c.answer) << c.command << " " << c.args;
    }
}

TEST_F(MessageDialogs, TitleKindAndParentComeFromTheCall) {
    // The last argument names the calling page, and its window becomes the parent of the box. The
    // kind is matched without regard to case.
    call(service, "message", {{"message", "m"}, {"kind", "WARNING"}}, "charts_ab12cd34");
    call(service, "confirm", {{"message", "m"}, {"kind", "Error"}, {"title", "Delete lap"}});
    // An unknown kind is no error: `fatal` falls back to info.
    call(service, "ask", {{"message", "m"}, {"kind", "fatal"}});
    ASSERT_EQ(host.fake.message_boxes.size(), 3u);
    const auto& boxes = host.fake.message_boxes;
    EXPECT_EQ(boxes[0].spec.kind, MessageKind::warning);
    // A call without a title gets this one.
    EXPECT_EQ(boxes[0].spec.title, "Kavro Racing Analytics");
    EXPECT_EQ(boxes[0].spec.parent, "charts_ab12cd34");
    EXPECT_EQ(boxes[0].spec.message, "m");
    EXPECT_EQ(boxes[1].spec.kind, MessageKind::error);
    EXPECT_EQ(boxes[1].spec.title, "Delete lap");
    EXPECT_EQ(boxes[2].spec.kind, MessageKind::info);
}

TEST_F(MessageDialogs, MalformedArgumentsFailBeforeAnythingIsShown) {
    // The error lists the accepted sets in this fixed order, so adding or reordering a set changes
    // the text.
    const std::string sets =
        "`Ok`, `OkCancel`, `YesNo`, `YesNoCancel`, `OkCustom`, `OkCancelCustom`, `YesNoCancelCustom`";
    struct Case {
        const char* command;
        Json args;
        std::string failure;
    };
    // Each row breaks one argument: it is missing, has the wrong type, names an unknown set or
    // brings too few labels. A kind that is not a string fails, although an unknown word is
    // accepted. Button sets come as a plain name or as an object with one key, so a number is
    // reported as not being a button set at all.
    const Case cases[] = {
        {"message", Json::object(), "invalid args `message` for command `message`: command message missing required key message"},
        {"ask", {{"message", 1}}, "invalid args `message` for command `ask`: invalid type: integer `1`, expected a string"},
        {"message", {{"message", "m"}, {"buttons", "Maybe"}},
         "invalid args `buttons` for command `message`: unknown variant `Maybe`, expected one of " + sets},
        {"message", {{"message", "m"}, {"buttons", {{"Custom", "x"}}}},
         "invalid args `buttons` for command `message`: unknown variant `Custom`, expected one of " + sets},
        {"message", {{"message", "m"}, {"buttons", {{"OkCancelCustom", {"only one"}}}}},
         "invalid args `buttons` for command `message`: invalid length 1, expected a tuple of size 2"},
        {"message", {{"message", "m"}, {"buttons", {{"OkCustom", 3}}}},
         "invalid args `buttons` for command `message`: invalid type: integer `3`, expected a string"},
        {"message", {{"message", "m"}, {"buttons", 2}},
         "invalid args `buttons` for command `message`: invalid type: integer `2`, expected a button set"},
        {"confirm", {{"message", "m"}, {"okButtonLabel", false}},
         "invalid args `okButtonLabel` for command `confirm`: invalid type: boolean `false`, expected a string"},
        {"message", {{"message", "m"}, {"kind", 1}},
         "invalid args `kind` for command `message`: invalid type: integer `1`, expected a string"},
    };
    for (const Case& c : cases) EXPECT_EQ(call(service, c.command, c.args).failure(), c.failure) << c.args;
    // Checked once after the loop, because a box shown by one of the rows would still be in the
    // list.
    EXPECT_TRUE(host.fake.message_boxes.empty());
}

TEST_F(MessageDialogs, SeveralBoxesWaitAtOnceAndEachAnswersItsOwnCall) {
    auto first = call(service, "confirm", {{"message", "first"}});
    auto second = call(service, "ask", {{"message", "second"}}, "charts_x");
    ASSERT_EQ(host.fake.message_boxes.size(), 2u);
    // The later box is answered first, which shows that answers follow the box and not the order
    // of the calls. Button 0 of `ask` gives true.
    host.fake.message_boxes[1].done(0);
    EXPECT_FALSE(first.answered());
    EXPECT_EQ(second.value(), true);
    // Closing the confirm box counts as Cancel, so its call answers false.
    host.fake.message_boxes[0].done(std::nullopt);
    EXPECT_EQ(first.value(), false);
}

// What a page hands over may be megabytes; the desktop lays out what a person
// can read: 2000 characters and 40 lines of message, 200 of a title, 64 of a
// button label or file type, cut on a character with "…".
TEST_F(MessageDialogs, LongTextsAreCutToWhatAPersonCanReadAndPressedLabelsAnswerInFull) {
    // Counts pieces, not bytes: `é` takes two bytes and the flag four, so the rows below tell a
    // limit in characters from one in bytes.
    const auto repeat = [](std::string_view piece, size_t times) {
        std::string out;
        for (size_t i = 0; i < times; ++i) out += piece;
        return out;
    };
    struct Case {
        std::string message;
        std::string shown;
    };
    const Case messages[] = {
        {"Lap 3 is faster", "Lap 3 is faster"},
        {std::string(2000, 'x'), std::string(2000, 'x')},
        {std::string(3 << 20, 'x'), std::string(1999, 'x') + "…"},
        {repeat("é", 2001), repeat("é", 1999) + "…"},
        {repeat("🏁", 5000), repeat("🏁", 1999) + "…"},
        {repeat("lap\n", 39) + "lap", repeat("lap\n", 39) + "lap"},
        {repeat("lap\n", 100000), repeat("lap\n", 39) + "lap…"},
        {repeat("é", 1998) + "\n\n" + repeat("\n", 50), repeat("é", 1998) + "\n…"},
    };
    for (const Case& c : messages) {
        call(service, "message", {{"message", c.message}});
        ASSERT_FALSE(host.fake.message_boxes.empty());
        EXPECT_EQ(host.fake.message_boxes.back().spec.message, c.shown) << c.message.substr(0, 40);
        // Answering each box frees its place. Eight left open would use up the page's allowance,
        // and the calls after this loop would be refused.
        host.fake.message_boxes.back().done(0);
        host.fake.message_boxes.pop_back();
    }

    // Title and label are a million characters each, while `other` is just one over the limit of
    // 64 and takes 130 bytes.
    const std::string title(1 << 20, 'T'), label(1 << 20, 'B'), other = repeat("ñ", 65);
    auto pressed = call(service, "message",
                        {{"message", "m"}, {"title", title}, {"buttons", {{"OkCancelCustom", {label, other}}}}});
    // A copy, so it stays usable when later calls add boxes to the list.
    auto box = host.fake.message_boxes.back();
    EXPECT_EQ(box.spec.title, std::string(199, 'T') + "…");
    ASSERT_EQ(box.spec.buttons.size(), 2u);
    EXPECT_EQ(box.spec.buttons[0].label, std::string(63, 'B') + "…");
    EXPECT_EQ(box.spec.buttons[1].label, repeat("ñ", 63) + "…");
    box.done(0);
    EXPECT_EQ(pressed.value(), label);  // the page knows its buttons by its own labels

    // Labels given through the separate arguments are cut in the same way, each on its own: the
    // short `Keep` stays whole.
    call(service, "confirm", {{"message", "m"}, {"okButtonLabel", label}, {"cancelButtonLabel", "Keep"}});
    EXPECT_EQ(host.fake.message_boxes.back().spec.buttons[0].label, std::string(63, 'B') + "…");
    EXPECT_EQ(host.fake.message_boxes.back().spec.buttons[1].label, "Keep");

    // File pickers follow the same limits for the title and for the name of a file type.
    call(service, "save", {{"options", {{"title", title}, {"filters", {{{"name", label}, {"extensions", {"csv"}}}}}}}});
    ASSERT_EQ(host.fake.file_pickers.size(), 1u);
    EXPECT_EQ(host.fake.file_pickers[0].spec.title, std::string(199, 'T') + "…");
    EXPECT_EQ(host.fake.file_pickers[0].spec.filters.at(0).name, std::string(63, 'B') + "…");
}

// A page calling alert in a loop would bury the desktop under dialogs: each
// page keeps at most 8 open at once, pickers included.
TEST_F(MessageDialogs, APageHasAtMostEightDialogsOpenAndMayOpenMoreAsTheyClose) {
    const std::string too_many = "too many dialogs open: a page may have at most 8 open at once";
    // Seven messages and one picker fill the allowance together, so a count kept separately for
    // each kind of dialog would not pass.
    for (int i = 0; i < 7; ++i) call(service, "message", {{"message", "m"}});
    call(service, "open", {{"options", Json::object()}});
    ASSERT_EQ(host.fake.message_boxes.size() + host.fake.file_pickers.size(), 8u);

    // The ninth is refused at once, whichever kind it is, and the box count below shows that
    // nothing appeared.
    EXPECT_EQ(call(service, "confirm", {{"message", "ninth"}}).failure(), too_many);
    EXPECT_EQ(call(service, "save", {{"options", Json::object()}}).failure(), too_many);
    EXPECT_EQ(host.fake.message_boxes.size(), 7u);

    // Another page is not held back by this one.
    auto other = call(service, "ask", {{"message", "m"}}, "charts_ab12cd34");
    EXPECT_FALSE(other.answered());
    // Seven boxes of the first page and one of the other; the limit belongs to the calling page,
    // not to the application.
    EXPECT_EQ(host.fake.message_boxes.size(), 8u);

    // The answered box stays in the recorded list, so the place is freed by the answer and not by
    // removal. From here on the list is longer than the number of open boxes.
    host.fake.message_boxes.front().done(std::nullopt);
    auto again = call(service, "confirm", {{"message", "again"}});
    EXPECT_FALSE(again.answered());
    EXPECT_EQ(host.fake.message_boxes.back().spec.message, "again");
    // Six old messages, the new confirm and the picker make eight again.
    EXPECT_EQ(call(service, "message", {{"message", "m"}}).failure(), too_many);

    // Closing the picker makes room for a message, which shows that both draw on the same
    // allowance.
    host.fake.file_pickers.front().done(std::nullopt);
    EXPECT_FALSE(call(service, "message", {{"message", "m"}}).answered());
}

}  // namespace
}  // namespace kavro::services
