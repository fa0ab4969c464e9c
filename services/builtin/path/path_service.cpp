/*
 * Turns a page's path commands into calls of the string functions in path_rules.h. A call goes
 * from handle through the command table to one method, which reads typed arguments, rejects with
 * the reader's error if one is bad, and otherwise resolves with the result. Two commands need more
 * than their arguments: resolve_directory looks its number up in the shared base directories, and
 * resolve starts from the process's working directory. init has to run first, since it sets the
 * pointers these paths use.
 */
#include "services/builtin/path/path_service.h"

#include <unistd.h>

#include <climits>

#include "bridge/args.h"
#include "bridge/command_table.h"
#include "bridge/service_host.h"
#include "services/builtin/path/path_rules.h"
#include "services/fs/arguments.h"

namespace kavro::services {
namespace {

// A list of paths: an array of strings.
struct Paths {
    using Value = std::vector<std::string>;
    std::string key = "paths";
    Result<Value> read(const bridge::Call& call) const {
        auto value = bridge::args::value(call, key);
        if (!value) return fail(std::move(value.error()));
        if (!value->is_array())
            return fail(bridge::args::invalid_args(key, call.command, bridge::args::type_mismatch(*value, "a sequence")));
        Value paths;
        paths.reserve(value->size());
        // One part that is not a string fails the whole call, so no command works on a partial
        // list. An empty array passes: join then answers "." and resolve the working directory.
        for (const Json& part : *value) {
            if (!part.is_string())
                return fail(bridge::args::invalid_args(key, call.command, bridge::args::type_mismatch(part, "a string")));
            paths.push_back(part.get<std::string>());
        }
        return paths;
    }
};

struct BaseDirectory {
    using Value = int;
    std::string key = "directory";
    Result<Value> read(const bridge::Call& call) const {
        auto value = bridge::args::value(call, key);
        if (!value) return fail(std::move(value.error()));
        auto number = fs::decode_base_dir(*value);
        // The decoder's error says only what is wrong with the number; the key and the command are
        // added here.
        if (!number) return fail(bridge::args::invalid_args(key, call.command, number.error()));
        return *number;
    }
};

// Asked anew at each call, so a change of the process's directory shows in the next answer. "/"
// stands in when getcwd fails, which keeps the base that path::resolve starts from absolute.
std::string working_directory() {
    std::string buffer(PATH_MAX, '\0');
    if (!::getcwd(buffer.data(), buffer.size())) return "/";
    // The buffer is still PATH_MAX long and padded with NULs; cut at the first one, "/home"
    // becomes a string of 5 characters.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

// Reads the one `path` argument and answers what `operation` makes of it.
template <class Operation>
void answer_path(bridge::Call& call, Operation operation) {
    auto read = bridge::args::read(call, bridge::args::Text{"path"});
    if (!read) return call.answer.reject(read.error());
    call.answer.resolve(operation(std::get<0>(*read)));
}

}  // namespace

Result<> PathService::init(bridge::ServiceHost& host) {
    platform_ = &host.platform();
    access_ = &host.shared<fs::SharedAccess>().get();
    return {};
}

bool PathService::handle(bridge::Call& call) {
    using bridge::RunsOn;
    static constexpr bridge::Command<PathService> kCommands[] = {
        {"resolve_directory", RunsOn::event_loop, &PathService::resolve_directory},
        {"resolve", RunsOn::event_loop, &PathService::resolve},
        {"join", RunsOn::event_loop, &PathService::join},
        {"normalize", RunsOn::event_loop, &PathService::normalize},
        {"dirname", RunsOn::event_loop, &PathService::dirname},
        {"extname", RunsOn::event_loop, &PathService::extname},
        {"basename", RunsOn::event_loop, &PathService::basename},
        {"is_absolute", RunsOn::event_loop, &PathService::is_absolute},
    };
    return bridge::dispatch_command(*platform_, kCommands, *this, call);
}

void PathService::resolve_directory(bridge::Call& call) {
    auto read = bridge::args::read(call, BaseDirectory{}, bridge::args::OptionalText{"path"});
    if (!read) return call.answer.reject(read.error());
    // The binding `path` does not hide the namespace: a name before "::" is looked up among
    // namespaces and types only. The qualifier is needed, as a bare `join` would find the member
    // function.
    const auto& [number, path] = *read;
    auto directory = access_->directories.resolve(number);
    if (!directory) return call.answer.reject(directory.error());
    // join does not restart at an absolute part: "/home/u" with "/x" gives "/home/u/x". Without
    // `path` the directory is answered as it was resolved, not normalized again.
    call.answer.resolve(path ? path::join({*directory, *path}) : *directory);
}

void PathService::resolve(bridge::Call& call) {
    auto read = bridge::args::read(call, Paths{});
    if (!read) return call.answer.reject(read.error());
    call.answer.resolve(path::resolve(std::get<0>(*read), working_directory()));
}

void PathService::join(bridge::Call& call) {
    auto read = bridge::args::read(call, Paths{});
    if (!read) return call.answer.reject(read.error());
    call.answer.resolve(path::join(std::get<0>(*read)));
}

void PathService::normalize(bridge::Call& call) { answer_path(call, [](const std::string& p) { return path::normalize(p); }); }
void PathService::dirname(bridge::Call& call) { answer_path(call, [](const std::string& p) { return path::dirname(p); }); }
void PathService::extname(bridge::Call& call) { answer_path(call, [](const std::string& p) { return path::extname(p); }); }
void PathService::is_absolute(bridge::Call& call) {
    answer_path(call, [](const std::string& p) { return path::is_absolute(p); });
}

void PathService::basename(bridge::Call& call) {
    auto read = bridge::args::read(call, bridge::args::Text{"path"}, bridge::args::OptionalText{"ext"});
    if (!read) return call.answer.reject(read.error());
    const auto& [path, ext] = *read;
    call.answer.resolve(path::basename(path, ext));
}

}  // namespace kavro::services
