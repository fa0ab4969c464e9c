#include "config/capability.h"

#include <algorithm>
#include <set>

#include "config/grants.h"
#include "config/url_pattern.h"
#include "support/glob.h"

namespace kavro::config {
namespace {

// The commands a service publishes permissions for. `prefix` starts its
// permission identifiers ("core:window:allow-close"); `default_set` is what
// "<prefix>:default" grants (no default set when empty); every command, in
// the default set or not, has its own "<prefix>:allow-<command>" permission.
struct ServiceCommands {
    // The views in this struct point at string literals, which live as long as the program. A text
    // built at run time would dangle in the static table.
    std::string_view prefix;
    std::string_view service;
    std::vector<std::string_view> default_set;
    // Commands that the default set leaves out: `core:window:default` covers `title` but not
    // `close`, which needs `core:window:allow-close`.
    std::vector<std::string_view> others;
};

const std::vector<ServiceCommands>& service_commands() {
    static const std::vector<ServiceCommands> table = {
        {"core:app", "app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
          "supports_multiple_windows", "platform_version", "version"},
         {}},
        {"core:event", "event", {"emit", "emit_to", "listen", "unlisten"}, {}},
        {"core:image", "image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
        {"core:menu", "menu",
         {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
          "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
          "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
          "set_checked", "set_enabled", "set_icon", "set_text", "text"},
         {}},
        {"core:path", "path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
          "resolve_directory"},
         {}},
        {"core:resources", "resources", {"close"}, {}},
        {"core:tray", "tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
          "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
          "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
         {}},
        {"core:webview", "webview",
         {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
         {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
          "set_webview_background_color", "set_webview_focus", "set_webview_position", "set_webview_size",
          "set_webview_zoom", "webview_close", "webview_hide", "webview_show"}},
        {"core:window", "window",
         {"activity_name", "available_monitors", "current_monitor", "cursor_position",
          "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
          "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
          "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
          "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
          "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"},
         {"center", "close", "create", "destroy", "hide", "maximize", "minimize",
          "request_user_attention", "set_always_on_bottom", "set_always_on_top", "set_closable",
          "set_decorations", "set_enabled", "set_focus", "set_fullscreen", "set_max_size",
          "set_maximizable", "set_min_size", "set_minimizable", "set_position", "set_resizable",
          "set_size", "set_skip_taskbar", "set_title", "set_visible_on_all_workspaces", "show",
          "start_dragging", "toggle_maximize", "unmaximize", "unminimize",
          // the window's look, the pointer and the launcher entry
          "set_background_color", "set_content_protected", "set_cursor_grab", "set_cursor_icon",
          "set_cursor_position", "set_cursor_visible", "set_icon", "set_ignore_cursor_events",
          "set_progress_bar", "set_shadow", "set_theme", "set_title_bar_style",
          "start_resize_dragging"}},
        {"dialog", "dialog", {"ask", "confirm", "message", "save", "open"}, {}},
        {"fs", "fs", {},
         {"exists", "mkdir", "read_file", "read_text_file", "write_text_file", "open", "create",
          "read", "write", "seek", "stat", "lstat", "fstat", "size", "truncate", "ftruncate",
          "remove", "rename", "copy_file", "read_dir", "write_file", "read_text_file_lines",
          "read_text_file_lines_next"}},
        {"shell", "shell", {}, {"open", "execute", "spawn", "kill", "stdin_write"}},
        {"window-state", "window-state", {}, {"filename", "restore_state", "save_window_state"}},
    };
    return table;
}

// "core:default": the default sets of the nine built-in services.
const std::vector<std::string> kCoreDefaultMembers = {
    "core:app:default",  "core:event:default",     "core:image:default",
    "core:menu:default", "core:path:default",      "core:resources:default",
    "core:tray:default", "core:webview:default",   "core:window:default",
};

// Services whose global scope a "<service>:scope" permission fills.
const std::vector<std::string> kScopedServices = {"fs"};

// The key keeps the command's underscores, unlike the permission identifier:
// `fs:allow-read-text-file` grants `plugin:fs|read_text_file`.
std::string command_key(std::string_view service, std::string_view command) {
    return "plugin:" + std::string(service) + "|" + std::string(command);
}

std::string kebab(std::string_view command) {
    std::string out(command);
    std::ranges::replace(out, '_', '-');
    return out;
}

// Must not call permission_table(), directly or through collect_commands: that function's static
// is still being initialised while this one runs, and re-entering it is undefined.
std::map<std::string, Permission, std::less<>> build_permission_table() {
    std::map<std::string, Permission, std::less<>> table;
    for (const auto& service : service_commands()) {
        const std::string prefix(service.prefix);
        Permission defaults;
        for (auto command : service.default_set) {
            const std::string key = command_key(service.service, command);
            defaults.commands.push_back(key);
            // Indexing creates the permission and the assignment fills it, so a command listed
            // twice under one prefix ends as a single entry. The same key also goes into the
            // default set, which therefore holds plain keys and needs no members.
            table[prefix + ":allow-" + kebab(command)].commands = {key};
        }
        for (auto command : service.others)
            table[prefix + ":allow-" + kebab(command)].commands = {command_key(service.service, command)};
        if (!defaults.commands.empty()) table[prefix + ":default"] = std::move(defaults);
    }
    // Members are stored as names and followed only when keys are collected, so this line does not
    // depend on the order in which the defaults were added. Each name must exist in the table by
    // the time a grant is resolved.
    table["core:default"].members = kCoreDefaultMembers;
    // A scope-only permission has no commands. Its non-empty scope_service is what makes the
    // parser refuse it and the resolver treat its entries as scope.
    for (const auto& service : kScopedServices) table[service + ":scope"].scope_service = service;
    return table;
}

const std::vector<std::string> kWindowPatterns = {"main", "charts_*", "laps_*", "map_*", "pro_*"};

Json path_entry(const char* path) { return Json{{"path", path}}; }

// Identifiers are not checked here; a misspelled one surfaces as "unknown permission" when the
// capability is resolved. The capability stays local because that is the struct's default.
Capability build_application_capability() {
    Capability capability;
    capability.windows = kWindowPatterns;
    auto grant = [&](std::string id) { capability.permissions.push_back({std::move(id), {}, {}}); };
    grant("core:default");
    grant("core:window:default");
    grant("core:webview:default");
    // These names are already in the hyphenated form that kebab() produces. Written as
    // `set_focus`, the identifier would not be found in the table.
    for (const char* command : {"center", "close", "create", "maximize", "minimize", "set-focus",
                                "set-fullscreen", "set-position", "set-size", "set-title",
                                "unmaximize", "unminimize"})
        grant(std::string("core:window:allow-") + command);
    grant("core:webview:allow-create-webview-window");
    grant("dialog:default");
    for (const char* command : {"exists", "mkdir", "read-file", "read-text-file", "write-text-file"})
        grant(std::string("fs:allow-") + command);
    // Pushed directly because grant() leaves both entry lists empty. The `$HOME` style prefixes
    // are stored as plain text; nothing in this function expands them.
    capability.permissions.push_back(
        {"fs:scope",
         {path_entry("$HOME/**"), path_entry("$DOWNLOAD/**"), path_entry("$DOCUMENT/**"),
          path_entry("$DESKTOP/**")},
         {}});
    grant("shell:allow-open");
    return capability;
}

// The command keys a permission grants, members first-to-last, depth first.
void collect_commands(const Permission& permission, std::vector<std::string>& out) {
    // Own keys go first, then those of each member. at() throws for a member missing from the
    // table, and nothing stops a cycle, so permission sets must not include each other in a ring.
    // `core:default` has no keys itself and gathers those of its nine members.
    out.insert(out.end(), permission.commands.begin(), permission.commands.end());
    for (const auto& member : permission.members)
        collect_commands(permission_table().at(member), out);
}

std::vector<std::string> sorted_unique(std::vector<std::string> patterns) {
    // std::unique drops only neighbouring duplicates, so the sort has to come first: `b, a, b`
    // becomes `a, b, b` and then `a, b`.
    std::ranges::sort(patterns);
    patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
    return patterns;
}

// Compiles each pattern just to learn whether it parses and discards the result; the grant entries
// keep the text. `kind` only names the list in the error.
Result<> compile_labels(const std::vector<std::string>& patterns, std::string_view kind) {
    for (const auto& text : patterns) {
        std::string error;
        if (!glob::Pattern::compile(text, &error))
            return fail(std::string(kind) + " pattern `" + text + "` does not parse: " + error);
    }
    return {};
}

// ---------------------------------------------------------- capability file --

Result<std::vector<std::string>> string_list(const Json& grant, const char* member) {
    std::vector<std::string> out;
    // An absent member counts as an empty list, not an error, which lets a grant leave out the
    // lists it does not use. The caller decides which combinations of empty lists are acceptable.
    if (!grant.contains(member)) return out;
    const Json& list = grant.at(member);
    if (!list.is_array()) return fail(std::string("`") + member + "` must be a list of texts");
    for (const auto& item : list) {
        if (!item.is_string()) return fail(std::string("`") + member + "` must be a list of texts");
        out.push_back(item.get<std::string>());
    }
    return out;
}

Result<> check_command_key(const std::string& key) {
    // Rebuilding the key from its parts catches what splitting drops: `plugin:fs|stat|x` splits
    // into `fs` and `stat`, which rebuilds to `plugin:fs|stat` and differs. `plugin:fs` fails for
    // its empty command. A bare name such as `open_window` passes if it is non-empty and has no
    // bar. Whether the command exists is not checked.
    const CommandKey parts = split_command_key(key);
    const bool well_formed = parts.is_service
                                 ? !parts.service.empty() && !parts.command.empty() &&
                                       key == command_key(parts.service, parts.command)
                                 : !key.empty() && key.find('|') == std::string::npos;
    if (!well_formed) return fail("command key `" + key + "` is malformed");
    return {};
}

Result<Capability> read_grant(const Json& grant) {
    if (!grant.is_object()) return fail("a grant must be an object");
    static const std::set<std::string> known = {"remote", "windows", "webviews", "permissions",
                                                "commands"};
    for (const auto& [member, value] : grant.items())
        if (!known.contains(member)) return fail("unknown member `" + member + "`");

    Capability capability;
    if (grant.contains("remote")) {
        const Json& remote = grant.at("remote");
        if (!remote.is_object() || remote.size() != 1 || !remote.contains("urls"))
            return fail("`remote` must be an object with one member, `urls`");
        auto urls = string_list(remote, "urls");
        if (!urls) return fail(urls.error());
        if (urls->empty()) return fail("`remote.urls` is empty");
        for (const auto& url : *urls)
            if (auto compiled = UrlPattern::compile(url); !compiled) return fail(compiled.error());
        capability.local = false;
        capability.remote_urls = std::move(*urls);
    }
    auto windows = string_list(grant, "windows");
    if (!windows) return fail(windows.error());
    auto webviews = string_list(grant, "webviews");
    if (!webviews) return fail(webviews.error());
    auto permissions = string_list(grant, "permissions");
    if (!permissions) return fail(permissions.error());
    auto commands = string_list(grant, "commands");
    if (!commands) return fail(commands.error());

    if (windows->empty() && webviews->empty()) return fail("names no window or webview pattern");
    if (permissions->empty() && commands->empty()) return fail("grants no permission or command");
    for (const auto& id : *permissions) {
        const auto it = permission_table().find(id);
        if (it == permission_table().end()) return fail("unknown permission `" + id + "`");
        if (!it->second.scope_service.empty())
            return fail("permission `" + id + "` carries scope entries, which the file cannot give");
        capability.permissions.push_back({id, {}, {}});
    }
    for (const auto& key : *commands)
        if (auto ok = check_command_key(key); !ok) return fail(ok.error());
    // Checked here as well as when the set is built, so that the refusal
    // names the file and the grant.
    if (auto ok = compile_labels(*windows, "window"); !ok) return fail(ok.error());
    if (auto ok = compile_labels(*webviews, "webview"); !ok) return fail(ok.error());
    capability.windows = std::move(*windows);
    capability.webviews = std::move(*webviews);
    capability.commands = std::move(*commands);
    return capability;
}

// A refusal quotes what the file holds (member names, identifiers,
// patterns), which may hold line breaks and other control characters; the
// message start-up prints stays one line, those written as escapes.
std::string one_line(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (byte < 0x20 || byte == 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

const std::map<std::string, Permission, std::less<>>& permission_table() {
    static const auto table = build_permission_table();
    return table;
}

const Capability& application_capability() {
    static const Capability capability = build_application_capability();
    return capability;
}

Result<std::vector<Capability>> parse_capability_file(std::string_view json_text) {
    const std::string prefix = "capability file: ";
    Json document;
    try {
        document = Json::parse(json_text);
    } catch (const std::exception& error) {
        return fail(prefix + json_error_text(error));
    }
    if (!document.is_object() || document.size() != 1 || !document.contains("grants") ||
        !document.at("grants").is_array())
        return fail(prefix + "expected an object with one member, `grants`, a list");

    std::vector<Capability> capabilities;
    size_t number = 0;
    for (const auto& grant : document.at("grants")) {
        ++number;
        auto capability = read_grant(grant);
        if (!capability)
            return fail(prefix + "grant " + std::to_string(number) + ": " + one_line(capability.error()));
        capabilities.push_back(std::move(*capability));
    }
    return capabilities;
}

Result<AccessControlSet> resolve_access_control(const std::vector<Capability>& capabilities) {
    // Filled step by step, but local to the function: after a failure the caller gets only the
    // error, never a half-resolved set.
    AccessControlSet set;
    for (const auto& capability : capabilities) {
        if (auto ok = compile_labels(capability.windows, "window"); !ok) return fail(ok.error());
        if (auto ok = compile_labels(capability.webviews, "webview"); !ok) return fail(ok.error());

        // One context for local pages, or one per remote URL pattern. A remote capability without
        // URLs gets no context and so adds no grant entries.
        std::vector<ExecutionContext> contexts;
        if (capability.local) {
            contexts.push_back({true, {}});
        } else {
            for (const auto& url : capability.remote_urls) {
                if (auto compiled = UrlPattern::compile(url); !compiled) return fail(compiled.error());
                contexts.push_back({false, url});
            }
        }
        const auto windows = sorted_unique(capability.windows);
        const auto webviews = sorted_unique(capability.webviews);

        std::vector<std::string> keys;
        for (const auto& grant : capability.permissions) {
            // Looked up again even though the parser has checked identifiers, because capabilities
            // built in code arrive here unchecked.
            const auto it = permission_table().find(grant.id);
            if (it == permission_table().end()) return fail("unknown permission `" + grant.id + "`");
            const Permission& permission = it->second;
            if (!permission.scope_service.empty()) {
                // Entries from several capabilities are appended to one scope per service. They
                // are not tied to the windows or origins of the capability that brought them.
                Scope& scope = set.global_scopes[permission.scope_service];
                scope.allow.insert(scope.allow.end(), grant.allow.begin(), grant.allow.end());
                scope.deny.insert(scope.deny.end(), grant.deny.begin(), grant.deny.end());
                continue;
            }
            // Scope entries on an ordinary permission have nowhere to go; failing here keeps a
            // restriction from being dropped silently.
            if (!grant.allow.empty() || !grant.deny.empty())
                return fail("permission `" + grant.id + "` takes no scope entries");
            collect_commands(permission, keys);
        }
        // Explicit keys join those from permissions and are treated alike from here on.
        keys.insert(keys.end(), capability.commands.begin(), capability.commands.end());

        // Every key is paired with every context: three keys and two remote URLs add six entries,
        // each with its own copy of the sorted patterns.
        for (const auto& key : keys)
            for (const auto& context : contexts)
                set.allowed[key].push_back({context, windows, webviews, std::nullopt});
    }
    return set;
}

}  // namespace kavro::config
