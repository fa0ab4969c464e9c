// A stand-in host for trying the GTK back end by hand and from scripts,
// without the rest of the shell.
//
//   kavro_gtk_driver [--console] [--no-tray] [URL]
//
// Opens window "main" on URL (default: the built-in self-test page at
// bridge://localhost/selftest.html), installs the standard menu and two tray
// entries, prints what the back end reports on stdout (one line each), and
// reads commands from stdin:
//   open LABEL URL [W H]    focus LABEL    close LABEL    geometry LABEL
//   eval LABEL SCRIPT       labels         exit STATUS    hold LABEL
//   stderr TEXT             die TEXT (stderr, then _exit(9))
//   dialog LABEL            a message box for that window; prints its answer
// "ipc" requests: /echo echoes the body, /blob?n=N answers N raw bytes,
// /never is never answered, /worker answers from a worker thread.
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/gtk/gtk_platform.h"

using namespace kavro;
using namespace kavro::platform;

namespace {

const char* kind_name(WindowEventKind kind) {
    static const char* names[] = {"resized", "moved", "close_requested", "destroyed", "focused", "blurred",
                                  "scale_changed", "theme_changed", "drag_enter", "drag_over", "drag_drop",
                                  "drag_leave"};
    return names[static_cast<int>(kind)];
}

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

constexpr const char* selftest_page = R"html(<!doctype html>
<html><body><p>self test</p><script>
async function post(path, body, type) {
  const r = await fetch('ipc://localhost/' + path, {method: 'POST', body,
      headers: {'Content-Type': type || 'application/octet-stream', 'X-Test': 'yes'}});
  return r;
}
(async () => {
  try {
    const r = await post('echo', 'hello \u00e9', 'text/plain');
    console.log('ECHO ' + r.status + ' ' + r.headers.get('content-type') + ' ' + await r.text());
    for (let i = 0; i < 4; i++) {
      const t0 = performance.now();
      const b = await (await post('blob?n=16777216', '')).arrayBuffer();
      console.log('BLOB ' + b.byteLength + ' ' + Math.round(performance.now() - t0) + 'ms');
    }
    const w = await (await post('worker', 'from worker')).text();
    console.log('WORKER ' + w);
    window.__reply = (text) => console.log('REPLY ' + text);
    // The native handler is out of the page's reach; texts travel as events.
    console.log('HANDLER ' + typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc));
    window.dispatchEvent(new CustomEvent('__BRIDGE_IPC_MESSAGE__', { detail: 'posted text' }));
    console.log('INJECTED ' + window.__injected);
    post('never', '').then(() => console.log('NEVER ANSWERED?'));
  } catch (e) { console.log('FAILED ' + e); }
})();
</script></body></html>)html";

class DriverHost : public PlatformHost {
public:
    Platform* platform = nullptr;
    std::set<std::string> held;

    std::vector<std::string> init_scripts(const std::string& window, const std::string& webview) override {
        say("INIT_SCRIPTS " + window + " " + webview);
        return {"window.__injected = 'first';", "window.__injected += ' second ' + (window === window.top);"};
    }

    void on_ipc_request(const std::string& label, SchemeRequest request, SchemeResponder respond) override {
        std::string headers;
        for (const auto& [name, value] : request.headers) headers += " " + name + "=" + value;
        say("IPC_REQUEST " + label + " " + request.method + " " + request.uri + " body=" +
            std::to_string(request.body.size()) + headers);
        SchemeResponse response;
        response.headers = {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Expose-Headers", "*"}};
        if (request.uri.find("/never") != std::string::npos) return;  // dropped unanswered
        if (auto at = request.uri.find("/blob?n="); at != std::string::npos) {
            response.content_type = "application/octet-stream";
            response.body.assign(std::stoul(request.uri.substr(at + 8)), 'x');
        } else if (request.uri.find("/worker") != std::string::npos) {
            response.content_type = "text/plain";
            response.body = request.body;
            platform->post_to_worker([respond, response]() mutable { respond(std::move(response)); });
            return;
        } else {
            response.content_type = "text/plain";
            response.body = request.body;
        }
        respond(std::move(response));
    }

    void on_ipc_message(const std::string& label, DocumentId document, std::string text,
                        std::string origin) override {
        say("IPC_MESSAGE " + label + " " + text + " from " + origin + " in document " + std::to_string(document));
        std::thread([p = platform, label, text] {
            p->evaluate_script(label, "window.__reply && window.__reply(" + std::string("'") + text + "')");
        }).detach();
    }

    SchemeResponse on_document_request(const SchemeRequest& request) override {
        say("DOCUMENT " + request.uri);
        SchemeResponse response;
        if (request.uri == "bridge://localhost/selftest.html") {
            response.content_type = "text/html";
            response.body = selftest_page;
        } else {
            response.status = 404;
            response.content_type = "text/plain";
            response.body = "not found";
        }
        return response;
    }

    void on_window_created(const std::string& label) override { say("CREATED " + label); }

    void on_document_committed(const std::string& label, DocumentId document) override {
        say("COMMITTED " + label + " document " + std::to_string(document));
    }

    void on_window_event(const std::string& label, const WindowEvent& event) override {
        std::ostringstream line;
        const WindowGeometry& g = event.geometry;
        line << "EVENT " << label << " " << kind_name(event.kind) << " geometry=" << g.x << "," << g.y << ","
             << g.width << "x" << g.height << "@" << g.scale_factor << (g.focused ? " focused" : "")
             << (g.maximized ? " maximized" : "") << (g.minimized ? " minimized" : "");
        if (!event.theme.empty()) line << " theme=" << event.theme;
        for (const auto& path : event.paths) line << " path=" << path;
        if (event.kind >= WindowEventKind::drag_enter) line << " at=" << event.x << "," << event.y;
        say(line.str());
    }

    bool on_close_requested(const std::string& label) override {
        bool hold = held.contains(label);
        say("CLOSE_REQUESTED " + label + (hold ? " held" : ""));
        return hold;
    }
};

Menu standard_menu() {
    auto item = [](StandardAction action, std::string text) {
        MenuEntry entry;
        entry.action = action;
        entry.text = std::move(text);
        return entry;
    };
    auto separator = [] {
        MenuEntry entry;
        entry.separator = true;
        return entry;
    };
    auto submenu = [](std::string text, std::vector<MenuEntry> entries) {
        MenuEntry entry;
        entry.text = std::move(text);
        entry.submenu = std::move(entries);
        return entry;
    };
    using A = StandardAction;
    return Menu{{
        submenu("Kavro", {item(A::about, "About Kavro"), separator(), item(A::services, "Services"), separator(),
                          item(A::quit, "Quit")}),
        submenu("File", {item(A::close_window, "Close Window")}),
        submenu("Edit", {item(A::undo, "Undo"), item(A::redo, "Redo"), separator(), item(A::cut, "Cut"),
                         item(A::copy, "Copy"), item(A::paste, "Paste"), item(A::select_all, "Select All")}),
        submenu("View", {item(A::toggle_fullscreen, "Toggle Full Screen")}),
        submenu("Window", {item(A::minimize, "Minimize"), item(A::maximize, "Maximize"), separator(),
                           item(A::close_window, "Close Window")}),
        submenu("Help", {}),
    }};
}

}  // namespace

int main(int argc, char** argv) {
    bool console = false, tray = true;
    std::string url = "bridge://localhost/selftest.html";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--console") console = true;
        else if (arg == "--no-tray") tray = false;
        else url = arg;
    }

    static std::string icon32(32 * 32 * 4, '\0'), icon16(16 * 16 * 4, '\0');
    for (size_t i = 0; i < icon32.size(); i += 4) icon32[i] = '\xff', icon32[i + 3] = '\xff';  // red
    for (size_t i = 0; i < icon16.size(); i += 4) icon16[i + 2] = '\xff', icon16[i + 3] = '\x80';
    gtk::Options options;
    options.product_name = "Kavro Racing Analytics";
    options.version_text = "1.0.3";
    options.identifier = "app.kavro.desktop";
    options.base_url = "http://127.0.0.1:17800";
    options.window_icon = {32, 32, icon32};
    options.console_to_stdout = console;
    if (const char* cert = getenv("DRIVER_TRUST_CERT")) {
        options.test_trusted_certificate = cert;
        if (const char* base = getenv("DRIVER_BASE_URL")) options.base_url = base;
    }

    auto created = gtk::create_platform(options);
    if (!created) {
        std::fprintf(stderr, "driver: %s\n", created.error().c_str());
        return 2;
    }
    if (std::holds_alternative<gtk::HandedOver>(*created)) {
        say("HANDED_OVER");
        return 0;
    }
    std::unique_ptr<Platform> platform = std::move(std::get<std::unique_ptr<Platform>>(*created));
    DriverHost host;
    host.platform = platform.get();

    // The menu and the tray entries stay while the driver holds them.
    auto menu = platform->set_application_menu(standard_menu());
    if (!menu) say("MENU_FAILED " + menu.error());
    std::vector<std::unique_ptr<TrayHandle>> trays;
    if (tray) {
        TraySpec configured;
        configured.id = "main";
        configured.icon = RgbaImage{16, 16, reinterpret_cast<const unsigned char*>(icon16.data())};
        configured.tooltip = "Kavro Racing Analytics";
        if (auto r = platform->create_tray(configured); !r) say("TRAY_FAILED " + r.error());
        else trays.push_back(std::move(*r));
        TraySpec with_menu;
        with_menu.tooltip = "Kavro Racing Analytics";
        with_menu.menu = Menu{};
        for (auto [id, text] : {std::pair{"dashboard", "Open Dashboard"}, {"pro_studio", "Open Pro_Studio"},
                                {"quit", "Quit Kavro"}}) {
            MenuEntry entry;
            entry.id = id;
            entry.text = text;
            with_menu.menu->entries.push_back(entry);
        }
        with_menu.on_menu_item = [&](const std::string& id) {
            say("TRAY_ITEM " + id);
            if (id == "quit") platform->request_exit(0);
        };
        if (auto r = platform->create_tray(with_menu); !r) say("TRAY_FAILED " + r.error());
        else trays.push_back(std::move(*r));
    }

    // stdin commands, read on the event loop.
    GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), +[](GIOChannel* channel, GIOCondition, gpointer data) -> gboolean {
        auto& host = *static_cast<DriverHost*>(data);
        Platform& p = *host.platform;
        gchar* raw = nullptr;
        if (g_io_channel_read_line(channel, &raw, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) return FALSE;
        std::istringstream line(raw);
        g_free(raw);
        std::string command, label;
        line >> command >> label;
        if (command == "open") {
            WindowSpec spec;
            spec.label = label;
            line >> spec.url;
            spec.title = "Window " + label;
            spec.inner_size = {640, 480};
            line >> spec.inner_size.width >> spec.inner_size.height;
            spec.centered = true;
            auto r = p.create_window(spec);
            say(r ? "OK" : "ERROR " + r.error());
        } else if (command == "focus") {
            auto r = p.focus_window(label);
            say(r ? "OK" : "ERROR " + r.error());
        } else if (command == "close") {
            auto r = p.close_window(label);
            say(r ? "OK" : "ERROR " + r.error());
        } else if (command == "hold") {
            host.held.insert(label);
            say("OK");
        } else if (command == "geometry") {
            auto g = p.window_geometry(label);
            if (!g) say("ERROR " + g.error());
            else
                say("GEOMETRY " + std::to_string(g->x) + "," + std::to_string(g->y) + " " + std::to_string(g->width) +
                    "x" + std::to_string(g->height) + " scale=" + std::to_string(g->scale_factor) +
                    " max=" + std::to_string(g->maximized) + " min=" + std::to_string(g->minimized) +
                    " full=" + std::to_string(g->fullscreen) + " focused=" + std::to_string(g->focused) +
                    " visible=" + std::to_string(g->visible));
        } else if (command == "eval") {
            std::string script;
            std::getline(line, script);
            p.evaluate_script(label, script);
            say("OK");
        } else if (command == "labels") {
            std::string all;
            for (const auto& l : p.window_labels()) all += " " + l;
            say("LABELS" + all);
        } else if (command == "stderr" || command == "die") {
            std::string rest;
            std::getline(line, rest);
            std::fprintf(stderr, "%s%s\n", label.c_str(), rest.c_str());
            if (command == "die") _exit(9);  // as a fatal stop does: no exit handlers
        } else if (command == "exit") {
            p.request_exit(std::stoi(label));
        } else if (command == "dialog") {
            MessageBoxSpec box{.parent = label, .title = "Driver dialog", .message = "Driver question",
                               .buttons = {{"Yes", true}, {"No", true}}};
            p.show_message_box(box, [label](std::optional<size_t> pressed) {
                say("DIALOG " + label + " " + (pressed ? std::to_string(*pressed) : "none"));
            });
            say("OK");
        }
        return TRUE;
    }, &host);

    int status = platform->run(host, [&] {
        say("READY");
        WindowSpec spec;
        spec.label = "main";
        spec.url = url;
        spec.title = "Kavro — Kavrolytics";
        spec.inner_size = {1280, 800};
        spec.min_inner_size = Size{900, 600};
        spec.centered = true;
        auto r = platform->create_window(spec);
        if (!r) say("CREATE_FAILED " + r.error());
    });
    say("EXIT " + std::to_string(status));
    return status;
}
