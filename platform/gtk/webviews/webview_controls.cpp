// What pages ask of their web view: where it sits in its window, whether it
// shows and on what background, the developer tools, the zoom, the print
// dialog; and clearing what the web views keep of every site.
#include <algorithm>
#include <memory>

#include "platform/gtk/gtk_platform_internal.h"

namespace kavro::platform::gtk {

Result<PixelRect> GtkPlatform::webview_bounds(const std::string& label) const {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    GtkWidget* view = GTK_WIDGET(window->view.get());
    const int scale = std::max(1, gtk_widget_get_scale_factor(view));
    if (!gtk_widget_get_realized(view)) {
        return PixelRect{0, window->menu_bar_height * scale, static_cast<uint32_t>(window->inner_size.width * scale),
                         static_cast<uint32_t>(window->inner_size.height * scale)};
    }
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(view, GTK_WIDGET(window->window.get()), 0, 0, &x, &y);
    return PixelRect{x * scale, y * scale, static_cast<uint32_t>(gtk_widget_get_allocated_width(view) * scale),
                     static_cast<uint32_t>(gtk_widget_get_allocated_height(view) * scale)};
}

Result<> GtkPlatform::toggle_devtools(const std::string& label) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    WebKitWebView* view = window->view.get();
    // The inspector needs the developer extras, which the views share: once
    // asked for, "Inspect Element" is in every view's context menu too.
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    if (webkit_web_inspector_get_web_view(inspector))
        webkit_web_inspector_close(inspector);
    else
        webkit_web_inspector_show(inspector);
    return {};
}

Result<> GtkPlatform::set_webview_zoom(const std::string& label, double zoom) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    webkit_web_view_set_zoom_level(window->view.get(), zoom);
    return {};
}

Result<> GtkPlatform::print_page(const std::string& label, std::function<void(bool printed)> done) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    // The dialog runs a loop of its own until it closes; it starts after the
    // call that asked has been answered its way through the event loop.
    post_task([view = GObjectPtr<WebKitWebView>::add_ref(window->view.get()),
               parent = GObjectPtr<GtkWindow>::add_ref(window->window.get()), done = std::move(done)] {
        auto operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view.get()));
        const WebKitPrintOperationResponse response = webkit_print_operation_run_dialog(operation.get(), parent.get());
        done(response == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT);
    });
    return {};
}

Result<> GtkPlatform::set_webview_visible(const std::string& label, bool visible) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    gtk_widget_set_visible(GTK_WIDGET(window->view.get()), visible);
    return {};
}

Result<> GtkPlatform::set_webview_background(const std::string& label, std::optional<Color> color) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    NativeWindow* window = find(label);
    if (!window) return fail("window not found");
    const Color shown = color.value_or(Color{255, 255, 255, 255});
    const GdkRGBA rgba{shown.red / 255.0, shown.green / 255.0, shown.blue / 255.0, shown.alpha / 255.0};
    webkit_web_view_set_background_color(window->view.get(), &rgba);
    return {};
}

// The one web context's data: every web view's, whatever site it shows.
void GtkPlatform::clear_browsing_data(std::function<void(Result<>)> done) {
    KAVRO_ASSERT_EVENT_LOOP_THREAD();
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(web_context_.get());
    auto* waiting = new std::function<void(Result<>)>(std::move(done));
    webkit_website_data_manager_clear(
        data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer waiting) {
            std::unique_ptr<std::function<void(Result<>)>> done(static_cast<std::function<void(Result<>)>*>(waiting));
            GErrorPtr error;
            if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, error.out()))
                return (*done)({});
            (*done)(fail(std::string("the browsing data could not be cleared: ") +
                         (error ? error->message : "the engine gave no reason")));
        },
        waiting);
}

}  // namespace kavro::platform::gtk
