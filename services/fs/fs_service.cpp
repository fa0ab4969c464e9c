#include "services/fs/fs_service.h"

#include <string>

#include "bridge/command_table.h"
#include "bridge/service_host.h"
#include "services/fs/access.h"
#include "services/fs/commands.h"

namespace kavro::services {

struct FsService::State {
    platform::Platform* platform = nullptr;
    const fs::Access* access = nullptr;  // the host's, which outlives every call
};

FsService::FsService() : state_(std::make_shared<State>()) {}
FsService::~FsService() = default;

Result<> FsService::init(bridge::ServiceHost& host) {
    state_->platform = &host.platform();
    state_->access = &host.shared<fs::SharedAccess>().get();
    return {};
}

bool FsService::handle(bridge::Call& call) {
    using bridge::RunsOn;
    // Every command touches the disk, so each runs on a worker; nothing
    // thrown there (a file too large for memory ends in bad_alloc) leaves
    // it: the page gets the text.
    static constexpr bridge::FunctionCommand<const fs::Access> kCommands[] = {
        // What the application's capability grants.
        {"exists", RunsOn::worker, fs::exists},
        {"mkdir", RunsOn::worker, fs::mkdir},
        {"read_file", RunsOn::worker, fs::read_file},
        {"read_text_file", RunsOn::worker, fs::read_file},
        {"write_text_file", RunsOn::worker, fs::write_body_to_file},
        // What a deployment's capability file may grant besides.
        {"stat", RunsOn::worker, fs::metadata},
        {"lstat", RunsOn::worker, fs::link_metadata},
        {"size", RunsOn::worker, fs::size},
        {"read_dir", RunsOn::worker, fs::read_dir},
        {"remove", RunsOn::worker, fs::remove},
        {"truncate", RunsOn::worker, fs::truncate},
        {"rename", RunsOn::worker, fs::rename},
        {"copy_file", RunsOn::worker, fs::copy_file},
        {"write_file", RunsOn::worker, fs::write_body_to_file},
    };
    // The tasks in flight keep the whole state, the access among it.
    return bridge::dispatch_command(*state_->platform, kCommands,
                                    std::shared_ptr<const fs::Access>(state_, state_->access), call);
}

}  // namespace kavro::services
