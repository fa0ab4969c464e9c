// The built-in tray service, "plugin:tray|<command>": tray entries that
// pages make (resources of the calling document), each a StatusNotifierItem
// on the desktop like the shell's own, with a page's menu (the menu
// service's nodes) whose changes show at once. Clicks on the entry reach
// the page's handler; choices in its menu reach the items' handlers.
//
// Every command runs on the event-loop thread; one that loads an icon from
// bytes or a path decodes it on a worker first.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call.h"
#include "bridge/service.h"
#include "services/builtin/image/image.h"
#include "services/builtin/menu/menu_args.h"
#include "services/builtin/menu/menu_displays.h"
#include "services/builtin/menu/page_images.h"
#include "services/builtin/resources/resource_table.h"

namespace kavro::services::tray {

// Entries a page may have at once. Each holds a connection to the session
// bus of its own (and a file descriptor), as the desktop's hosts expect one
// item per bus name.
inline constexpr size_t kTrayIconsPerWebview = 16;

class TrayService : public bridge::Service {
public:
    std::string_view name() const override { return "tray"; }
    Result<> init(bridge::ServiceHost& host) override;
    bool handle(bridge::Call& call) override;

    void on_document_committed(const std::string& webview, platform::DocumentId document) override;
    void on_webview_destroyed(const std::string& webview) override;

    struct TrayIcon;

private:
    void create(bridge::Call& call);
    void get_by_id(bridge::Call& call);
    void remove_by_id(bridge::Call& call);
    void set_icon(bridge::Call& call);
    void set_icon_with_as_template(bridge::Call& call);
    void set_icon_as_template(bridge::Call& call);
    void set_menu(bridge::Call& call);
    void set_show_menu_on_left_click(bridge::Call& call);
    void set_temp_dir_path(bridge::Call& call);
    void set_title(bridge::Call& call);
    void set_tooltip(bridge::Call& call);
    void set_visible(bridge::Call& call);

    Result<std::shared_ptr<TrayIcon>> target(const bridge::Call& call) const;
    // The calling document's live entry with the page's id `id`, if any.
    std::shared_ptr<TrayIcon> find_by_id(const bridge::Call& call, const std::string& id);
    // The display of `ref`'s menu in `icon`'s entry, shown there.
    Result<std::shared_ptr<menu::MenuDisplay>> show_menu(const bridge::Call& call, TrayIcon& icon,
                                                         const menu::ItemRef& ref);
    void change_icon(bridge::Call& call, std::optional<ImageSource> source, std::optional<bool> as_template);

    platform::Platform* platform_ = nullptr;
    ResourceTable* table_ = nullptr;
    menu::MenuDisplays* displays_ = nullptr;
    const ImageLoader* images_ = nullptr;
    menu::CurrentDocuments documents_;
    unsigned next_id_ = 1;
    // The entries pages made, by web view, for finding them by id.
    std::map<std::string, std::vector<std::weak_ptr<TrayIcon>>, std::less<>> by_webview_;
};

}  // namespace kavro::services::tray
