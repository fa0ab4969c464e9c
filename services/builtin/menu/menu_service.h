// The built-in menu service, "plugin:menu|<command>": menus, submenus and
// items that pages make (resources of the calling document), shown as a
// window's menu bar, the application menu, a context menu or a tray entry's
// menu (the tray service), where every change shows at once.
//
// Every command runs on the event-loop thread; one that loads an icon from
// bytes or a path decodes it on a worker first.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/call.h"
#include "bridge/service.h"
#include "services/builtin/image/image.h"
#include "services/builtin/menu/application_menu.h"
#include "services/builtin/menu/menu_displays.h"
#include "services/builtin/menu/menu_node.h"
#include "services/builtin/menu/page_images.h"
#include "services/builtin/resources/resource_table.h"

namespace kavro::services::menu {

class MenuService : public bridge::Service {
public:
    std::string_view name() const override { return "menu"; }
    Result<> init(bridge::ServiceHost& host) override;
    bool handle(bridge::Call& call) override;

    // A window's own menu goes with the window, and what a page set (a
    // window's menu, the application menu) goes with its document: the
    // window shows the application menu again, the application menu is the
    // standard one again.
    void on_window_event(const std::string& label, const platform::WindowEvent& event) override;
    void on_document_committed(const std::string& webview, platform::DocumentId document) override;
    void on_webview_destroyed(const std::string& webview) override;

    // What "new" makes, as read from its options.
    struct ItemSpec;

private:
    // Where a page's menu is shown for as long as its document lives.
    struct Shown {
        std::string webview;
        platform::DocumentId document = 0;
        std::shared_ptr<MenuDisplay> display;
    };

    void create(bridge::Call& call);
    void create_default(bridge::Call& call);
    void append(bridge::Call& call);
    void prepend(bridge::Call& call);
    void insert(bridge::Call& call);
    void remove(bridge::Call& call);
    void remove_at(bridge::Call& call);
    void items(bridge::Call& call);
    void get(bridge::Call& call);
    void popup(bridge::Call& call);
    void set_as_app_menu(bridge::Call& call);
    void set_as_window_menu(bridge::Call& call);
    void set_as_nsapp_menu(bridge::Call& call);
    void text(bridge::Call& call);
    void set_text(bridge::Call& call);
    void is_enabled(bridge::Call& call);
    void set_enabled(bridge::Call& call);
    void is_checked(bridge::Call& call);
    void set_checked(bridge::Call& call);
    void set_accelerator(bridge::Call& call);
    void set_icon(bridge::Call& call);

    // The node the call names by `rid` (and `kind`), when the command
    // applies to its kind; else the failure.
    Result<std::shared_ptr<MenuNode>> target(const bridge::Call& call, std::initializer_list<MenuKind> kinds) const;
    // A new node of the calling page, within its bound.
    Result<std::shared_ptr<MenuNode>> make_node(const bridge::Call& call, MenuKind kind,
                                                std::optional<std::string> id);
    Result<std::shared_ptr<MenuNode>> build(const bridge::Call& call, const ItemSpec& spec, const Images& images,
                                            const std::optional<bridge::Channel>& handler);
    // The id the page holds `node` under, handing one out when it holds none.
    Result<ResourceId> rid_of(const bridge::Call& call, const std::shared_ptr<MenuNode>& node);
    Result<Json> answer_item(const bridge::Call& call, const std::shared_ptr<MenuNode>& node);
    void insert_items(bridge::Call& call, std::optional<size_t> position);
    // Runs `change` on `container`'s items; the menus that show it show the
    // result, or, where one could not, `undo` runs and the failure comes back.
    Result<> restructure(const MenuNode& container, const std::function<void()>& change,
                         const std::function<void()>& undo);
    void forget_shown(const std::function<bool(const Shown&)>& gone);

    platform::Platform* platform_ = nullptr;
    ResourceTable* table_ = nullptr;
    MenuDisplays* displays_ = nullptr;
    ApplicationMenu* application_menu_ = nullptr;
    const ImageLoader* images_ = nullptr;
    CurrentDocuments documents_;
    uint64_t next_serial_ = 1;
    // The nodes alive per web view (each node counts itself down).
    std::map<std::string, std::shared_ptr<size_t>, std::less<>> live_;
    std::map<std::string, Shown, std::less<>> window_menus_;  // by window label
    std::optional<Shown> app_menu_;
};

}  // namespace kavro::services::menu
