#include "services/shell_open/shell_open_service.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "bridge/args.h"
#include "bridge/command_table.h"
#include "bridge/service_host.h"
#include "services/shell_open/open_with.h"

namespace kavro::services {

namespace {

constexpr const char* kProgramsDisabled =
    "running programs is disabled: the shell declares no scope of programs that pages may run";

// The setting as the configuration gives it; absent counts as false.
Json open_setting(const config::AppContext& context) {
    const Json& settings = context.plugin_settings;
    if (!settings.is_object() || !settings.contains("shell") || !settings["shell"].is_object()) return false;
    const Json& shell = settings["shell"];
    return shell.contains("open") ? shell["open"] : Json(false);
}

}  // namespace

Result<> ShellOpenService::init(bridge::ServiceHost& host) {
    platform_ = &host.platform();
    auto rule = OpenRule::from_setting(open_setting(host.context()));
    if (!rule) return fail(std::move(rule.error()));
    rule_ = std::move(*rule);
    return {};
}

bool ShellOpenService::handle(bridge::Call& call) {
    using bridge::RunsOn;
    // Running programs ("execute", "spawn", "stdin_write", "kill") needs a
    // scope of allowed programs, and the shell declares none: these commands
    // never run anything, whatever a capability grants.
    static constexpr bridge::Command<ShellOpenService> kCommands[] = {
        {"open", RunsOn::event_loop, &ShellOpenService::open},
        {"execute", RunsOn::event_loop, &ShellOpenService::refuse_program},
        {"spawn", RunsOn::event_loop, &ShellOpenService::refuse_program},
        {"stdin_write", RunsOn::event_loop, &ShellOpenService::refuse_program},
        {"kill", RunsOn::event_loop, &ShellOpenService::refuse_program},
    };
    return bridge::dispatch_command(*platform_, kCommands, *this, call);
}

Result<> ShellOpenService::may_open(const std::string& text) const {
    if (!rule_) return fail("the shell service is not set up");
    if (auto allowed = rule_->check(text); !allowed) return allowed;
    // Every handler would read a leading "-" as an option of its own.
    if (text.starts_with('-'))
        return fail("cannot open a text that begins with \"-\": the handler would read it as an option");
    return {};
}

Result<> ShellOpenService::open_for_user(const std::string& text) {
    if (auto allowed = may_open(text); !allowed) return allowed;
    platform_->post_to_worker([platform = platform_, command = open_command(nullptr, text)] {
        // The link stays out of the log: a sign-in code may travel in it.
        if (auto started = platform->start_detached(command); !started)
            spdlog::warn("cannot hand a link to the system's handler: {}", started.error());
    });
    return {};
}

void ShellOpenService::refuse_program(bridge::Call& call) { call.answer.reject(kProgramsDisabled); }

void ShellOpenService::open(bridge::Call& call) {
    auto read = bridge::args::read(call, bridge::args::Text{"path"}, bridge::args::OptionalText{"with"});
    if (!read) return call.answer.reject(read.error());
    const auto& [text, with_name] = *read;
    const OpenWith* with = nullptr;
    if (with_name) {
        auto found = find_open_with(*with_name);
        if (!found) return call.answer.reject(bridge::args::invalid_args("with", call.command, found.error()));
        with = *found;
    }

    if (!rule_->allows_anything())
        spdlog::warn("the configuration denies open() calls from pages: set the shell service's \"open\" "
                     "setting to true or to a validation pattern");
    if (auto allowed = may_open(text); !allowed) return call.answer.reject(allowed.error());

    // Starting a program can wait on the system: a worker does it.
    std::vector<std::string> command = open_command(with, text);
    bridge::post_answering(*platform_, call.answer, call.key,
                           [platform = platform_, command = std::move(command)](bridge::AnswerHandle& answer) {
                               // A name with no program on this system fails as a missing program does.
                               if (command.empty()) return answer.reject(std::strerror(ENOENT));
                               if (auto started = platform->start_detached(command); !started)
                                   return answer.reject(started.error());
                               answer.resolve(nullptr);
                           });
}

}  // namespace kavro::services
