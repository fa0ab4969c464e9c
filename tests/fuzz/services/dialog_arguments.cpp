// Feeds the dialog service's argument readers (message, ask, confirm, open,
// save). A call is read into a box or a picker, or refused with the
// bridge's argument failure, before anything is shown. What a
// box shows is what a person reads: a message of at most 2,000 characters
// on at most 40 lines, a title of at most 200, button labels and file types
// of at most 64, each the page's text or its start cut on a character
// boundary and ended by "…"; a box has one to three buttons, and a pressed
// button answers with the label as the page gave it (ask and confirm:
// whether the first was pressed). The input: a byte choosing the command,
// then the call's JSON body.
#include <algorithm>

#include "bridge/call.h"
#include "services/dialog/message_box.h"
#include "services/dialog/picker.h"
#include "support/utf8.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::Json;
using kavro::fuzz::shown;
namespace dialog = kavro::services::dialog;

constexpr const char* kCommands[] = {"message", "ask", "confirm", "open", "save"};
constexpr std::string_view kEllipsis = "…";

size_t characters(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// `shown_text` is `original`, or its start ended by "…", within the limits.
void check_readable(std::string_view shown_text, std::string_view original, size_t max_chars, size_t max_lines,
                    std::string_view what) {
    KAVRO_FUZZ_CHECK(kavro::utf8::is_valid(shown_text), std::string(what) + " stays UTF-8: " + shown(shown_text));
    KAVRO_FUZZ_CHECK(characters(shown_text) <= max_chars, std::string(what) + " has at most its characters");
    KAVRO_FUZZ_CHECK(static_cast<size_t>(std::count(shown_text.begin(), shown_text.end(), '\n')) < max_lines,
                     std::string(what) + " has at most its lines");
    if (shown_text == original) return;
    KAVRO_FUZZ_CHECK(shown_text.ends_with(kEllipsis) &&
                         original.starts_with(shown_text.substr(0, shown_text.size() - kEllipsis.size())),
                     std::string(what) + " is the page's text or its start and \"…\": " + shown(shown_text));
}

std::string text_member(const Json& body, const char* key, std::string fallback = {}) {
    if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return fallback;
    return body[key].get<std::string>();
}

void check_refusal(const std::string& error, const std::string& command) {
    // (A name it does not know is quoted back as the page wrote it.)
    KAVRO_FUZZ_CHECK(error.starts_with("invalid args `") &&
                         error.find("` for command `" + command + "`: ") != std::string::npos,
                     "a refusal is the argument failure: " + shown(error));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavro::fuzz::InputReader input(data, size);
    const std::string command = kCommands[input.byte() % std::size(kCommands)];
    auto body = kavro::parse_json(input.rest());
    if (!body) return 0;
    kavro::bridge::Call call;
    call.command = command;
    call.window_label = "main";
    call.body = *body;

    if (command == "open" || command == "save") {
        const auto read = dialog::read_picker_request(call);
        if (!read) return check_refusal(read.error(), command), 0;
        const auto& picker = read->picker;
        const Json& options = (*body)["options"];
        check_readable(picker.title, text_member(options, "title"), 200, SIZE_MAX, "a picker's title");
        for (size_t i = 0; i < picker.filters.size(); ++i)
            check_readable(picker.filters[i].name, options["filters"][i]["name"].get<std::string>(), 64, SIZE_MAX,
                           "a file type");
        using Kind = kavro::platform::PickerKind;
        if (command == "save") {
            KAVRO_FUZZ_CHECK(picker.kind == Kind::save_file, "save picks a file to save");
        } else {
            auto flag = [&](const char* key) { return options.contains(key) && options[key].is_boolean() && options[key].get<bool>(); };
            const Kind expected = flag("directory") ? (flag("multiple") ? Kind::open_folders : Kind::open_folder)
                                                    : (flag("multiple") ? Kind::open_files : Kind::open_file);
            KAVRO_FUZZ_CHECK(picker.kind == expected && read->multiple == flag("multiple"), "the picker the options ask for");
        }
        return 0;
    }

    const auto read = dialog::read_message_request(call, "Kavro Racing Analytics");
    if (!read) return check_refusal(read.error(), command), 0;
    const auto& box = read->box;
    check_readable(box.message, text_member(*body, "message"), 2000, 40, "a message");
    check_readable(box.title, text_member(*body, "title", "Kavro Racing Analytics"), 200, SIZE_MAX, "a title");
    KAVRO_FUZZ_CHECK(!box.buttons.empty() && box.buttons.size() <= 3 && read->labels.size() == box.buttons.size(),
                     "one to three buttons");
    for (size_t i = 0; i < box.buttons.size(); ++i)
        check_readable(box.buttons[i].label, read->labels[i], 64, SIZE_MAX, "a button label");

    const bool affirmative = command != "message";
    for (size_t pressed = 0; pressed <= box.buttons.size(); ++pressed) {
        const Json answer = dialog::message_answer(*read, pressed);
        if (affirmative)
            KAVRO_FUZZ_CHECK(answer == Json(pressed == 0), "ask and confirm answer whether the first was pressed");
        else if (pressed < box.buttons.size())
            KAVRO_FUZZ_CHECK(answer == Json(read->labels[pressed]), "a pressed button answers its label as given");
    }
    const Json closed = dialog::message_answer(*read, std::nullopt);
    KAVRO_FUZZ_CHECK(affirmative ? closed == Json(false) : closed == Json(read->labels.back()),
                     "a box closed without a button answers as its last button");
    return 0;
}
