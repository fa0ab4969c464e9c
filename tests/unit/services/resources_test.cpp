/*
 * Checks that a page's resources are reachable only from the webview and document that made them,
 * and that they end when they should. The tests put resources straight into the table that the
 * host shares with the service, then act through the `close` command or the service's document and
 * webview events. A counter raised by a resource's destructor shows when an entry has really gone,
 * and the table's size shows that nothing is left behind.
 */
#include "services/builtin/resources/resources_service.h"

#include <gtest/gtest.h>

#include "tests/unit/services/service_fixture.h"

namespace kavro::services {
namespace {

using testing::call;

// A resource that says when it ends.
struct Counted : Resource {
    static constexpr std::string_view kKind = "counted thing";
    explicit Counted(int& ends) : ends(ends) {}
    // The count rises on destruction, not on removal of an id. It proves that the table let go of
    // the resource because the tests hand over their only reference when they add it.
    ~Counted() override { ++ends; }
    std::string_view kind() const override { return kKind; }
    int& ends;
};

// A second kind, used to ask for an entry under the wrong type and to fill the table where no
// count of ends is needed.
struct Other : Resource {
    static constexpr std::string_view kKind = "other thing";
    std::string_view kind() const override { return kKind; }
};

// Builds a call that serves only as the identity of a page: webview label and document. It has no
// answer handle, so it is passed to the table and not to the service.
bridge::Call call_from(const std::string& webview, platform::DocumentId document) {
    bridge::Call call;
    call.command = "close";
    call.webview_label = call.window_label = webview;
    call.document = document;
    return call;
}

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.init(host)); }
    // The table is the host's shared one, which is why an entry added here can be closed through
    // the service.
    ResourceTable& table() { return host.shared<ResourceTable>(); }

    testing::TestHost host;
    ResourcesService service;
    int ends = 0;
};

TEST_F(ResourcesTest, AResourceIsFoundByItsDocumentOnlyAndUnderItsOwnKind) {
    const auto main_document = call_from("main", 0), other_webview = call_from("charts_1", 0),
               later_document = call_from("main", 7);
    auto rid = table().add(main_document, std::make_shared<Counted>(ends));
    ASSERT_TRUE(rid);
    EXPECT_GE(*rid, 1u);
    EXPECT_LE(*rid, kLargestResourceId);

    EXPECT_TRUE(table().get<Counted>(main_document, *rid));
    const std::string not_found = "resource `" + std::to_string(*rid) + "` not found";
    // Another webview and a later document of the same webview get the same text as for an id that
    // does not exist. The wrong kind is named only to the page that owns the entry.
    EXPECT_EQ(table().get<Counted>(other_webview, *rid).error(), not_found);
    EXPECT_EQ(table().get<Counted>(later_document, *rid).error(), not_found);
    EXPECT_EQ(table().get<Other>(main_document, *rid).error(),
              "resource `" + std::to_string(*rid) + "` is a counted thing, not an other thing");
}

TEST_F(ResourcesTest, CloseEndsTheResourceOnceAndAnswersNull) {
    // The entry is made for document 0 because call() sets no document, and `close` has to find it
    // under the calling page's document.
    auto rid = table().add(call_from("main", 0), std::make_shared<Counted>(ends));
    ASSERT_TRUE(rid);
    EXPECT_EQ(call(service, "close", {{"rid", *rid}}, "charts_1").failure(),
              "resource `" + std::to_string(*rid) + "` not found");
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(call(service, "close", {{"rid", *rid}}).value(), nullptr);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(call(service, "close", {{"rid", *rid}}).failure(), "resource `" + std::to_string(*rid) + "` not found");
    EXPECT_EQ(table().size(), 0u);
}

TEST_F(ResourcesTest, CloseRefusesIdsNoResourceCanHave) {
    // The failures come in three sorts: no key, a type that is no number, and a number outside the
    // range. The upper bound 9007199254740991 is 2^53 - 1, up to which a double holds each whole
    // number exactly.
    const std::pair<Json, std::string> cases[] = {
        {Json::object(), "invalid args `rid` for command `close`: command close missing required key rid"},
        {{{"rid", "12"}}, "invalid args `rid` for command `close`: invalid type: string \"12\", expected u64"},
        {{{"rid", -1}}, "invalid args `rid` for command `close`: invalid value: integer `-1`, expected an integer from 0 to 9007199254740991"},
        {{{"rid", 1.5}}, "invalid args `rid` for command `close`: invalid value: floating point `1.5`, expected an integer from 0 to 9007199254740991"},
        {{{"rid", 1e300}}, "invalid args `rid` for command `close`: invalid value: floating point `1e+300`, expected an integer from 0 to 9007199254740991"},
    };
    for (const auto& [args, failure] : cases) EXPECT_EQ(call(service, "close", args).failure(), failure) << args.dump();
}

TEST_F(ResourcesTest, ANewDocumentOrTheWebviewsEndDropsWhatItsPagesMade) {
    const auto first = call_from("main", 1), second = call_from("main", 2), charts = call_from("charts_1", 1);
    ASSERT_TRUE(table().add(first, std::make_shared<Counted>(ends)));
    ASSERT_TRUE(table().add(first, std::make_shared<Counted>(ends)));
    auto kept = table().add(second, std::make_shared<Counted>(ends));
    ASSERT_TRUE(kept);
    ASSERT_TRUE(table().add(charts, std::make_shared<Counted>(ends)));

    // Drops the two entries of document 1 in `main` and keeps that of document 2. The entry of
    // `charts_1` stays although its document is also numbered 1, so the webview label counts too:
    // ends is 2, not 3.
    service.on_document_committed("main", 2);
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(table().get<Counted>(second, *kept));
    service.on_webview_destroyed("charts_1");
    EXPECT_EQ(ends, 3);
    // The end of a webview takes its current document's entries as well, which brings the count to
    // 4.
    service.on_webview_destroyed("main");
    EXPECT_EQ(ends, 4);
    EXPECT_EQ(table().size(), 0u);
}

TEST_F(ResourcesTest, APageHoldsABoundedNumberOfResources) {
    const auto page = call_from("main", 0);
    // ASSERT stops at the first refusal instead of reporting up to 65536 of them. The refusal text
    // below spells the bound out, so it has to change together with the constant.
    for (std::size_t i = 0; i < kResourcesPerWebview; ++i) ASSERT_TRUE(table().add(page, std::make_shared<Other>()));
    auto refused = table().add(page, std::make_shared<Other>());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "too many resources: a page may hold at most 65536 at once");
    EXPECT_TRUE(table().add(call_from("charts_1", 0), std::make_shared<Other>()));  // another page's own bound
}

}  // namespace
}  // namespace kavro::services
