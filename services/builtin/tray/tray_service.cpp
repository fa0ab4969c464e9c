/*
 * Creates and changes a page's tray entries. A TrayIcon is owned by the shared ResourceTable and
 * found in two ways: by `rid` through the table, or by its text id through by_webview_, which
 * holds weak pointers only. Commands that bring an image finish in a continuation after
 * ImageLoader is done, so they check again there that the calling document is still current. User
 * events travel the other way, from the platform's entry through weak callbacks to the page's
 * channel or to the shown menu.
 */
#include "services/builtin/tray/tray_service.h"

#include <algorithm>

#include "bridge/args.h"
#include "bridge/channel.h"
#include "bridge/command_table.h"
#include "bridge/service_host.h"
#include "services/builtin/menu/menu_args.h"
#include "services/dialog/readable.h"

namespace kavro::services::tray {

using bridge::Call;
using bridge::args::invalid_args;
using bridge::args::type_mismatch;

namespace {

// What a panel shows of a title and a tooltip.
constexpr size_t kTitleChars = 200;
constexpr size_t kTooltipChars = 2000;
constexpr size_t kTooltipLines = 40;

// The tray entry's menu: the tray's own item handler hands the user's
// choices to `on_item`, which the menus' displays keep current.
class TrayMenuDisplay final : public menu::MenuDisplay {
public:
    TrayMenuDisplay(std::shared_ptr<menu::MenuNode> root, platform::TrayHandle& handle)
        : MenuDisplay(std::move(root)), handle_(handle) {}

    // Keeps the callback before the entry gets the menu, so that a choice made from the new menu
    // finds it in `chosen`.
    Result<> show(const platform::Menu& menu, platform::MenuItemChosen on_item) override {
        on_item_ = std::move(on_item);
        handle_.set_menu(menu);
        return {};
    }
    // The result is dropped: this interface returns nothing, so a change the entry does not take
    // is not reported.
    void change(const std::string& entry_id, const platform::MenuItemChange& change) override {
        (void)handle_.change_item(entry_id, change);
    }
    void chosen(const std::string& entry_id) const {
        if (on_item_) on_item_(entry_id);
    }

private:
    platform::TrayHandle& handle_;  // the entry's, which outlives this display
    platform::MenuItemChosen on_item_;
};

// No image becomes nullopt, which the callers hand to the platform as an entry without pixels.
std::optional<platform::RgbaImage> pixels_of(const std::shared_ptr<const Image>& image) {
    if (!image) return std::nullopt;
    return image->pixels();
}

const char* button_name(platform::TrayClick::Button button) {
    switch (button) {
    case platform::TrayClick::Button::left: return "Left";
    case platform::TrayClick::Button::middle: return "Middle";
    case platform::TrayClick::Button::right: return "Right";
    }
    // Reached only by a value outside the enumerators; the function still has to return a name.
    return "Left";
}

}  // namespace

// One tray entry with all that must live as long as it does. Once created, it is kept by the
// table, while by_webview_ and the platform callbacks hold it weakly, so closing the resource ends
// the entry unless an icon load still holds it.
struct TrayService::TrayIcon final : Resource {
    static constexpr std::string_view kKind = "tray icon";
    std::string_view kind() const override { return kKind; }
    ~TrayIcon() override {
        menu.reset();  // it reaches into the entry
        handle.reset();
    }

    platform::DocumentId document = 0;
    std::string id;
    // 0 until the table has taken the icon in; the table hands out no 0.
    ResourceId rid = 0;
    std::unique_ptr<platform::TrayHandle> handle;
    std::shared_ptr<TrayMenuDisplay> menu;
    std::shared_ptr<const Image> icon;
    bool icon_is_template = false;
    std::optional<bridge::Channel> handler;
};

Result<> TrayService::init(bridge::ServiceHost& host) {
    platform_ = &host.platform();
    table_ = &host.shared<ResourceTable>();
    displays_ = &host.shared<menu::MenuDisplays>();
    images_ = &host.shared<ImageLoader>();
    return {};
}

bool TrayService::handle(Call& call) {
    using bridge::RunsOn;
    static constexpr bridge::Command<TrayService> kCommands[] = {
        {"new", RunsOn::event_loop, &TrayService::create},
        {"get_by_id", RunsOn::event_loop, &TrayService::get_by_id},
        {"remove_by_id", RunsOn::event_loop, &TrayService::remove_by_id},
        {"set_icon", RunsOn::event_loop, &TrayService::set_icon},
        {"set_icon_with_as_template", RunsOn::event_loop, &TrayService::set_icon_with_as_template},
        {"set_icon_as_template", RunsOn::event_loop, &TrayService::set_icon_as_template},
        {"set_menu", RunsOn::event_loop, &TrayService::set_menu},
        {"set_show_menu_on_left_click", RunsOn::event_loop, &TrayService::set_show_menu_on_left_click},
        {"set_temp_dir_path", RunsOn::event_loop, &TrayService::set_temp_dir_path},
        {"set_title", RunsOn::event_loop, &TrayService::set_title},
        {"set_tooltip", RunsOn::event_loop, &TrayService::set_tooltip},
        {"set_visible", RunsOn::event_loop, &TrayService::set_visible},
    };
    return bridge::dispatch_command(*platform_, kCommands, *this, call);
}

// The common first step of commands that name an icon by `rid`. The table's `get` refuses an id
// the calling document does not hold and a resource of another kind, so callers get an icon of
// their own page or an error to reject with.
Result<std::shared_ptr<TrayService::TrayIcon>> TrayService::target(const Call& call) const {
    auto rid = services::args::Rid{}.read(call);
    if (!rid) return fail(std::move(rid.error()));
    return table_->get<TrayIcon>(call, *rid);
}

// Drops the pointers of icons that have ended, then looks for a living one with this id. The
// document is compared too: an icon of the page before a reload may still be alive, but must not
// be found by the new page. The pointer returned is a strong one, which keeps the icon alive while
// the caller holds it.
std::shared_ptr<TrayService::TrayIcon> TrayService::find_by_id(const Call& call, const std::string& id) {
    auto found = by_webview_.find(call.webview_label);
    if (found == by_webview_.end()) return nullptr;
    std::erase_if(found->second, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : found->second)
        if (auto icon = weak.lock(); icon && icon->document == call.document && icon->id == id) return icon;
    return nullptr;
}

Result<std::shared_ptr<menu::MenuDisplay>> TrayService::show_menu(const Call& call, TrayIcon& icon,
                                                                  const menu::ItemRef& ref) {
    // The new display is returned, not stored: the caller puts it in icon.menu once this has
    // succeeded. icon.handle must be set before the call, since the display keeps a reference to
    // what it points to.
    auto root = menu::find_node(*table_, call, ref.rid, ref.kind);
    if (!root) return fail(std::move(root.error()));
    if (!(*root)->holds_items())
        return fail("menu item `" + std::to_string(ref.rid) + "` is a " + std::string(menu::kind_name((*root)->type)) +
                    ": a tray icon's menu is a Menu or a Submenu");
    auto display = std::make_shared<TrayMenuDisplay>(std::move(*root), *icon.handle);
    if (auto shown = displays_->show(display); !shown) return fail(std::move(shown.error()));
    return display;
}

// --------------------------------------------------------------- creation --

void TrayService::create(Call& call) {
    auto read = bridge::args::read(call, bridge::args::OptionalAny{"options"}, bridge::args::OptionalAny{"handler"});
    if (!read) return call.answer.reject(read.error());
    auto& [options_value, handler_value] = *read;
    std::optional<bridge::Channel> handler;
    if (handler_value) {
        auto channel = bridge::args::channel(call, "handler", *platform_);
        if (!channel) return call.answer.reject(channel.error());
        handler = std::move(*channel);
    }

    // The options, read as arguments of their own.
    Call options;
    // Only the command and the body are filled in, the command so that errors name the right one.
    // This call has no web view or document of its own, so whatever must be looked up for the
    // page, such as the menu, goes through the real `call` later.
    options.command = call.command;
    // Without options the fields are read from an empty object and come out absent, which leads to
    // the defaults below.
    options.body = options_value.value_or(Json::object());
    if (!std::get<Json>(options.body).is_object())
        return call.answer.reject(
            invalid_args("options", call.command, type_mismatch(std::get<Json>(options.body), "an object of tray icon options")));
    auto fields = bridge::args::read(options, bridge::args::OptionalText{"id"}, services::args::OptionalImage{"icon"},
                                     menu::args::OptionalItem{"menu"}, bridge::args::OptionalText{"tooltip"},
                                     bridge::args::OptionalText{"title"}, bridge::args::OptionalBoolean{"iconAsTemplate"},
                                     bridge::args::OptionalBoolean{"menuOnLeftClick"},
                                     bridge::args::OptionalBoolean{"showMenuOnLeftClick"},
                                     bridge::args::OptionalText{"tempDirPath"});
    if (!fields) return call.answer.reject(fields.error());
    auto& [id, icon_source, menu_ref, tooltip, title, as_template, on_left, show_on_left, temp_dir] = *fields;

    auto icon = std::make_shared<TrayIcon>();
    icon->document = call.document;
    // The argument of value_or is evaluated even when the page gave an id, so the counter moves on
    // with each creation that gets this far. If it stands at 5, a creation with its own id leaves
    // it at 6, and the next one without gets "tray-icon-6".
    icon->id = id.value_or("tray-icon-" + std::to_string(next_id_++));
    icon->icon_is_template = as_template.value_or(false);
    icon->handler = std::move(handler);

    platform::TraySpec spec;
    spec.id = icon->id;
    spec.icon_is_template = icon->icon_is_template;
    spec.title = dialog::readable(title.value_or(""), kTitleChars, 1);
    spec.tooltip = dialog::readable(tooltip.value_or(""), kTooltipChars, kTooltipLines);
    // "menuOnLeftClick" wins over "showMenuOnLeftClick", and with neither the menu opens: false
    // and true give false, absent and false give false, both absent give true.
    spec.menu_on_left_click = on_left.value_or(show_on_left.value_or(true));
    // Weak, because the icon owns the handle of the entry these callbacks are for. A strong
    // pointer in them could keep the icon alive through its own entry, and it would never end.
    std::weak_ptr<TrayIcon> weak = icon;
    spec.on_menu_item = [weak](const std::string& entry_id) {
        // The menu is looked up at the time of the choice, so one put in later by set_menu is
        // served by this same callback.
        if (auto alive = weak.lock(); alive && alive->menu) alive->menu->chosen(entry_id);
    };
    spec.on_click = [weak](const platform::TrayClick& click) {
        auto alive = weak.lock();
        if (!alive || !alive->handler) return;
        // The click's point serves twice: a click at x 10, y 5 is sent with that position and with
        // a rect of no width or height at 10, 5.
        const Json position = {{"x", click.x}, {"y", click.y}};
        alive->handler->send({{"type", "Click"},
                              {"id", alive->id},
                              {"position", position},
                              {"rect", {{"position", position}, {"size", {{"width", 0}, {"height", 0}}}}},
                              {"button", button_name(click.button)},
                              {"buttonState", "Up"}});
    };

    // Until the table takes it, the continuation's strong pointer is what keeps the icon alive.
    // Every rejection below therefore needs no cleanup: the icon goes with the continuation, and
    // its destructor lets go of the menu and of an entry already created. The lambda is mutable
    // because the loaded pixels are still to be put into `spec`.
    images_->load_then(*platform_, call, {std::move(icon_source)},
                [this, icon, spec = std::move(spec), menu_ref](Call& call, menu::Images images) mutable {
                    // The page may have been reloaded or closed while the image was loading; an
                    // entry made now would belong to a document that is gone.
                    if (!documents_.current(call)) return call.answer.reject(menu::CurrentDocuments::kGoneText);
                    auto& mine = by_webview_[call.webview_label];
                    // Ended icons are dropped before counting, so that closing one makes room for
                    // another.
                    std::erase_if(mine, [](const auto& weak) { return weak.expired(); });
                    if (mine.size() >= kTrayIconsPerWebview)
                        return call.answer.reject("too many tray icons: a page may have at most " +
                                                  std::to_string(kTrayIconsPerWebview) + " at once");
                    // Checked after the load, not before it: two creations with the same id may be
                    // loading at once, and the one that finishes second has to see the first.
                    if (find_by_id(call, icon->id))
                        return call.answer.reject("a tray icon with id `" + icon->id + "` already exists");
                    // The menu is checked before the entry appears, and shown once it has.
                    std::shared_ptr<menu::MenuNode> root;
                    if (menu_ref) {
                        auto found = menu::find_node(*table_, call, menu_ref->rid, menu_ref->kind);
                        if (!found) return call.answer.reject(found.error());
                        // Only the check counts here and the built menu is thrown away; show_menu
                        // finds the node again once there is an entry to show it in.
                        if (auto shown = menu::shown_menu(**found); !shown) return call.answer.reject(shown.error());
                    }
                    // One source was passed to the loader, so its image is the first.
                    icon->icon = images[0];
                    spec.icon = pixels_of(icon->icon);
                    auto handle = platform_->create_tray(spec);
                    if (!handle) return call.answer.reject(handle.error());
                    // Must come before show_menu, which dereferences the handle.
                    icon->handle = std::move(*handle);
                    if (menu_ref) {
                        auto display = show_menu(call, *icon, *menu_ref);
                        if (!display) return call.answer.reject(display.error());
                        // show_menu returns the base type but makes nothing other than a
                        // TrayMenuDisplay, so the unchecked cast holds.
                        icon->menu = std::static_pointer_cast<TrayMenuDisplay>(*display);
                    }
                    // The table can still refuse, for example when the page holds its full number
                    // of resources; the entry then goes with the icon.
                    auto rid = table_->add(call, icon);
                    if (!rid) return call.answer.reject(rid.error());
                    icon->rid = *rid;
                    // Listed last, so a creation that failed on the way leaves no id taken.
                    mine.push_back(icon);
                    // The id is sent along with the number because the page does not know a
                    // generated one.
                    call.answer.resolve(Json::array({*rid, icon->id}));
                });
}

void TrayService::get_by_id(Call& call) {
    auto id = bridge::args::text(call, "id");
    if (!id) return call.answer.reject(id.error());
    auto icon = find_by_id(call, *id);
    // An unknown id is answered with null and is no error here, unlike in remove_by_id.
    call.answer.resolve(icon ? Json(icon->rid) : Json(nullptr));
}

void TrayService::remove_by_id(Call& call) {
    auto id = bridge::args::text(call, "id");
    if (!id) return call.answer.reject(id.error());
    auto icon = find_by_id(call, *id);
    if (!icon) return call.answer.reject("tray icon `" + *id + "` not found");
    const ResourceId rid = icon->rid;
    // The number is copied first, then this strong pointer is let go. Otherwise it would outlast
    // the close below, and the entry would still be there when the page gets its answer.
    icon.reset();
    if (auto closed = table_->close(call, rid); !closed) return call.answer.reject(closed.error());
    call.answer.resolve(nullptr);
}

// ------------------------------------------------------------------ icons --

void TrayService::change_icon(Call& call, std::optional<ImageSource> source, std::optional<bool> as_template) {
    auto icon = target(call);
    if (!icon) return call.answer.reject(icon.error());
    // The continuation holds the icon strongly, so `handle` stays valid even if the page closes
    // the icon during the load.
    images_->load_then(*platform_, call, {std::move(source)},
                [this, icon = *icon, as_template](Call& call, menu::Images images) {
                    if (!documents_.current(call)) return call.answer.reject(menu::CurrentDocuments::kGoneText);
                    icon->icon = images[0];
                    // Without a value the flag stays as it was: set_icon passes none, while
                    // set_icon_with_as_template passes false when the page leaves it out.
                    if (as_template) icon->icon_is_template = *as_template;
                    icon->handle->set_icon(pixels_of(icon->icon), icon->icon_is_template);
                    call.answer.resolve(nullptr);
                });
}

void TrayService::set_icon(Call& call) {
    auto source = services::args::OptionalImage{"icon"}.read(call);
    if (!source) return call.answer.reject(source.error());
    change_icon(call, std::move(*source), std::nullopt);
}

void TrayService::set_icon_with_as_template(Call& call) {
    auto read = bridge::args::read(call, services::args::OptionalImage{"icon"},
                                   bridge::args::OptionalBoolean{"asTemplate"});
    if (!read) return call.answer.reject(read.error());
    auto& [source, as_template] = *read;
    change_icon(call, std::move(source), as_template.value_or(false));
}

// Template images are drawn in the panel's own colour on macOS; this
// desktop's panels draw icons as they are, so the flag is only kept.
void TrayService::set_icon_as_template(Call& call) {
    auto icon = target(call);
    if (!icon) return call.answer.reject(icon.error());
    auto as_template = bridge::args::boolean(call, "asTemplate");
    if (!as_template) return call.answer.reject(as_template.error());
    (*icon)->icon_is_template = *as_template;
    (*icon)->handle->set_icon(pixels_of((*icon)->icon), *as_template);
    call.answer.resolve(nullptr);
}

// ------------------------------------------------------------- the entry --

void TrayService::set_menu(Call& call) {
    auto icon = target(call);
    if (!icon) return call.answer.reject(icon.error());
    auto ref = menu::args::OptionalItem{"menu"}.read(call);
    if (!ref) return call.answer.reject(ref.error());
    // `ref` is a result around an optional: `*ref` is the optional, `**ref` the reference in it.
    // No menu given means the present one is taken away, the icon's display first and then the
    // entry's menu.
    if (!*ref) {
        (*icon)->menu.reset();
        (*icon)->handle->set_menu(std::nullopt);
        return call.answer.resolve(nullptr);
    }
    auto display = show_menu(call, **icon, **ref);
    // A failure returns before the icon's own display is replaced.
    if (!display) return call.answer.reject(display.error());
    (*icon)->menu = std::static_pointer_cast<TrayMenuDisplay>(*display);
    call.answer.resolve(nullptr);
}

void TrayService::set_show_menu_on_left_click(Call& call) {
    auto icon = target(call);
    if (!icon) return call.answer.reject(icon.error());
    auto on_left = bridge::args::boolean(call, "onLeft");
    if (!on_left) return call.answer.reject(on_left.error());
    (*icon)->handle->set_menu_on_left_click(*on_left);
    call.answer.resolve(nullptr);
}

// Where icons would be written as files for a desktop that reads them from
// disk; this one gets the pixels over the bus, so no file is written.
void TrayService::set_temp_dir_path(Call& call) {
    auto icon = target(call);
    if (!icon) return call.answer.reject(icon.error());
    auto path = bridge::args::optional_text(call, "path");
    // The path is read only so that a wrong type is still rejected; its value goes nowhere.
    if (!path) return call.answer.reject(path.error());
    call.answer.resolve(nullptr);
}

void TrayService::set_title(Call& call) {
    auto icon = target(call);
    if (!icon) return call.answer.reject(icon.error());
    auto title = bridge::args::optional_text(call, "title");
    // A missing title counts as the empty one, so leaving it out clears what was shown.
    if (!title) return call.answer.reject(title.error());
    (*icon)->handle->set_title(dialog::readable(title->value_or(""), kTitleChars, 1));
    call.answer.resolve(nullptr);
}

void TrayService::set_tooltip(Call& call) {
    auto icon = target(call);
    if (!icon) return call.answer.reject(icon.error());
    auto tooltip = bridge::args::optional_text(call, "tooltip");
    // As with the title, no tooltip means an empty one; unlike the title it may run over several
    // lines, up to kTooltipLines.
    if (!tooltip) return call.answer.reject(tooltip.error());
    (*icon)->handle->set_tooltip(dialog::readable(tooltip->value_or(""), kTooltipChars, kTooltipLines));
    call.answer.resolve(nullptr);
}

void TrayService::set_visible(Call& call) {
    auto icon = target(call);
    if (!icon) return call.answer.reject(icon.error());
    auto visible = bridge::args::boolean(call, "visible");
    if (!visible) return call.answer.reject(visible.error());
    (*icon)->handle->set_visible(*visible);
    call.answer.resolve(nullptr);
}

// -------------------------------------------------------------- lifecycle --

void TrayService::on_document_committed(const std::string& webview, platform::DocumentId document) {
    documents_.committed(webview, document);
    // Only icons that have already ended leave the list. One still alive at this point is dropped
    // by a later sweep, and until then the document check in find_by_id hides it from the new
    // page.
    if (auto found = by_webview_.find(webview); found != by_webview_.end())
        std::erase_if(found->second, [](const auto& weak) { return weak.expired(); });
}

void TrayService::on_webview_destroyed(const std::string& webview) {
    documents_.destroyed(webview);
    // This drops weak pointers only; the icons themselves end when the resource table lets go of
    // them.
    by_webview_.erase(webview);
}

}  // namespace kavro::services::tray
