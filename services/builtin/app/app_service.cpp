#include "services/builtin/app/app_service.h"

#include <unistd.h>

#include <sys/stat.h>

#include <climits>

#include "bridge/args.h"
#include "bridge/channel.h"
#include "bridge/command_table.h"
#include "bridge/service_host.h"
#include "support/file_reading.h"

namespace kavro::services {
namespace {

std::optional<std::string> read_small_file(const std::string& path) {
    auto opened = file_reading::open_to_read(path);
    if (!opened || !S_ISREG(opened->info.st_mode)) return std::nullopt;
    // A package's list of files is a few kilobytes.
    constexpr std::size_t kLimit = std::size_t{1} << 20;
    auto data = file_reading::read_to_end(opened->file.get(), static_cast<std::size_t>(opened->info.st_size), kLimit);
    if (!data || data->size() > kLimit) return std::nullopt;
    return std::move(*data);
}

std::string running_executable() {
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

}  // namespace

BundleSources system_bundle_sources() {
    return {.package = "kavro-desktop", .executable = running_executable(), .read_file = read_small_file};
}

Json bundle_type(const BundleSources& sources) {
    if (sources.executable.empty()) return nullptr;
    auto listed = sources.read_file("/var/lib/dpkg/info/" + sources.package + ".list");
    if (!listed) return nullptr;
    // One installed path per line.
    std::string_view rest = *listed;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (rest.substr(0, end) == sources.executable) return "deb";
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return nullptr;
}

Result<> AppService::init(bridge::ServiceHost& host) {
    platform_ = &host.platform();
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
    auto channel = bridge::args::channel(call, "handler", *platform_);
    if (!channel) return call.answer.reject(channel.error());
    call.answer.reject("unknown app event `" + std::get<0>(*read) + "`: " + std::string(kNoAppEvents));
}

// Nothing is registered, so nothing is left to remove: null, as for a
// listener removed twice.
void AppService::remove_listener(bridge::Call& call) {
    auto read = bridge::args::read(call, bridge::args::Text{"event"}, bridge::args::U32{"channelId"});
    if (!read) return call.answer.reject(read.error());
    call.answer.resolve(nullptr);
}

}  // namespace kavro::services
