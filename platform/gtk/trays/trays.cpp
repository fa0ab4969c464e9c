/*
 * Creates tray entries for the platform and gives the core handles to them. Creation stores the
 * entry in the platform's map under a fresh sequence number, and the handle keeps just that number
 * and a weak reference to the platform's liveness. Each call on a handle looks the entry up again,
 * so a handle that outlasts the platform does nothing. Everything here runs on the event loop
 * thread.
 */
#include "platform/gtk/gtk_platform_internal.h"

namespace kavro::platform::gtk {

// ------------------------------------------------------------------- tray --

// One tray entry as the core holds it: the platform owns the entry, the
// handle finds it by its sequence number while the platform lives.
class GtkTrayHandle final : public TrayHandle {
public:
    GtkTrayHandle(std::weak_ptr<GtkPlatform::Liveness> platform, unsigned sequence)
        : platform_(std::move(platform)), sequence_(sequence) {}
    // Dropping the handle destroys the entry; once the platform is gone there is nothing left to
    // erase.
    ~GtkTrayHandle() override {
        KAVRO_ASSERT_EVENT_LOOP_THREAD();
        auto alive = platform_.lock();
        if (alive && alive->platform) alive->platform->trays_.erase(sequence_);
    }
    GtkTrayHandle(const GtkTrayHandle&) = delete;
    GtkTrayHandle& operator=(const GtkTrayHandle&) = delete;

    void set_title(const std::string& title) override {
        if (TrayEntry* entry = find()) entry->set_title(title);
    }
    void set_tooltip(const std::string& tooltip) override {
        if (TrayEntry* entry = find()) entry->set_tooltip(tooltip);
    }
    void set_icon(const std::optional<RgbaImage>& icon, bool is_template) override {
        if (TrayEntry* entry = find()) entry->set_icon(icon, is_template);
    }
    void set_menu(const std::optional<Menu>& menu) override {
        if (TrayEntry* entry = find()) entry->set_menu(menu);
    }
    Result<> change_item(const std::string& id, const MenuItemChange& change) override {
        TrayEntry* entry = find();
        // With no entry left the change counts as success, in line with the setters, which then do
        // nothing.
        return entry ? entry->change_item(id, change) : Result<>{};
    }
    void set_visible(bool visible) override {
        if (TrayEntry* entry = find()) entry->set_visible(visible);
    }
    void set_menu_on_left_click(bool on_left_click) override {
        if (TrayEntry* entry = find()) entry->set_menu_on_left_click(on_left_click);
    }

private:
    // The pointer is borrowed from the map and is good only until the entry is erased, so callers
    // use it at once and don't keep it.
    TrayEntry* find() const {
        KAVRO_ASSERT_EVENT_LOOP_THREAD();
        auto alive = platform_.lock();
        if (!alive || !alive->platform) return nullptr;
        auto& trays = alive->platform->trays_;
        auto it = trays.find(sequence_);
        return it == trays.end() ? nullptr : it->second.get();
    }

    std::weak_ptr<GtkPlatform::Liveness> platform_;
    unsigned sequence_;
};

Result<std::unique_ptr<TrayHandle>> GtkPlatform::create_tray(const TraySpec& spec) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    // The number is used up even when creation fails: if entry 2 fails, the next one is 3.
    auto entry = TrayEntry::create(spec, ++tray_count_, tray_icons_,
                                   [weak = std::weak_ptr<Liveness>(liveness_)](StandardAction action) {
                                       // The entry's callback holds the platform weakly, and the
                                       // active window is looked up when the action fires, not
                                       // when the tray is created.
                                       auto alive = weak.lock();
                                       if (alive && alive->platform)
                                           alive->platform->perform(action, alive->platform->active_window());
                                   });
    if (!entry) return fail(entry.error());
    trays_.emplace(tray_count_, std::move(*entry));
    return std::make_unique<GtkTrayHandle>(liveness_, tray_count_);
}

}  // namespace kavro::platform::gtk
