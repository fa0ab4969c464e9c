// Feeds the event service's argument readers: the event name rule and the
// event target reader, and the table of which emissions reach which
// subscriptions. A name passes exactly when it is UTF-8 made of letters,
// digits, "-", "/", ":" and "_" (checked here character by character against
// GLib's Unicode tables); a target reads exactly when it is an object with
// one of the six kinds and, for the kinds that carry one, a string label,
// writes back to itself, and fails otherwise with the reader's texts. The
// input is the name, and, as JSON, a target or a pair [emission,
// subscription].
#include <glib.h>

#include <optional>

#include "services/builtin/event/event_service.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::Json;
using kavro::fuzz::shown;
using kavro::services::EventTarget;
using Kind = EventTarget::Kind;

// Letters and digits by GLib's tables. Below U+0CF3 the Unicode versions of
// GLib and the regular-expression library agree; above, the newer one may
// know characters the older does not, so there only the ASCII rule and
// each character on its own are compared.
std::optional<bool> name_character(char32_t cp) {
    if (cp < 0x80) return g_ascii_isalnum(static_cast<char>(cp)) || cp == '-' || cp == '/' || cp == ':' || cp == '_';
    if (cp >= 0x0CF3) return std::nullopt;
    switch (g_unichar_type(cp)) {
        case G_UNICODE_UPPERCASE_LETTER: case G_UNICODE_LOWERCASE_LETTER: case G_UNICODE_TITLECASE_LETTER:
        case G_UNICODE_MODIFIER_LETTER: case G_UNICODE_OTHER_LETTER: case G_UNICODE_DECIMAL_NUMBER:
        case G_UNICODE_LETTER_NUMBER: case G_UNICODE_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

std::string utf8_of(char32_t cp) {
    char buffer[8];
    const int length = g_unichar_to_utf8(cp, buffer);
    return std::string(buffer, static_cast<size_t>(length));
}

void check_name(std::string_view name) {
    const bool valid = kavro::services::is_valid_event_name(name);
    const auto points = kavro::fuzz::code_points(name);
    if (!points) {
        KAVRO_FUZZ_CHECK(!valid, "a name that is not UTF-8 is refused: " + shown(name));
        return;
    }
    bool all = true;
    for (char32_t cp : *points) {
        const bool one = kavro::services::is_valid_event_name(utf8_of(cp));
        if (auto expected = name_character(cp))
            KAVRO_FUZZ_CHECK(one == *expected, "character U+" + std::to_string(static_cast<uint32_t>(cp)) +
                                                   (*expected ? " is" : " is not") + " a name character");
        all = all && one;
    }
    KAVRO_FUZZ_CHECK(valid == all, "a name passes exactly when each of its characters does: " + shown(name));
}

struct KindRow {
    std::string_view name;
    Kind kind;
    bool labelled;
};
constexpr KindRow kKinds[] = {{"Any", Kind::any, false},         {"AnyLabel", Kind::any_label, true},
                              {"App", Kind::app, false},         {"Window", Kind::window, true},
                              {"Webview", Kind::webview, true},  {"WebviewWindow", Kind::webview_window, true}};

const KindRow* kind_row(Kind kind) {
    for (const auto& row : kKinds)
        if (row.kind == kind) return &row;
    return nullptr;
}

std::optional<EventTarget> check_target(const Json& value) {
    auto target = EventTarget::from_json(value);
    // The reader's rule, the slow way.
    std::optional<EventTarget> expected;
    if (value.is_object() && value.contains("kind") && value["kind"].is_string()) {
        for (const auto& row : kKinds) {
            if (value["kind"].get<std::string>() != row.name) continue;
            if (!row.labelled) expected = EventTarget{row.kind, {}};
            else if (value.contains("label") && value["label"].is_string())
                expected = EventTarget{row.kind, value["label"].get<std::string>()};
        }
    }
    KAVRO_FUZZ_CHECK(target.has_value() == expected.has_value() && (!target || *target == *expected),
                     "the target read from " + shown(value.dump(-1, ' ', false, Json::error_handler_t::replace)));
    if (!target) {
        const std::string& error = target.error();
        const bool known = error == "missing field `kind`" || error == "missing field `label`" ||
                           (error.starts_with("invalid type: ") &&
                            (error.ends_with(", expected a string") || error.ends_with(", expected an event target"))) ||
                           (error.starts_with("unknown variant `") &&
                            error.ends_with("`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`"));
        KAVRO_FUZZ_CHECK(known, "a target is refused with the reader's text, not " + shown(error));
        return std::nullopt;
    }
    const Json written = target->to_json();
    KAVRO_FUZZ_CHECK(written.contains("label") == kind_row(target->kind)->labelled, "a label only where the kind has one");
    const auto again = EventTarget::from_json(written);
    KAVRO_FUZZ_CHECK(again && *again == *target, "a target writes back to itself");
    return *target;
}

// Which subscriptions an emission reaches, from the documented table.
bool selects(const EventTarget& emission, const EventTarget& subscription) {
    if (emission.kind == Kind::any || subscription.kind == Kind::any) return true;
    const bool labels_agree = !kind_row(emission.kind)->labelled || !kind_row(subscription.kind)->labelled ||
                              emission.label == subscription.label;
    switch (emission.kind) {
        case Kind::any_label: return subscription.kind != Kind::app && labels_agree;
        case Kind::window: return (subscription.kind == Kind::any_label || subscription.kind == Kind::window) && labels_agree;
        case Kind::webview: return (subscription.kind == Kind::any_label || subscription.kind == Kind::webview) && labels_agree;
        case Kind::webview_window:
            return (subscription.kind == Kind::any_label || subscription.kind == Kind::webview_window) && labels_agree;
        case Kind::app: return subscription.kind == Kind::app;
        case Kind::any: return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavro::fuzz::InputReader input(data, size);
    check_name(input.until('\n'));
    auto value = kavro::parse_json(input.rest());
    if (!value) return 0;
    if (value->is_array() && value->size() == 2) {
        auto emission = check_target((*value)[0]);
        auto subscription = check_target((*value)[1]);
        if (emission && subscription)
            KAVRO_FUZZ_CHECK(kavro::services::emission_selects(*emission, *subscription) == selects(*emission, *subscription),
                             "an emission to " + (*value)[0].dump() + " and a subscription of " + (*value)[1].dump());
    } else {
        check_target(*value);
    }
    return 0;
}
