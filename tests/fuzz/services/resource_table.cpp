// Feeds the resource id reader (`args::Rid`) and the table of what pages
// made, against a model kept in the target. The reader takes a whole number
// from 0 to 2^53 - 1 (5.0 included) and refuses anything else with the
// argument failure. The table hands out fresh ids from 1 to 2^53 - 1, finds
// a resource only for the document that made it (in its web view, while
// that document is current), names the kind it holds when another is asked
// for, and lets a document's resources go with it. The input: a line of
// JSON (the body the reader reads `rid` from), then operations of two bytes
// each (what, and on which web view, document or resource).
#include <cmath>
#include <map>
#include <set>

#include "bridge/args.h"
#include "services/builtin/resources/resource_table.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using kavro::Json;
using kavro::fuzz::shown;
namespace services = kavro::services;

// A double holds every whole number up to 9007199254740991 exactly, so a page keeps such an id
// unchanged.
constexpr uint64_t kLargestRid = (uint64_t{1} << 53) - 1;

// The two kinds differ only in their word. The wrong-kind texts expected below spell these words
// out with their articles, so a changed kKind needs those texts changed too.
struct Menu final : services::Resource {
    static constexpr std::string_view kKind = "menu";
    std::string_view kind() const override { return kKind; }
};
struct Icon final : services::Resource {
    static constexpr std::string_view kKind = "icon";
    std::string_view kind() const override { return kKind; }
};

// Works out from the parsed JSON alone which id, if any, the reader must give, then compares value
// or failure text. A line that does not parse ends only this check; the table operations after it
// still run.
void check_rid_reader(std::string_view line) {
    auto body = kavro::parse_json(line);
    if (!body) return;
    kavro::bridge::Call call;
    call.command = "close";
    call.body = *body;
    const auto read = services::args::Rid{}.read(call);
    // `contains` has to come first: `[]` on a missing key would insert a null and make the key
    // look present. A body that is no object counts as a missing key, while {"rid": null} is
    // present and must fail by its type.
    const Json* value = body->is_object() && body->contains("rid") ? &(*body)["rid"] : nullptr;
    const std::string prefix = "invalid args `rid` for command `close`: ";
    if (!value) {
        KAVRO_FUZZ_CHECK(!read && read.error() == prefix + "command close missing required key rid", "a missing rid");
        return;
    }
    // Stays empty for whatever must be refused: a string, a boolean, null, a negative number, a
    // fraction or a number too large.
    std::optional<uint64_t> expected;
    if (value->is_number_unsigned() && value->get<uint64_t>() <= kLargestRid) expected = value->get<uint64_t>();
    // `is_number_integer` is true for unsigned numbers as well, so those are excluded here. A
    // value held as signed counts once it is zero or more; -1 leaves `expected` empty.
    if (value->is_number_integer() && !value->is_number_unsigned() && value->get<int64_t>() >= 0 &&
        uint64_t(value->get<int64_t>()) <= kLargestRid)
        expected = uint64_t(value->get<int64_t>());
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // The range is tested before the cast, which is undefined for a double that does not fit.
        // 5.0 gives 5, 5.5 fails on `trunc`, and 1e300 fails on the range.
        if (d >= 0 && d <= double(kLargestRid) && std::trunc(d) == d) expected = uint64_t(d);
    }
    if (expected) {
        KAVRO_FUZZ_CHECK(read && *read == *expected, "the rid as given: " + value->dump());
        return;
    }
    KAVRO_FUZZ_CHECK(!read && read.error().starts_with(prefix), "a value that is no rid: " + value->dump());
    const std::string detail = read.error().substr(prefix.size());
    // A number that is no id, such as -1 or 5.5, is a wrong value; "5", true or null is a wrong
    // type. The number in the text is kLargestRid written out.
    KAVRO_FUZZ_CHECK(value->is_number() ? detail.starts_with("invalid value: ") &&
                                              detail.ends_with(", expected an integer from 0 to 9007199254740991")
                                        : detail.starts_with("invalid type: ") && detail.ends_with(", expected u64"),
                     "the reader's detail: " + shown(detail));
}

// What the table should hold.
struct Held {
    std::string webview;
    kavro::platform::DocumentId document;
    bool menu;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavro::fuzz::InputReader input(data, size);
    check_rid_reader(input.until('\n'));

    const std::string webviews[] = {"main", "charts_1", "pro_studio"};
    services::ResourceTable table;
    std::map<uint64_t, Held> model;
    std::map<std::string, kavro::platform::DocumentId> current;  // absent: none committed yet
    // Kept apart from `current`, where a missing entry means that any document may add. A
    // destroyed web view must refuse them all until its next commit.
    std::set<std::string> destroyed;
    std::vector<uint64_t> handed_out;  // every id, also those gone, for lookups

    auto call_of = [&](const std::string& webview, kavro::platform::DocumentId document) {
        kavro::bridge::Call call;
        call.webview_label = webview;
        call.document = document;
        return call;
    };
    auto is_current = [&](const std::string& webview, kavro::platform::DocumentId document) {
        if (destroyed.contains(webview)) return false;
        auto found = current.find(webview);
        return found == current.end() || found->second == document;
    };
    // Both label and document are compared, because before the first commit several documents of
    // one web view can hold resources side by side.
    auto held_by = [&](uint64_t rid, const kavro::bridge::Call& call) {
        auto found = model.find(rid);
        return found != model.end() && found->second.webview == call.webview_label &&
               found->second.document == call.document;
    };

    while (!input.empty()) {
        const uint8_t what = input.byte(), which = input.byte();
        // One byte picks several things at once. With `which` 73 the web view is charts_1 (73 % 3
        // = 1), the document is 2 (18 % 4), and bit 0x40 makes case 5 a destruction.
        const std::string& webview = webviews[which % 3];
        const kavro::platform::DocumentId document = (which >> 2) % 4;
        const auto call = call_of(webview, document);
        // An id made up (one the table may hold for someone else), or one handed out.
        const uint64_t rid = handed_out.empty() || (which & 0x80) ? which : handed_out[which % handed_out.size()];
        switch (what % 6) {
            case 0:
            case 1: {
                // Six is even, so the parity of `what` matches the case: 7 lands in case 1 and
                // adds an Icon.
                const bool menu = what % 2 == 0;
                auto added = menu ? table.add(call, std::make_shared<Menu>()) : table.add(call, std::make_shared<Icon>());
                if (!is_current(webview, document)) {
                    KAVRO_FUZZ_CHECK(!added && added.error() == "the page that asked for this resource is gone",
                                     "nothing is added for a document that is gone");
                    break;
                }
                KAVRO_FUZZ_CHECK(added.has_value(), "a current document adds: " + (added ? "" : added.error()));
                KAVRO_FUZZ_CHECK(*added >= 1 && *added <= kLargestRid, "an id a page holds exactly");
                KAVRO_FUZZ_CHECK(!model.contains(*added), "a fresh id");
                model[*added] = {webview, document, menu};
                handed_out.push_back(*added);
                break;
            }
            case 2:
            case 3: {
                // Asking for both kinds under one id means exactly one must succeed when the
                // caller holds it, and neither otherwise.
                auto menu = table.get<Menu>(call, rid);
                auto icon = table.get<Icon>(call, rid);
                if (!held_by(rid, call)) {
                    // The text is the same for an id never handed out, one already closed and one
                    // held by another document.
                    const std::string not_found = "resource `" + std::to_string(rid) + "` not found";
                    KAVRO_FUZZ_CHECK(!menu && menu.error() == not_found && !icon && icon.error() == not_found,
                                     "only the document that made a resource finds it");
                    break;
                }
                const bool is_menu = model[rid].menu;
                KAVRO_FUZZ_CHECK(menu.has_value() == is_menu && icon.has_value() == !is_menu, "the kind it holds");
                const std::string wrong = is_menu ? "resource `" + std::to_string(rid) + "` is a menu, not an icon"
                                                  : "resource `" + std::to_string(rid) + "` is an icon, not a menu";
                KAVRO_FUZZ_CHECK((is_menu ? icon.error() : menu.error()) == wrong, "the other kind is named: " + wrong);
                break;
            }
            case 4: {
                auto closed = table.close(call, rid);
                KAVRO_FUZZ_CHECK(closed.has_value() == held_by(rid, call), "a document closes what it holds");
                // The model drops the id only after a successful close, so closing it again, or
                // from another document, must fail.
                if (closed) model.erase(rid);
                break;
            }
            case 5:
                if (which & 0x40) {
                    table.on_webview_destroyed(webview);
                    destroyed.insert(webview);
                    std::erase_if(model, [&](const auto& item) { return item.second.webview == webview; });
                } else {
                    table.on_document_committed(webview, document);
                    // A commit brings a destroyed label back into use.
                    destroyed.erase(webview);
                    current[webview] = document;
                    // Committing the same document again keeps its resources. If documents 1 and 2
                    // both added before the first commit, committing 2 drops only those of 1.
                    std::erase_if(model, [&](const auto& item) {
                        return item.second.webview == webview && item.second.document != document;
                    });
                }
                break;
        }
        // Compared after every operation, so an entry left behind or dropped too early shows up
        // even if its id is never looked up.
        KAVRO_FUZZ_CHECK(table.size() == model.size(), "the table holds what was made and not let go");
    }
    return 0;
}
