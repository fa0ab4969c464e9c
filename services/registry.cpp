/*
 * Builds new service objects on each call and hands the caller sole ownership; the order of the
 * pushes is the registration order, so moving one changes which service comes first.
 */
#include "services/registry.h"

#include "services/dialog/dialog_service.h"
#include "services/fs/fs_service.h"
#include "services/shell_open/shell_open_service.h"
#include "services/window_state/window_state_service.h"

namespace kavro::services {

std::vector<std::unique_ptr<bridge::Service>> application_services() {
    std::vector<std::unique_ptr<bridge::Service>> list;
    list.push_back(std::make_unique<ShellOpenService>());
    list.push_back(std::make_unique<DialogService>());
    list.push_back(std::make_unique<FsService>());
    list.push_back(std::make_unique<WindowStateService>());
    return list;
}

}  // namespace kavro::services
