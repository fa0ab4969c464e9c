// The resources, menu and tray services on one test host, with two windows,
// and what the pages' handlers were sent.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/builtin/image/image.h"
#include "services/builtin/menu/menu_service.h"
#include "services/builtin/resources/resources_service.h"
#include "services/builtin/tray/tray_service.h"
#include "tests/unit/services/service_fixture.h"

namespace kavro::testing {

class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (bridge::Service* service : {static_cast<bridge::Service*>(&resources), static_cast<bridge::Service*>(&menus),
                                         static_cast<bridge::Service*>(&trays)})
            ASSERT_TRUE(service->init(host));
        host.fake.windows["main"] = {};
        host.fake.windows["charts_1"] = {};
    }

    // A new menu node made from the page in `window`: its rid, or the test fails.
    uint64_t make(const std::string& kind, Json options = Json::object(), uint32_t handler = 0,
                  const std::string& window = "main") {
        Json args = {{"kind", kind}, {"options", std::move(options)}};
        if (handler) args["handler"] = "__CHANNEL__:" + std::to_string(handler);
        Json made = call(menus, "new", args, window).value();
        EXPECT_TRUE(made.is_array() && made.size() == 2) << made.dump();
        return made.is_array() ? made[0].get<uint64_t>() : 0;
    }

    // A command on the node `rid` of that kind, with more arguments.
    Outcome on(const std::string& command, uint64_t rid, const std::string& kind, Json more = Json::object(),
               const std::string& window = "main") {
        more["rid"] = rid;
        more["kind"] = kind;
        return call(menus, command, more, window);
    }

    // An image of the main page's, by rid.
    uint64_t image(uint32_t width, uint32_t height) {
        auto made = services::Image::from_rgba(width, height, std::string(size_t{width} * height * 4, '\x7f'));
        EXPECT_TRUE(made);
        bridge::Call page;
        page.webview_label = page.window_label = "main";
        return *host.shared<services::ResourceTable>().add(page, *made);
    }

    // The messages sent to a page callback so far, as JSON texts.
    std::vector<std::string> sent_to(uint32_t callback) const {
        const std::string start = "window.__BRIDGE_INTERNALS__.runCallback(" + std::to_string(callback) + ", { message: ";
        std::vector<std::string> found;
        for (const auto& evaluation : host.fake.evaluations()) {
            if (!evaluation.script.starts_with(start)) continue;
            const std::string rest = evaluation.script.substr(start.size());
            found.push_back(rest.substr(0, rest.rfind(", index: ")));
        }
        return found;
    }

    TestHost host;
    services::ResourcesService resources;
    services::menu::MenuService menus;
    services::tray::TrayService trays;
};

}  // namespace kavro::testing
