// The file-system commands. Each reads its arguments, passes its paths
// through the gate (access.h) and answers through the call's handle; the
// service runs them on worker threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/args.h"
#include "bridge/call.h"
#include "services/fs/access.h"

namespace kavro::services::fs {

// The commands, each run on a worker by the service's table
// (fs_service.cpp). The five the application's capability grants:
// "exists", "mkdir", "read_file" and "read_text_file" (the same bytes; the
// page decodes them), "write_text_file" (write_body_to_file, below).
void exists(const Access& access, bridge::Call& call);
void mkdir(const Access& access, bridge::Call& call);
void read_file(const Access& access, bridge::Call& call);

// The commands a deployment's capability file may grant besides: the same
// path rules and scope checks. Commands on open files are not among them.
void metadata(const Access& access, bridge::Call& call);       // "stat": links followed
void link_metadata(const Access& access, bridge::Call& call);  // "lstat": a link itself
void size(const Access& access, bridge::Call& call);
void read_dir(const Access& access, bridge::Call& call);
void remove(const Access& access, bridge::Call& call);
void truncate(const Access& access, bridge::Call& call);
void rename(const Access& access, bridge::Call& call);
void copy_file(const Access& access, bridge::Call& call);

// "failed to <what> at path: <path> with error: <the system's text>"
std::string failed(std::string_view what, const std::string& path, int error_number);

// "not a regular file: <path>": what reading a FIFO, a device or a socket
// answers.
std::string not_a_regular_file(const std::string& path);

// Writes the raw body to the path of the `path` header, with the options of
// the `options` header ("write_text_file" and "write_file").
void write_body_to_file(const Access& access, bridge::Call& call);

// The path argument `key` and the options argument `options` (read by
// `read_options`), the path checked against the scope with the options'
// base directory.
template <class Options, class ReadOptions>
Result<std::pair<std::string, Options>> path_and_options(const Access& access, const bridge::Call& call,
                                                         ReadOptions read_options, const std::string& key = "path") {
    auto read = bridge::args::read(call, bridge::args::Text{key}, bridge::args::OptionalAny{"options"});
    if (!read) return fail(read.error());
    const auto& [path, raw_options] = *read;
    auto options = read_options(raw_options.value_or(Json()));
    if (!options) return fail(bridge::args::invalid_args("options", call.command, options.error()));
    auto checked = checked_path(access, call, path, options->base_dir);
    if (!checked) return fail(checked.error());
    return std::pair{std::move(*checked), std::move(*options)};
}

}  // namespace kavro::services::fs
