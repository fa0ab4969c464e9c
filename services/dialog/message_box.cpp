/*
 * Turns a page's message, ask or confirm call into the box the platform shows, and the pressed
 * button back into the page's answer. read_message_request comes first and fills one request with
 * both the box and the labels as the page gave them; message_answer later takes that request with
 * the index of the pressed button. Buttons and labels are kept in the same order, so an index into
 * one fits the other. Reading stops at the first bad argument and passes its error to the caller.
 */
#include "services/dialog/message_box.h"

#include <array>
#include <span>
#include <string_view>

#include "bridge/args.h"
#include "services/dialog/readable.h"

namespace kavro::services::dialog {

namespace {

using platform::MessageButton;
using platform::MessageKind;

// The flag is the same for a whole box: no set mixes standard and custom buttons, even where a
// stock text fills in for a label left out.
MessageButton standard(std::string label) { return {std::move(label), true}; }
MessageButton custom(std::string label) { return {std::move(label), false}; }

// The sets a page names by text, and the custom sets (the key names the
// set, its value holds as many labels as the set has buttons).
struct NamedSet {
    std::string_view name;
    std::array<std::string_view, 3> labels;  // empty: no such button
};
constexpr NamedSet kStandardSets[] = {
    {"Ok", {"Ok"}},
    {"OkCancel", {"Ok", "Cancel"}},
    {"YesNo", {"Yes", "No"}},
    {"YesNoCancel", {"Yes", "No", "Cancel"}},
};
struct CustomSet {
    std::string_view name;
    size_t size;  // 1: the value is a text; more: an array of that many texts
};
constexpr CustomSet kCustomSets[] = {
    {"OkCustom", 1},
    {"OkCancelCustom", 2},
    {"YesNoCancelCustom", 3},
};
constexpr const char* kSetNames =
    "`Ok`, `OkCancel`, `YesNo`, `YesNoCancel`, `OkCustom`, `OkCancelCustom`, `YesNoCancelCustom`";

std::string unknown_set(std::string_view name) {
    return "unknown variant `" + std::string(name) + "`, expected one of " + kSetNames;
}

Result<std::string> label_text(const Json& value) {
    if (!value.is_string()) return fail(bridge::args::type_mismatch(value, "a string"));
    return value.get<std::string>();
}

// The detail text of a malformed set; the caller wraps it.
Result<std::vector<MessageButton>> read_button_set(const Json& value) {
    std::vector<MessageButton> buttons;
    if (value.is_string()) {
        const auto name = value.get<std::string>();
        for (const NamedSet& set : kStandardSets) {
            if (set.name != name) continue;
            // Shorter sets leave the rest of the array empty, so "OkCancel" yields two buttons and
            // its empty third entry is skipped.
            for (std::string_view label : set.labels)
                if (!label.empty()) buttons.push_back(standard(std::string(label)));
            return buttons;
        }
        // A custom set's name given as plain text also ends here, because it brings no labels with
        // it.
        return fail(unknown_set(name));
    }
    if (!value.is_object()) return fail(bridge::args::type_mismatch(value, "a button set"));
    // This must come before begin() is read, since an empty object has no first entry.
    if (value.size() != 1) return fail(std::string("invalid type: map, expected a map with a single key"));
    const auto entry = value.begin();
    const std::string& name = entry.key();
    const Json& labels = entry.value();
    for (const CustomSet& set : kCustomSets) {
        if (set.name != name) continue;
        // A set of one takes a bare text: {"OkCustom": "Go"} is accepted, while {"OkCustom":
        // ["Go"]} fails because the array is not a string.
        if (set.size == 1) {
            auto label = label_text(labels);
            if (!label) return fail(std::move(label.error()));
            buttons.push_back(custom(std::move(*label)));
            return buttons;
        }
        const std::string tuple = "a tuple of size " + std::to_string(set.size);
        if (!labels.is_array()) return fail(bridge::args::type_mismatch(labels, tuple));
        // The count must match exactly: {"OkCancelCustom": ["Go"]} fails with "invalid length 1,
        // expected a tuple of size 2".
        if (labels.size() != set.size)
            return fail("invalid length " + std::to_string(labels.size()) + ", expected " + tuple);
        for (const Json& element : labels) {
            auto label = label_text(element);
            if (!label) return fail(std::move(label.error()));
            buttons.push_back(custom(std::move(*label)));
        }
        return buttons;
    }
    return fail(unknown_set(name));
}

// error and warning, in any letter case; every other text is information.
MessageKind kind_from(const std::optional<std::string>& kind) {
    if (!kind) return MessageKind::info;
    std::string lower;
    // Folds only A to Z, independent of the locale; other bytes, including those of UTF-8
    // sequences, pass unchanged.
    for (char c : *kind) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "error") return MessageKind::error;
    if (lower == "warning") return MessageKind::warning;
    return MessageKind::info;
}

// Two buttons from an affirmative and a negative label, either of which a
// page may leave out: with neither, the standard pair; with one, custom
// labels with the standard text standing in for the other.
std::vector<MessageButton> labelled_pair(const std::optional<std::string>& first,
                                         const std::optional<std::string>& second,
                                         std::string_view first_default, std::string_view second_default) {
    // The affirmative button goes first in both cases, because message_answer takes index 0 as the
    // yes.
    if (!first && !second) return {standard(std::string(first_default)), standard(std::string(second_default))};
    // An ask with only yesButtonLabel "Delete" gives "Delete" and "No", both custom.
    return {custom(first.value_or(std::string(first_default))), custom(second.value_or(std::string(second_default)))};
}

// Reads the two optional label keys of ask or confirm.
Result<std::vector<MessageButton>> read_pair(const bridge::Call& call, const std::string& first_key,
                                             const std::string& second_key, std::string_view first_default,
                                             std::string_view second_default) {
    auto first = bridge::args::optional_text(call, first_key);
    if (!first) return fail(std::move(first.error()));
    auto second = bridge::args::optional_text(call, second_key);
    if (!second) return fail(std::move(second.error()));
    return labelled_pair(*first, *second, first_default, second_default);
}

Result<std::vector<MessageButton>> read_message_buttons(const bridge::Call& call) {
    auto set = bridge::args::optional_value(call, "buttons");
    if (!set) return fail(std::move(set.error()));
    // A "buttons" value wins over okButtonLabel, which is then not read at all, so even a
    // malformed one goes unreported.
    if (*set) {
        auto buttons = read_button_set(**set);
        if (!buttons) return fail(bridge::args::invalid_args("buttons", call.command, buttons.error()));
        return buttons;
    }
    auto ok_label = bridge::args::optional_text(call, "okButtonLabel");
    if (!ok_label) return fail(std::move(ok_label.error()));
    if (*ok_label) return std::vector<MessageButton>{custom(**ok_label)};
    return std::vector<MessageButton>{standard("Ok")};
}

}  // namespace

Result<MessageRequest> read_message_request(const bridge::Call& call, const std::string& app_name) {
    MessageRequest request;
    platform::MessageBoxSpec& box = request.box;
    box.parent = call.window_label;

    auto message = bridge::args::text(call, "message");
    if (!message) return fail(std::move(message.error()));
    box.message = readable(std::move(*message), kMessageChars, kMessageLines);
    auto title = bridge::args::optional_text(call, "title");
    if (!title) return fail(std::move(title.error()));
    // The application name stands in for a missing title and passes through the same limit; an
    // empty title that the page did send is kept as its choice.
    box.title = readable(title->value_or(app_name), kTitleChars);
    auto kind = bridge::args::optional_text(call, "kind");
    if (!kind) return fail(std::move(kind.error()));
    box.kind = kind_from(*kind);

    Result<std::vector<MessageButton>> buttons;
    if (call.command == "ask") {
        request.answer = MessageRequest::Answer::affirmative;
        buttons = read_pair(call, "yesButtonLabel", "noButtonLabel", "Yes", "No");
    } else if (call.command == "confirm") {
        request.answer = MessageRequest::Answer::affirmative;
        buttons = read_pair(call, "okButtonLabel", "cancelButtonLabel", "Ok", "Cancel");
    } else {
        // Every command other than ask and confirm lands here, and request.answer keeps its
        // initial value.
        buttons = read_message_buttons(call);
    }
    if (!buttons) return fail(std::move(buttons.error()));
    box.buttons = std::move(*buttons);
    for (platform::MessageButton& button : box.buttons) {
        // The label is copied before readable gets to change the displayed text, so the page
        // receives the very string it sent and can compare against it. The copy must come first,
        // as the next step moves the label out.
        request.labels.push_back(button.label);
        button.label = readable(std::move(button.label), kLabelChars);
    }
    return request;
}

Json message_answer(const MessageRequest& request, std::optional<size_t> pressed) {
    const auto& labels = request.labels;
    // With no button pressed, or an index out of range, the last label counts: a dismissed
    // "YesNoCancel" answers "Cancel", a lone "Ok" answers "Ok". The labels must not be empty, or
    // size() - 1 would wrap around; each way of reading buttons above yields at least one.
    const size_t index = pressed && *pressed < labels.size() ? *pressed : labels.size() - 1;
    // Ask and confirm answer a boolean: index 0 gives true, while index 1 or a dismissed box gives
    // false.
    if (request.answer == MessageRequest::Answer::affirmative) return pressed && *pressed == 0;
    return labels[index];
}

}  // namespace kavro::services::dialog
