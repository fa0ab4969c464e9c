// The path service ("plugin:path|…"): the base directories, the same ones
// the file-system service resolved at start-up (fs::SharedAccess), and
// string operations on paths by Linux's rules (path_rules.h). Nothing here
// touches the file system.
#pragma once

#include <string_view>

#include "bridge/service.h"
#include "services/fs/access.h"

namespace kavro::services {

class PathService : public bridge::Service {
public:
    std::string_view name() const override { return "path"; }
    Result<> init(bridge::ServiceHost& host) override;
    // On the event loop, each answering at once:
    //   "resolve_directory" { directory: 1 to 23, path? } → the directory,
    //       `path` joined onto it; "unknown path" when it has none here;
    //   "resolve" { paths }, "join" { paths } → a path;
    //   "normalize", "dirname", "extname", "is_absolute" { path };
    //   "basename" { path, ext? }.
    bool handle(bridge::Call& call) override;

private:
    void resolve_directory(bridge::Call& call);
    void resolve(bridge::Call& call);
    void join(bridge::Call& call);
    void normalize(bridge::Call& call);
    void dirname(bridge::Call& call);
    void extname(bridge::Call& call);
    void basename(bridge::Call& call);
    void is_absolute(bridge::Call& call);

    platform::Platform* platform_ = nullptr;
    const fs::Access* access_ = nullptr;
};

}  // namespace kavro::services
