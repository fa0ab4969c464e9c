#include "services/fs/fs_service.h"

#include <array>
#include <string>

#include "bridge/service_host.h"
#include "services/fs/access.h"
#include "services/fs/commands.h"

namespace kavro::services {

struct FsService::State {
    platform::Platform* platform = nullptr;
    fs::Access access;
};

FsService::FsService() : state_(std::make_shared<State>()) {}
FsService::~FsService() = default;

Result<> FsService::init(bridge::ServiceHost& host) {
    state_->platform = &host.platform();
    const std::string os = host.platform().os_name();
    // Read once: what pages may write while the shell runs cannot move them.
    fs::BaseDirectories directories(fs::system_sources(host.context().identifier, os));
    auto& runtime = host.shared<fs::RuntimeScope>();
    fs::protect_shell_files(runtime, directories);
    state_->access = {.acl = &host.context().acl,
                      .runtime = &runtime,
                      .directories = std::move(directories),
                      .letter_case = fs::path_letter_case(os)};
    return {};
}

bool FsService::handle(bridge::Call& call) {
    for (const auto& table : {fs::granted_commands(), fs::other_commands()}) {
        for (const fs::Command& command : table) {
            if (command.name != call.command) continue;
            // Nothing thrown leaves the worker (a file too large for memory
            // ends in bad_alloc); the page gets the text.
            bridge::run_on_worker(*state_->platform, std::move(call),
                                  [state = state_, run = command.run](bridge::Call& moved) { run(state->access, moved); });
            return true;
        }
    }
    return false;
}

}  // namespace kavro::services
