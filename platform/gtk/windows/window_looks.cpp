// What pages change of a window's look: its icon and background; and the
// application's theme and launcher progress.
#include "platform/gtk/gtk_platform_internal.h"

namespace kavro::platform::gtk {
namespace {

// The largest icon side kept: window managers hold an icon's pixels in a
// property of the window, which every panel and switcher reads.
constexpr uint32_t kLargestIcon = 256;

// "rgba(r,g,b,0.502)": written digit by digit, as the C library's number
// formatting follows the user's locale (a decimal comma), which CSS does not.
std::string css_color(const Color& color) {
    const unsigned thousandths = (color.alpha * 1000u + 127u) / 255u;
    std::string alpha = thousandths >= 1000 ? "1" : "0." + std::to_string(1000 + thousandths).substr(1);
    return "rgba(" + std::to_string(color.red) + "," + std::to_string(color.green) + "," +
           std::to_string(color.blue) + "," + alpha + ")";
}

}  // namespace

Result<> GtkPlatform::set_window_icon(const std::string& label, std::optional<RgbaImage> icon) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    if (icon && (icon->width == 0 || icon->height == 0 || !icon->rgba)) return fail("an icon needs pixels");
    return change_window(label, [&](NativeWindow&, const WindowParts& parts) {
        auto pixbuf = icon ? pixbuf_within(*icon, kLargestIcon) : GObjectPtr<GdkPixbuf>();
        gtk_window_set_icon(parts.window, pixbuf ? pixbuf.get() : window_icon_.get());
    });
}

// A provider on the window's own style context reaches that window alone.
Result<> GtkPlatform::set_window_background(const std::string& label, std::optional<Color> color) {
    return change_window(label, [&](NativeWindow& window, const WindowParts& parts) {
        GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(parts.window));
        if (window.background) {
            gtk_style_context_remove_provider(style, GTK_STYLE_PROVIDER(window.background.get()));
            window.background.reset();
        }
        if (!color) return;
        window.background = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
        const std::string css = "window { background-color: " + css_color(*color) + "; background-image: none; }";
        gtk_css_provider_load_from_data(window.background.get(), css.c_str(), -1, nullptr);
        gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(window.background.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    });
}

// GTK keeps one theme for the application: every window follows it, and
// the engine tells every page (`prefers-color-scheme`). Light turns a dark
// desktop theme to its light variant; the desktop's choice comes back by
// undoing what the application set.
void GtkPlatform::set_theme(ThemeChoice choice) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
    gtk_settings_reset_property(settings, "gtk-theme-name");
    if (choice == ThemeChoice::desktop) return;
    g_object_set(settings, "gtk-application-prefer-dark-theme", choice == ThemeChoice::dark, nullptr);
    if (choice == ThemeChoice::light) {
        GText name;
        g_object_get(settings, "gtk-theme-name", name.out(), nullptr);
        if (auto light = light_variant(name ? name.get() : ""); light && !light->empty())
            g_object_set(settings, "gtk-theme-name", light->c_str(), nullptr);
    }
}

void GtkPlatform::set_launcher_progress(const LauncherProgress& progress) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    if (launcher_entry_) launcher_entry_->set(progress);
}

}  // namespace kavro::platform::gtk
