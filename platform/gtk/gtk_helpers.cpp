/*
 * Helpers for code running on the GTK event loop, each independent of the others except for the
 * theme ones. Those form a chain: the settings are read, the theme name is tested for a dark
 * suffix, and the result becomes "dark" or "light". Nothing here keeps mutable state between
 * calls. Bad input gives an empty, null or false result instead of an error.
 */
#include "platform/gtk/gtk_helpers.h"

#include <algorithm>

#include "platform/gtk/gobject_ptr.h"

namespace kavro::platform::gtk {

void post_task(std::function<void()> task) {
    // The heap copy belongs to the source: its destroy callback frees it after the single run, and
    // also if the source is removed before running. Default priority keeps the task from waiting
    // behind GTK's redraws, as an ordinary idle would.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}


namespace {

struct ActionName {
    StandardAction action;
    const char* name;
};

constexpr ActionName action_table[] = {
    {StandardAction::about, "about"},
    {StandardAction::quit, "quit"},
    {StandardAction::close_window, "close-window"},
    {StandardAction::undo, "undo"},
    {StandardAction::redo, "redo"},
    {StandardAction::cut, "cut"},
    {StandardAction::copy, "copy"},
    {StandardAction::paste, "paste"},
    {StandardAction::select_all, "select-all"},
    {StandardAction::toggle_fullscreen, "toggle-fullscreen"},
    {StandardAction::minimize, "minimize"},
    {StandardAction::maximize, "maximize"},
    // services, hide, hide_others, show_all and bring_all_to_front have no
    // counterpart on this desktop.
};

}  // namespace

const char* action_name(StandardAction action) {
    for (const auto& row : action_table)
        if (row.action == action) return row.name;
    return nullptr;
}

GObjectPtr<GdkPixbuf> pixbuf_within(const RgbaImage& image, uint32_t largest_side) {
    if (!image.rgba || image.width == 0 || image.height == 0) return {};
    // Copies the pixels, so the caller's buffer need not outlive the call. Widening to gsize first
    // keeps the product from wrapping at 32 bits.
    GBytesPtr bytes(g_bytes_new(image.rgba, gsize{image.width} * image.height * 4));
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width), static_cast<int>(image.height),
        static_cast<int>(image.width) * 4));
    if (!pixbuf || (image.width <= largest_side && image.height <= largest_side)) return pixbuf;
    // One factor for both sides keeps the proportions: 512x128 within 64 gives 0.125, so 64x16. A
    // very thin image would round down to 0, hence the minimum of 1.
    const double scale = double(largest_side) / std::max(image.width, image.height);
    return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(
        pixbuf.get(), std::max(1, int(image.width * scale)), std::max(1, int(image.height * scale)),
        GDK_INTERP_BILINEAR));
}

std::optional<std::string> light_variant(std::string_view theme_name) {
    constexpr std::string_view kSuffixes[] = {"-dark", ":dark", "_dark"};
    for (std::string_view suffix : kSuffixes) {
        if (theme_name.size() < suffix.size()) continue;
        const std::string_view end = theme_name.substr(theme_name.size() - suffix.size());
        // Compared by length, since a view need not be null-terminated, and ignoring case:
        // "Adwaita-Dark" gives "Adwaita".
        if (g_ascii_strncasecmp(end.data(), suffix.data(), suffix.size()) == 0)
            return std::string(theme_name.substr(0, theme_name.size() - suffix.size()));
    }
    return std::nullopt;
}

std::string theme_from(std::string_view theme_name, bool prefer_dark) {
    return prefer_dark || light_variant(theme_name) ? "dark" : "light";
}

std::string theme_name(GtkSettings* settings) {
    GText name;
    gboolean prefer_dark = FALSE;
    g_object_get(settings, "gtk-theme-name", name.out(), "gtk-application-prefer-dark-theme", &prefer_dark,
                 nullptr);
    return theme_from(name ? name.get() : "", prefer_dark);
}

std::vector<std::string> file_paths_from_uris(const char* const* uris) {
    std::vector<std::string> paths;
    for (; uris && *uris; ++uris) {
        GText path(g_filename_from_uri(*uris, nullptr, nullptr));
        // URIs that name no local file are skipped, so positions in the result may not match the
        // input.
        if (path) paths.emplace_back(path.get());
    }
    return paths;
}

bool same_origin(const char* a, const char* b) {
    auto parse = [](const char* text) {
        return GOwned<GUri, g_uri_unref>(text ? g_uri_parse(text, G_URI_FLAGS_SCHEME_NORMALIZE, nullptr) : nullptr);
    };
    auto first = parse(a), second = parse(b);
    // Addresses without a host never match, not even themselves.
    if (!first || !second || !g_uri_get_host(first.get()) || !g_uri_get_host(second.get())) return false;
    return g_ascii_strcasecmp(g_uri_get_scheme(first.get()), g_uri_get_scheme(second.get())) == 0 &&
           g_ascii_strcasecmp(g_uri_get_host(first.get()), g_uri_get_host(second.get())) == 0 &&
           g_uri_get_port(first.get()) == g_uri_get_port(second.get());
}

}  // namespace kavro::platform::gtk
