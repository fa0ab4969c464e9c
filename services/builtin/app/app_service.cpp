/*
 * Answers page calls about the application by looking the command up in a table and running the
 * matching member function. The executable's path is read when the service is constructed without
 * explicit sources. init then derives the bundle type from it and stores the platform and context
 * pointers that handle and the answers dereference, so init has to come before the first call.
 * Each command settles its call before returning, with a stored or fixed value or a rejection.
 */
#include "services/builtin/app/app_service.h"

#include <unistd.h>

#include <climits>

#include "bridge/args.h"
#include "bridge/channel.h"
#include "bridge/command_table.h"
#include "bridge/service_host.h"

namespace kavro::services {
namespace {

std::string running_executable() {
    std::string buffer(PATH_MAX, '\0');
    // readlink writes no terminating zero, so the returned length alone marks the end of the path.
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // A result that fills the buffer may have been cut short, so it counts as a failure: empty,
    // not a wrong path.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

}  // namespace

BundleSources system_bundle_sources() { return {.executable = running_executable()}; }

Json bundle_type(const BundleSources& sources) {
    // The empty check keeps a failed lookup from matching an empty `packaged`. With the default,
    // "/usr/bin/kavro-desktop" gives "deb" and "/usr/local/bin/kavro-desktop" gives null.
    if (!sources.executable.empty() && sources.executable == sources.packaged) return "deb";
    return nullptr;
}

Result<> AppService::init(bridge::ServiceHost& host) {
    platform_ = &host.platform();
    // Borrowed, not copied: the context must outlive this service.
    context_ = &host.context();
    bundle_type_ = bundle_type(bundle_sources_);
    return {};
}

bool AppService::handle(bridge::Call& call) {
    using bridge::RunsOn;
    static constexpr bridge::Command<AppService> kCommands[] = {
        {"name", RunsOn::event_loop, &AppService::name},
        {"version", RunsOn::event_loop, &AppService::version},
        {"identifier", RunsOn::event_loop, &AppService::identifier},
        {"bundle_type", RunsOn::event_loop, &AppService::bundle},
        {"platform_version", RunsOn::event_loop, &AppService::platform_version},
        {"supports_multiple_windows", RunsOn::event_loop, &AppService::supports_multiple_windows},
        {"register_listener", RunsOn::event_loop, &AppService::register_listener},
        {"remove_listener", RunsOn::event_loop, &AppService::remove_listener},
    };
    return bridge::dispatch_command(*platform_, kCommands, *this, call);
}

void AppService::name(bridge::Call& call) { call.answer.resolve(context_->package.name); }
void AppService::version(bridge::Call& call) { call.answer.resolve(context_->version_text); }
void AppService::identifier(bridge::Call& call) { call.answer.resolve(context_->identifier); }
void AppService::bundle(bridge::Call& call) { call.answer.resolve(bundle_type_); }
// The desktop platform the pages run on is part of this shell, built and
// versioned with it.
void AppService::platform_version(bridge::Call& call) { call.answer.resolve(context_->version_text); }
void AppService::supports_multiple_windows(bridge::Call& call) { call.answer.resolve(true); }

void AppService::register_listener(bridge::Call& call) {
    auto read = bridge::args::read(call, bridge::args::Text{"event"});
    if (!read) return call.answer.reject(read.error());
    // Read only to check it, so a bad handler is reported before the unknown event.
    auto channel = bridge::args::channel(call, "handler", *platform_);
    if (!channel) return call.answer.reject(channel.error());
    call.answer.reject("unknown app event `" + std::get<0>(*read) + "`: " + std::string(kNoAppEvents));
}

// Nothing is registered, so nothing is left to remove: null, as for a
// listener removed twice.
void AppService::remove_listener(bridge::Call& call) {
    // The values go unused, but malformed arguments still reject the call.
    auto read = bridge::args::read(call, bridge::args::Text{"event"}, bridge::args::U32{"channelId"});
    if (!read) return call.answer.reject(read.error());
    call.answer.resolve(nullptr);
}

}  // namespace kavro::services
