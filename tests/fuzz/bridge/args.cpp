// Feeds the argument readers of bridge/args.h with call bodies. Each reader
// gives the member's value when it has the declared type (optional readers:
// nothing for an absent or null member), and otherwise exactly the documented
// argument failure: "invalid args `<key>` for command `<command>`: " and a
// detail naming what was missing or found ("missing required key",
// "invalid type: ...", "invalid value: ...", or the bytes-payload text). A
// row of fields gives every value or the failure of the first bad one. The
// input: one byte (1: a raw-bytes body), two bytes choosing a number range
// and a whole-number maximum, then the body (JSON, or the raw bytes).
#include <cmath>
#include <limits>

#include "bridge/args.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::Json;
using kavro::Result;
using kavro::fuzz::shown;
namespace args = kavro::bridge::args;

constexpr const char* kCommand = "probe";
const std::string kPrefix = "invalid args `k` for command `probe`: ";

// What a bad member's detail must begin with, and end with for a type
// mismatch.
template <class T>
void check_failure(const Result<T>& read, std::string_view what, std::string_view expected_type) {
    KAVRO_FUZZ_CHECK(read.error().starts_with(kPrefix), std::string(what) + ": " + shown(read.error()));
    const std::string_view detail = std::string_view(read.error()).substr(kPrefix.size());
    KAVRO_FUZZ_CHECK(detail.find('\n') == std::string_view::npos, "one line: " + shown(read.error()));
    const bool mismatch = detail.starts_with("invalid type: ") && detail.ends_with(", expected " + std::string(expected_type));
    const bool out_of_range = detail.starts_with("invalid value: ");
    KAVRO_FUZZ_CHECK(mismatch || out_of_range, std::string(what) + ": " + shown(read.error()));
}

struct Member {
    bool bytes = false;
    const Json* value = nullptr;  // null: absent
    bool absent_or_null() const { return !value || value->is_null(); }
};

void check_missing(const std::string& error) {
    KAVRO_FUZZ_CHECK(error == kPrefix + "command probe missing required key k", "missing key: " + shown(error));
}

void check_bytes(const std::string& error) {
    KAVRO_FUZZ_CHECK(error == kPrefix + "command probe expected a value for key k but the IPC call used a bytes payload",
                     "bytes payload: " + shown(error));
}

// Number ranges the commands use, and whole-number maxima.
constexpr args::NumberRange kRanges[] = {{0, 32767}, {-32768, 32767}, {0, 1}, {-(int64_t{1} << 53), int64_t{1} << 53}};
constexpr uint64_t kMaxima[] = {0, 511, 0xFFFFFFFF, std::numeric_limits<uint64_t>::max()};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavro::fuzz::InputReader input(data, size);
    const bool bytes_body = input.byte() == '1';
    const args::NumberRange range = kRanges[input.byte() % std::size(kRanges)];
    const uint64_t maximum = kMaxima[input.byte() % std::size(kMaxima)];
    const std::string_view body_text = input.rest();

    kavro::bridge::Call call;
    call.command = kCommand;
    if (bytes_body) {
        call.body = kavro::bridge::Bytes{std::string(body_text)};
    } else {
        auto parsed = kavro::parse_json(body_text);
        if (!parsed) return 0;
        call.body = std::move(*parsed);
    }
    Member member{.bytes = bytes_body};
    if (const Json* body = std::get_if<Json>(&call.body); body && body->is_object())
        if (auto it = body->find("k"); it != body->end()) member.value = &*it;

    // Required readers: the value of the right type, else the failure.
    auto required = [&](auto read, auto has_type, std::string_view type, auto same) {
        if (member.bytes) return check_bytes(read.error());
        if (!member.value) return check_missing(read.error());
        if (has_type(*member.value)) {
            KAVRO_FUZZ_CHECK(read.has_value(), "a member of the right type is read: " + member.value->dump());
            KAVRO_FUZZ_CHECK(same(*read, *member.value), "the value read is the member's: " + member.value->dump());
        } else {
            KAVRO_FUZZ_CHECK(!read.has_value(), "a member of another type fails: " + member.value->dump());
            check_failure(read, "a mistyped member", type);
        }
    };
    auto optional = [&](auto read, auto has_type, std::string_view type, auto same) {
        if (member.bytes) return check_bytes(read.error());
        if (member.absent_or_null()) {
            KAVRO_FUZZ_CHECK(read.has_value() && !*read, "an absent or null member reads as none");
            return;
        }
        if (has_type(*member.value)) {
            KAVRO_FUZZ_CHECK(read.has_value() && *read, "a member of the right type is read: " + member.value->dump());
            KAVRO_FUZZ_CHECK(same(**read, *member.value), "the value read is the member's: " + member.value->dump());
        } else {
            KAVRO_FUZZ_CHECK(!read.has_value(), "a member of another type fails: " + member.value->dump());
            check_failure(read, "a mistyped member", type);
        }
    };

    auto is_string = [](const Json& v) { return v.is_string(); };
    auto is_boolean = [](const Json& v) { return v.is_boolean(); };
    auto any = [](const Json&) { return true; };
    auto same_json = [](const Json& a, const Json& b) { return a == b; };
    auto same_text = [](const std::string& a, const Json& b) { return a == b.get<std::string>(); };
    auto same_bool = [](bool a, const Json& b) { return a == b.get<bool>(); };
    auto same_number = [](auto a, const Json& b) { return static_cast<double>(a) == b.get<double>(); };
    // Integers (also written with a fraction of zero, for whole numbers)
    // within [low, high], compared exactly.
    auto integral_within = [](const Json& v, double low, double high, bool floats) {
        if (v.is_number_unsigned()) return static_cast<double>(v.get<uint64_t>()) <= high && v.get<uint64_t>() <= high;
        if (v.is_number_integer()) return v.get<int64_t>() >= low && static_cast<double>(v.get<int64_t>()) <= high;
        if (!floats || !v.is_number_float()) return false;
        const double d = v.get<double>();
        return std::trunc(d) == d && d >= low && d <= high;
    };
    auto is_u32 = [&](const Json& v) { return integral_within(v, 0, 4294967295.0, false); };

    required(args::text(call, "k"), is_string, "a string", same_text);
    optional(args::optional_text(call, "k"), is_string, "a string", same_text);
    required(args::boolean(call, "k"), is_boolean, "a boolean", same_bool);
    optional(args::optional_boolean(call, "k"), is_boolean, "a boolean", same_bool);
    required(args::value(call, "k"), any, "", same_json);
    optional(args::optional_value(call, "k"), any, "", same_json);
    required(args::u32(call, "k"), is_u32, "u32", same_number);
    optional(args::optional_u32(call, "k"), is_u32, "u32", same_number);
    required(
        args::number(call, "k", range),
        [&](const Json& v) {
            return v.is_number() && v.get<double>() >= static_cast<double>(range.min) &&
                   v.get<double>() <= static_cast<double>(range.max);
        },
        "f64", same_number);
    // Whole numbers: integers from 0 to the maximum, also sent with a
    // fraction of zero.
    auto whole_fits = [&](const Json& v) {
        if (v.is_number_unsigned()) return v.get<uint64_t>() <= maximum;
        if (v.is_number_integer()) return v.get<int64_t>() >= 0 && static_cast<uint64_t>(v.get<int64_t>()) <= maximum;
        if (!v.is_number_float()) return false;
        const double d = v.get<double>();
        return d >= 0 && d < 0x1p64 && std::trunc(d) == d && static_cast<uint64_t>(d) <= maximum;
    };
    optional(args::optional_whole_number(call, "k", maximum), whole_fits, "u64", same_number);

    // A row gives every value, or the first failure.
    auto row = args::read(call, args::Text{"a"}, args::U32{"b"}, args::OptionalAny{"c"});
    auto a = args::text(call, "a");
    auto b = args::u32(call, "b");
    auto c = args::optional_value(call, "c");
    if (!a) {
        KAVRO_FUZZ_CHECK(!row && row.error() == a.error(), "a row fails with its first field's failure");
    } else if (!b) {
        KAVRO_FUZZ_CHECK(!row && row.error() == b.error(), "a row fails with its second field's failure");
    } else if (!c) {
        KAVRO_FUZZ_CHECK(!row && row.error() == c.error(), "a row fails with its third field's failure");
    } else {
        KAVRO_FUZZ_CHECK(row && std::get<0>(*row) == *a && std::get<1>(*row) == *b && std::get<2>(*row) == *c,
                         "a row gives each field's value");
    }
    return 0;
}
