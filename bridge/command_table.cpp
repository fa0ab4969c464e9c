/*
 * Runs a command handler at once on the calling thread, or on a worker that owns the moved call.
 */
#include "bridge/command_table.h"

namespace kavro::bridge {

void run_command_row(platform::Platform& platform, RunsOn runs_on, Call& call, std::function<void(Call&)> run) {
    if (runs_on == RunsOn::worker) return run_on_worker(platform, std::move(call), std::move(run));
    run_answering(call.answer, call.key, [&] { run(call); });
}

}  // namespace kavro::bridge
