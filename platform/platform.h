// The one seam between the shell's core and the desktop.
//
// The core (config, bridge, services, commands, src/lib's assembly) talks to
// the desktop only through `Platform`, which is all of the roles below; code
// that needs one role may take just that role. The GTK back end
// (platform/gtk) is the real implementation; tests/fakes holds an in-memory
// one that records what the core asked of it. Nothing in these headers may
// name GTK, GLib or WebKit.
//
// Threads: each role's header says where its members run; the core's side,
// `PlatformHost`, is called on the event-loop thread.
#pragma once

#include "platform/dialogs.h"
#include "platform/host.h"
#include "platform/host_callbacks.h"
#include "platform/menus.h"
#include "platform/trays.h"
#include "platform/webviews.h"
#include "platform/windows.h"

namespace kavro::platform {

// The roles are virtual bases, so that an implementation may be put
// together from one class per role (as the fake platform is).
class Platform : public virtual Host,
                 public virtual Windows,
                 public virtual Webviews,
                 public virtual Dialogs,
                 public virtual Menus,
                 public virtual Trays {
public:
    ~Platform() override = default;
};

}  // namespace kavro::platform
