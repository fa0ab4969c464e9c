// The one way a service runs its commands: a table of rows, each naming a
// command, the thread it runs on and its handler, and one dispatch that
// makes the thread hop and sees that every call gets exactly one answer.
//
//     static constexpr bridge::Command<MyService> kCommands[] = {
//         {"open", bridge::RunsOn::event_loop, &MyService::open},
//         {"read", bridge::RunsOn::worker, &MyService::read},
//     };
//     return bridge::dispatch_command(platform, kCommands, state, call);
#pragma once

#include <functional>
#include <memory>
#include <ranges>
#include <string_view>

#include "bridge/call.h"
#include "platform/platform.h"

namespace kavro::bridge {

enum class RunsOn {
    // At once, on the thread that dispatches (the event loop): what touches
    // windows, dialogs or menus, and what is answered without waiting.
    event_loop,
    // On a worker thread, with the call moved there: what reads or writes
    // files or may otherwise take a while.
    worker,
};

// One command: its name (without the service), where it runs, and what runs
// it. `Handler` is a member function of `S` (the default) or a function
// taking `S&` first; either gets the call to answer.
template <class S, class Handler = void (S::*)(Call&)>
struct Command {
    using State = S;
    std::string_view name;
    RunsOn runs_on;
    Handler run;
};

// Rows whose handlers are plain functions of the state.
template <class S>
using FunctionCommand = Command<S, void (*)(S&, Call&)>;

// Runs `run` as `runs_on` says, guarded by run_answering: an exception or a
// missing answer becomes the call's failure answer.
void run_command_row(platform::Platform& platform, RunsOn runs_on, Call& call, std::function<void(Call&)> run);

template <class Table>
using TableState = typename std::ranges::range_value_t<Table>::State;

// Runs the row of `table` that `call.command` names, with `state`, which each
// worker task keeps until it ends. False, leaving the call untouched, when no
// row names the command.
template <class Table>
bool dispatch_command(platform::Platform& platform, const Table& table, std::shared_ptr<TableState<Table>> state,
                      Call& call) {
    for (const auto& row : table) {
        if (row.name != call.command) continue;
        run_command_row(platform, row.runs_on, call,
                        [state = std::move(state), run = row.run](Call& moved) { std::invoke(run, *state, moved); });
        return true;
    }
    return false;
}

// The same with state that outlives every call it serves (a service's own
// members: the application keeps its services until the process ends).
template <class Table>
bool dispatch_command(platform::Platform& platform, const Table& table, TableState<Table>& state, Call& call) {
    // Shares no ownership: the pointer only carries `state` to the handler.
    return dispatch_command(platform, table, std::shared_ptr<TableState<Table>>(std::shared_ptr<void>(), &state),
                            call);
}

}  // namespace kavro::bridge
