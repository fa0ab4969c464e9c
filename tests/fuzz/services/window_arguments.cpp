// Feeds the window and web view services' value readers through their
// commands on the fake platform: sizes and positions ({ kind: "Logical" |
// "Physical", ... }) of set_size, set_min_size, set_max_size and
// set_position at the window's scale factor, the window options of
// "create" and "create_webview_window", titles, zoom factors, points and
// attention kinds. Each call gets one answer. A value is read into exactly
// what a reference written here makes of it: the physical pixels the window
// gets (each side 1, or 0 for a limit, to 32767; each coordinate within
// ±32767), the window a page creates (its label, title, size and an address
// on the page's origin), or the documented failure, word for word where the
// reader's texts are its own. The input: a byte choosing the command, one
// choosing the scale factor (and, its top bit, the page's origin), then
// the call's JSON body.
#include <cmath>
#include <cstdint>
#include <functional>

#include "config/grants.h"
#include "services/builtin/webview/webview_service.h"
#include "services/builtin/window/window_service.h"
#include "support/name_rule.h"
#include "support/url.h"
#include "tests/fuzz/services/service_host.h"

namespace {

using kavro::Json;
using kavro::fuzz::shown;
using Expected = std::function<void(const kavro::fuzz::Answers&, kavro::testing::FakePlatform&)>;

// A check whose failure ends the call's expectation.
void expect(bool condition, const std::string& what) { KAVRO_FUZZ_CHECK(condition, what); }

// The second input byte modulo 5 picks one of these. The fractional factors put logical values
// between two pixels, so the rounding is tested too: 3 logical pixels at 1.5 make 4.5, which
// std::round takes to 5.
constexpr double kScales[] = {1, 1.25, 1.5, 2, 3};
// The calling page's origin: the shell's own documents, or a remote page
// of a special scheme (where a backslash is a slash) on a port.
const std::string kOrigins[] = {"bridge://localhost", "https://app.kavro.test:8443"};

// The wording must match the bridge's character for character, since most checks compare whole
// strings. Called with an empty detail it gives the prefix that the expectations cut off before
// they look at the reader's own text.
std::string args_failure(const std::string& key, const std::string& command, const std::string& detail) {
    return "invalid args `" + key + "` for command `" + command + "`: " + detail;
}

// What a reader gives: a value, or the detail of its failure.
template <class T>
struct Read {
    // Empty exactly when the reader refuses; `detail` is then set. A detail that starts with "!"
    // is a marker for a type mismatch and not text to compare literally.
    std::optional<T> value;
    std::string detail;
};

// A type mismatch's detail ends with what was expected; its start names the
// value found (the bridge's own reader, fed by its own target).
bool is_mismatch(const std::string& detail, std::string_view expected) {
    // Only both ends are compared. The part between them, which names the value found, may be
    // anything.
    return detail.starts_with("invalid type: ") && detail.ends_with(", expected " + std::string(expected));
}

// Starts with a comma because it is appended directly to the quoted value, as in "width: invalid
// value: `0`, expected a number from 1 to 32767".
std::string range_text(int64_t low, int64_t high) {
    return ", expected a number from " + std::to_string(low) + " to " + std::to_string(high);
}

// One number member of a size or position, by the reader's rule.
Read<double> member(const Json& value, const char* name, int64_t low, int64_t high) {
    // A member that is present but null is not missing: it passes this test and fails the next one
    // as a type mismatch. The window options filter nulls out before they call this.
    if (!value.contains(name)) return {std::nullopt, std::string("missing field `") + name + "`"};
    const Json& number = value[name];
    if (!number.is_number()) return {std::nullopt, "!type"};
    const double d = number.get<double>();
    // Both ends are allowed. The range applies to the number as given, before any scaling, so a
    // logical width of 0.5 is refused for set_size even at scale 3, where it would cover more than
    // one pixel.
    if (!(d >= double(low) && d <= double(high)))
        return {std::nullopt, std::string(name) + ": invalid value: `" + number.dump() + "`" + range_text(low, high)};
    return {d, ""};
}

// { kind, a, b }: the unit (true: logical) and both members.
struct Pair {
    bool logical;
    double a, b;
};
// Gives the first failure only, in the order object, kind, `a`, `b`. That order is part of what is
// checked: with a bad kind and a bad width, the answer has to speak of the kind.
Read<Pair> pair_of(const Json& value, const char* a, const char* b, int64_t low, int64_t high) {
    if (!value.is_object()) return {std::nullopt, "!object"};
    if (!value.contains("kind")) return {std::nullopt, "missing field `kind`"};
    const Json& kind = value["kind"];
    // A kind that is no string compares unequal to both names and so gets the same text as an
    // unknown name. Strings are quoted raw and other values as JSON: "Foo" gives `Foo`, null gives
    // `null`.
    if (kind != "Logical" && kind != "Physical")
        return {std::nullopt, "unknown variant `" + (kind.is_string() ? kind.get<std::string>() : kind.dump()) +
                                  "`, expected `Logical` or `Physical`"};
    auto first = member(value, a, low, high);
    // The general "!type" becomes "!width" or "!x" here, so that check_refused knows which
    // member's name the answer must start with.
    if (!first.value) return {std::nullopt, first.detail == "!type" ? std::string("!") + a : first.detail};
    auto second = member(value, b, low, high);
    if (!second.value) return {std::nullopt, second.detail == "!type" ? std::string("!") + b : second.detail};
    return {Pair{kind == "Logical", *first.value, *second.value}, ""};
}

// The failure of a value that the reader refused, against the reference's
// detail ("!object", "!<member>" stand for type mismatches).
void check_refused(const std::string& failure, const std::string& prefix, const std::string& detail,
                   std::string_view object_type) {
    // Must come before the substr below, which throws std::out_of_range when the prefix is longer
    // than the failure.
    KAVRO_FUZZ_CHECK(failure.starts_with(prefix), "the argument failure: " + shown(failure));
    const std::string got = failure.substr(prefix.size());
    // "!object" has to be tested before the general "!" case, which would take it for a member
    // called `object`. For a member, "!width" has 6 characters and "width: " has 7, so skipping
    // detail.size() + 1 lands right behind the colon and space.
    if (detail == "!object")
        KAVRO_FUZZ_CHECK(is_mismatch(got, object_type), "a value of another type: " + shown(got));
    else if (detail.starts_with("!"))
        KAVRO_FUZZ_CHECK(got.starts_with(detail.substr(1) + ": ") && is_mismatch(got.substr(detail.size() + 1), "f64"),
                         "a member that is no number: " + shown(got));
    else
        KAVRO_FUZZ_CHECK(got == detail, "the reader's text " + shown(detail) + ", not " + shown(got));
}

struct Case {
    std::string command;
    // True sends the command to the web view service, false to the window service.
    bool webview = false;
};
// The first input byte modulo the number of entries picks the command: 13 gives index 3,
// set_position. Adding or moving entries changes which command the existing inputs reach.
const Case kCases[] = {
    {"set_size"},         {"set_min_size"}, {"set_max_size"}, {"set_position"},
    {"create"},           {"set_title"},    {"monitor_from_point"}, {"request_user_attention"},
    {"create_webview_window", true}, {"set_webview_zoom", true},
};

// The window a call acts on: `label`, or the caller's own.
Read<std::string> label_of(const Json& body) {
    // No label, a null one or a body that is no object all mean the caller, which the entry point
    // names "main" in its call. A label of another type is the only failure.
    if (!body.is_object() || !body.contains("label") || body["label"].is_null()) return {"main", ""};
    if (!body["label"].is_string()) return {std::nullopt, "!label"};
    return {body["label"].get<std::string>(), ""};
}

// The expectation for a size or position command.
Expected expect_dpi(const std::string& command, const Json& body, double scale) {
    const bool position = command == "set_position", limit = command == "set_min_size" || command == "set_max_size";
    // The lowest number accepted for each kind of command: a position may be negative, a limit may
    // be 0, a window's side must be at least 1.
    const int64_t low = position ? -32767 : limit ? 0 : 1;
    const std::string prefix = args_failure("value", command, "");
    auto label = label_of(body);
    // Points into the caller's body, and the returned function keeps the pointer, not a copy. The
    // body must therefore outlive that function and stay unchanged until it has run.
    const Json* value = body.is_object() && body.contains("value") ? &body["value"] : nullptr;
    return [=](const kavro::fuzz::Answers& answers, kavro::testing::FakePlatform& fake) {
        auto failure = answers.failure(command);
        // The label is judged first, so a call with both a bad label and a bad value must fail on
        // the label.
        if (!label.value) {
            KAVRO_FUZZ_CHECK(failure && is_mismatch(failure->substr(args_failure("label", command, "").size()), "a string"),
                             "a label that is no string: " + shown(failure.value_or("accepted")));
            return;
        }
        // For the two limits, a missing or null value takes the limit away. For set_size and
        // set_position a missing value is an error, and null goes on to pair_of, where it fails as
        // a value of another type.
        if (!value || (limit && value->is_null())) {
            if (!value && !limit) {
                KAVRO_FUZZ_CHECK(failure == args_failure("value", command, "command " + command + " missing required key value"),
                                 "a missing value: " + shown(failure.value_or("accepted")));
                return;
            }
            // The host has the one window "main", so any other label finds none. This comes after
            // the missing-value check, as the arguments are read before the window is looked up.
            if (*label.value != "main") return expect(failure == "window not found", "another window");
            KAVRO_FUZZ_CHECK(!failure, "no limit: " + failure.value_or(""));
            const auto& window = fake.windows.at("main");
            KAVRO_FUZZ_CHECK(!(command == "set_min_size" ? window.min_size : window.max_size), "the limit goes");
            return;
        }
        // low and 32767 bound the raw numbers here; the pixels they scale to are checked again
        // further down.
        auto read = pair_of(*value, position ? "x" : "width", position ? "y" : "height", low, 32767);
        if (!read.value) {
            KAVRO_FUZZ_CHECK(failure.has_value(), "a bad value is refused: " + value->dump());
            return check_refused(*failure, prefix, read.detail,
                                 position ? "a position { kind, x, y }" : "a size { kind, width, height }");
        }
        if (*label.value != "main") return expect(failure == "window not found", "another window");
        // Physical values are already pixels, so the window's scale must not touch them.
        const double factor = read.value->logical ? scale : 1;
        // Halves round away from zero, for negative coordinates too: -3 logical at 1.5 is -4.5 and
        // becomes -5. The comparisons below use the rounded pixels.
        const double a = std::round(read.value->a * factor), b = std::round(read.value->b * factor);
        if (position) {
            // Only a logical position can get here, since raw numbers are already within the
            // range: x 20000 at scale 2 is 40000 pixels and is refused.
            if (std::abs(a) > 32767 || std::abs(b) > 32767) {
                KAVRO_FUZZ_CHECK(failure == prefix + "a window position is at most 32767 physical pixels from the desktop's "
                                                     "origin each way",
                                 "a place beyond X11's reach: " + shown(failure.value_or("accepted")));
                return;
            }
            KAVRO_FUZZ_CHECK(!failure, "a place within reach: " + failure.value_or(""));
            const auto& geometry = fake.windows.at("main").geometry;
            KAVRO_FUZZ_CHECK(geometry.x == int32_t(a) && geometry.y == int32_t(b),
                             "the window goes to " + std::to_string(a) + "," + std::to_string(b));
            return;
        }
        // The width is tested before the height, so when both are too large the text names the
        // width: 20000 x 30000 logical at scale 2 must report 40000, not 60000.
        for (double side : {a, b}) {
            if (side > 32767) {
                KAVRO_FUZZ_CHECK(failure == prefix + "a window side of " + std::to_string(int64_t(side)) +
                                                " physical pixels is more than the largest, 32767",
                                 "a side beyond X11's reach: " + shown(failure.value_or("accepted")));
                return;
            }
        }
        KAVRO_FUZZ_CHECK(!failure, "a size within reach: " + failure.value_or(""));
        const uint32_t width = uint32_t(std::max(a, double(low))), height = uint32_t(std::max(b, double(low)));
        const auto& window = fake.windows.at("main");
        if (command == "set_size")
            KAVRO_FUZZ_CHECK(window.geometry.width == width && window.geometry.height == height, "the window's new size");
        else {
            // A limit of 0 x 0 is still a limit that is set, unlike null, which leaves the
            // optional empty. A side of 0.4 physical pixels rounds to such a 0.
            const auto& set = command == "set_min_size" ? window.min_size : window.max_size;
            KAVRO_FUZZ_CHECK(set && set->width == width && set->height == height, "the window's new limit");
        }
    };
}

// The window options a page gives, by the reader's rule: the detail of the
// first bad one (a leading "!" for a type mismatch of that member), or none.
std::optional<std::string> options_refusal(const Json& options) {
    // The checks run in the order the reader must report them: label, url and title, numbers,
    // booleans, and the title's length last. Changing the order here changes which failure is
    // expected when several options are bad.
    if (!options.is_object()) return "!";
    // A null option counts as one not given, so a null label is reported as missing and not as a
    // wrong type.
    auto given = [&](const char* name) { return options.contains(name) && !options[name].is_null(); };
    if (!given("label")) return "missing field `label`";
    if (!options["label"].is_string()) return "!label";
    for (const char* name : {"url", "title"})
        if (given(name) && !options[name].is_string()) return std::string("!") + name;
    // The table's order is the order of the checks. With width 0 and x "q", the answer is the
    // width's range text and x is not mentioned. Sizes start at 1 and limits at 0.
    const std::pair<const char*, std::pair<int64_t, int64_t>> numbers[] = {
        {"width", {1, 32767}},   {"height", {1, 32767}},   {"x", {-32767, 32767}},  {"y", {-32767, 32767}},
        {"minWidth", {0, 32767}}, {"minHeight", {0, 32767}}, {"maxWidth", {0, 32767}}, {"maxHeight", {0, 32767}},
    };
    for (const auto& [name, range] : numbers) {
        if (!given(name)) continue;
        auto read = member(options, name, range.first, range.second);
        if (!read.value) return read.detail == "!type" ? std::string("!") + name : read.detail;
    }
    for (const char* name : {"resizable", "decorations", "alwaysOnTop", "alwaysOnBottom", "maximized", "fullscreen",
                             "visible", "closable", "maximizable", "minimizable", "skipTaskbar",
                             "visibleOnAllWorkspaces", "center"})
        if (given(name) && !options[name].is_boolean()) return std::string("!") + name;
    // Counts bytes, not characters: 2000 characters of three bytes each make 6000 and are refused.
    // A title this long together with `center` set to 3 fails on `center`, which is checked above.
    if (given("title") && options["title"].get_ref<const std::string&>().size() > 4096)
        return "title: a window title has at most 4096 bytes; this one has " +
               std::to_string(options["title"].get_ref<const std::string&>().size());
    return std::nullopt;
}

Expected expect_create(const std::string& command, const Json& body, const std::string& origin) {
    // A pointer into the caller's body, which must live until the returned function has run. A
    // null `options` is present, so it is refused below as a value of another type and not as
    // missing.
    const Json* options = body.is_object() && body.contains("options") ? &body["options"] : nullptr;
    return [=](const kavro::fuzz::Answers& answers, kavro::testing::FakePlatform& fake) {
        auto failure = answers.failure(command);
        const std::string prefix = args_failure("options", command, "");
        if (!options) {
            KAVRO_FUZZ_CHECK(failure == args_failure("options", command, "command " + command + " missing required key options"),
                             "missing options");
            return;
        }
        // Any refusal ends the expectation here, so the code after this block can rely on a string
        // label and on members that are null, absent or of the right type and range.
        if (auto refusal = options_refusal(*options)) {
            KAVRO_FUZZ_CHECK(failure && failure->starts_with(prefix), "bad options are refused: " + options->dump());
            const std::string got = failure->substr(prefix.size());
            // A bare "!" stands for the options as a whole and must be told apart before the test
            // for a leading "!". For a member, only the start of the text is compared, up to
            // "invalid type: ".
            if (*refusal == "!")
                KAVRO_FUZZ_CHECK(is_mismatch(got, "a map of window options"), "options of another type: " + shown(got));
            else if (refusal->starts_with("!"))
                KAVRO_FUZZ_CHECK(got.starts_with(refusal->substr(1) + ": invalid type: "),
                                 "a member of another type: " + shown(got));
            else
                KAVRO_FUZZ_CHECK(got == *refusal, "the reader's text " + shown(*refusal) + ", not " + shown(got));
            return;
        }
        const std::string label = (*options)["label"];
        // The label's form is judged before the address, so a bad label together with a foreign
        // address must give the label's text.
        if (!kavro::is_valid_label(label))
            return expect(failure == std::string(kavro::kInvalidLabelText), "a bad label: " + shown(failure.value_or("")));
        if (kavro::config::is_popup_label(label))
            return expect(failure == std::string(kavro::config::kPopupLabelText), "a popup's label");
        // The address is checked before the label's use: an address off the
        // page's origin is refused first.
        const bool address_refused =
            failure && (failure->ends_with("is not on the origin of the calling page, " + origin +
                                           ": a page opens windows on its own origin only") ||
                        failure->ends_with("` is not a valid absolute URL"));
        // This window exists before the call, so the call must fail. Both failures are accepted,
        // because the reference does not work out for itself whether the address is good.
        if (label == "main")
            return expect(address_refused || failure == "a window with label `main` already exists", "a label in use");
        if (failure) return expect(address_refused, "only an address elsewhere is refused: " + shown(*failure));
        // Throws if the call succeeded without creating a window under this label.
        const auto& window = fake.windows.at(label);
        const auto address = kavro::url::parse_absolute(window.spec.url);
        const auto caller = kavro::url::parse_absolute(origin);
        KAVRO_FUZZ_CHECK(address && address->scheme == caller->scheme && address->host == caller->host &&
                             address->port == caller->port,
                         "a page's window shows its own origin: " + shown(window.spec.url));
        // A null or absent member gives the default. The number is compared as given, without
        // rounding or scaling, so a width of 800.5 must arrive as 800.5.
        auto number = [&](const char* name, double otherwise) {
            return options->contains(name) && (*options)[name].is_number() ? (*options)[name].get<double>() : otherwise;
        };
        KAVRO_FUZZ_CHECK(window.spec.inner_size.width == number("width", 800) &&
                             window.spec.inner_size.height == number("height", 600),
                         "the size asked for, else 800 x 600");
        const bool titled = options->contains("title") && (*options)["title"].is_string();
        KAVRO_FUZZ_CHECK(window.spec.title == (titled ? (*options)["title"].get<std::string>()
                                                      : kavro::fuzz::fuzz_context()->product_name),
                         "the title asked for, else the product's name");
        if (window.max_size)
            KAVRO_FUZZ_CHECK(window.max_size->width <= 32767 && window.max_size->height <= 32767, "a limit within reach");
    };
}

Expected expect_title(const Json& body) {
    auto label = label_of(body);
    const Json* value = body.is_object() && body.contains("value") ? &body["value"] : nullptr;
    return [=](const kavro::fuzz::Answers& answers, kavro::testing::FakePlatform& fake) {
        auto failure = answers.failure("set_title");
        // Any failure will do here; the text is not compared.
        if (!label.value || !value || !value->is_string()) return expect(failure.has_value(), "a bad title call fails");
        const std::string& title = value->get_ref<const std::string&>();
        // The length is checked before the window is looked up, so a title that is too long for an
        // unknown label fails on its length and not with "window not found".
        if (title.size() > 4096)
            return expect(failure == args_failure("value", "set_title",
                                                            "a window title has at most 4096 bytes; this one has " +
                                                                std::to_string(title.size())),
                                    "a title too long to read");
        if (*label.value != "main") return expect(failure == "window not found", "another window");
        KAVRO_FUZZ_CHECK(!failure && fake.windows.at("main").title == title, "the title as given");
    };
}

Expected expect_number_command(const std::string& command, const Json& body) {
    return [=](const kavro::fuzz::Answers& answers, kavro::testing::FakePlatform&) {
        auto failure = answers.failure(command);
        if (command == "monitor_from_point") {
            // `contains` must stay ahead of each lookup, since reading a missing key of a const
            // JSON object is undefined. Fractions are fine; only the range counts.
            bool good = body.is_object();
            for (const char* name : {"x", "y"})
                good = good && body.contains(name) && body[name].is_number() && body[name].get<double>() >= INT32_MIN &&
                       body[name].get<double>() <= INT32_MAX;
            KAVRO_FUZZ_CHECK(good == !failure, "a point is any point a 32-bit coordinate holds");
            if (!good) return;
            const Json monitor = answers.value(command);
            const double x = body["x"], y = body["y"];
            // The screen's right and bottom edges lie outside it: x 1919.5 is on the screen, x
            // 1920 is not and must give null.
            const bool inside = x >= 0 && x < 1920 && y >= 0 && y < 1080;
            KAVRO_FUZZ_CHECK(inside ? monitor.is_object() && monitor["name"] == "screen-0" : monitor.is_null(),
                             "the monitor at the point");
            return;
        }
        if (command == "request_user_attention") {
            // A missing or null kind is accepted just as 1 and 2 are.
            const Json* kind = body.is_object() && body.contains("value") && !body["value"].is_null() ? &body["value"] : nullptr;
            // The integer test is needed because the JSON number 1.0 compares equal to 1, yet must
            // be refused.
            const bool good = !kind || (kind->is_number_integer() && (*kind == 1 || *kind == 2));
            auto label = label_of(body);
            if (!label.value) return expect(failure.has_value(), "a bad label");
            // A good kind may still fail for a window that does not exist. A bad kind must fail
            // with something else than that, so the kind has to be read before the window is
            // looked up.
            KAVRO_FUZZ_CHECK(good == (!failure || (*failure == "window not found" && *label.value != "main")),
                             "attention is critical (1) or informational (2): " + shown(failure.value_or("")));
            return;
        }
        // set_webview_zoom: a factor from a tenth to ten times.
        auto label = label_of(body);
        const Json* value = body.is_object() && body.contains("value") ? &body["value"] : nullptr;
        if (!label.value || !value) return expect(failure.has_value(), "a bad zoom call fails");
        // Both ends are allowed. A null value is present but no number, so it is expected to fail
        // as a type mismatch.
        const bool good = value->is_number() && value->get<double>() >= 0.1 && value->get<double>() <= 10;
        if (!good) {
            const std::string prefix = args_failure("value", command, "");
            KAVRO_FUZZ_CHECK(failure && failure->starts_with(prefix), "a zoom out of range is refused");
            const std::string got = failure->substr(prefix.size());
            KAVRO_FUZZ_CHECK(value->is_number() ? got == "invalid value: `" + value->dump() + "`, expected a zoom factor from 0.1 to 10"
                                                : is_mismatch(got, "f64"),
                             "the zoom's text: " + shown(got));
            return;
        }
        // For another label either outcome is accepted; only the caller's own window must take the
        // zoom.
        KAVRO_FUZZ_CHECK(*label.value != "main" || !failure, "a zoom within range: " + failure.value_or(""));
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavro::fuzz::InputReader input(data, size);
    const Case& chosen = kCases[input.byte() % std::size(kCases)];
    // One byte serves twice: the whole byte modulo 5 picks the scale and its top bit the origin.
    // 128 gives index 3, scale 2, with the remote page.
    const uint8_t place = input.byte();
    const double scale = kScales[place % std::size(kScales)];
    const std::string& origin = kOrigins[place >> 7];
    auto body = kavro::parse_json(input.rest());
    // Input that is no JSON ends here, before a host or service is built.
    if (!body) return 0;

    // A new host for each input, so windows and limits left by one input cannot change the result
    // of the next.
    kavro::fuzz::FuzzHost host;
    (void)host.fake.create_window({.label = "main", .url = "bridge://localhost/"});
    // Must be set before the call, because the expectation turns logical values into pixels with
    // this same factor.
    host.fake.windows.at("main").geometry.scale_factor = scale;
    kavro::services::WindowService windows(host.fake);
    kavro::services::WebviewService webviews(host.fake);
    (void)windows.init(host);
    (void)webviews.init(host);

    // The order of the branches matters: set_title also begins with "set_" and has to be taken out
    // before the prefix test, while set_webview_zoom is excluded by name and falls to the last
    // branch.
    const std::string& command = chosen.command;
    Expected expected;
    if (command == "create" || command == "create_webview_window")
        expected = expect_create(command, *body, origin);
    else if (command == "set_title")
        expected = expect_title(*body);
    else if (command.starts_with("set_") && command != "set_webview_zoom")
        expected = expect_dpi(command, *body, scale);
    else
        expected = expect_number_command(command, *body);

    // The cast gives both arms of the conditional the common base type; two unrelated service
    // types would not compile. The label "main" passed here is what label_of falls back to.
    auto answers = kavro::fuzz::call_service(chosen.webview ? static_cast<kavro::bridge::Service&>(webviews) : windows,
                                             command, *body, "main", origin);
    // Runs after the call because it reads the fake platform's resulting state as well as the
    // answer. `body` and `host` are both still alive, as the expectation needs.
    expected(*answers, host.fake);
    return 0;
}
