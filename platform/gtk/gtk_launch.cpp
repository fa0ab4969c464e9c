#include "platform/gtk/gtk_launch.h"

#include <glib.h>

#include "platform/gtk/gobject_ptr.h"

namespace kavro::platform::gtk {

Result<> start_detached_program(const std::vector<std::string>& argv) {
    if (argv.empty()) return fail("no program to start");
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        if (arg.find('\0') != std::string::npos) return fail("an argument holds a NUL byte");
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the program through an
    // intermediate child that it reaps at once, so the program is adopted by
    // the system and never becomes a zombie of ours. No shell reads the
    // arguments; the shell's other descriptors are closed in the program.
    GErrorPtr error;
    if (!g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, error.out()))
        return fail(error->message);
    return {};
}

}  // namespace kavro::platform::gtk
