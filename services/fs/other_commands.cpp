// The commands a deployment's capability file may grant besides the five of
// the application: metadata, listing, removing, renaming, copying,
// truncating and writing raw bytes, each path through the same gate.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "services/fs/arguments.h"
#include "services/fs/commands.h"
#include "support/atomic_file.h"
#include "support/file_reading.h"

namespace kavro::services::fs {

using bridge::Call;

namespace {

namespace stdfs = std::filesystem;

int64_t milliseconds(const struct timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

Json file_info(const struct stat& info) {
    return Json{
        {"isFile", bool(S_ISREG(info.st_mode))},
        {"isDirectory", bool(S_ISDIR(info.st_mode))},
        {"isSymlink", bool(S_ISLNK(info.st_mode))},
        {"size", static_cast<uint64_t>(info.st_size)},
        {"mtime", milliseconds(info.st_mtim)},
        {"atime", milliseconds(info.st_atim)},
        {"birthtime", nullptr},
        {"readonly", (info.st_mode & 0222) == 0},
        {"fileAttributes", nullptr},
        {"dev", static_cast<uint64_t>(info.st_dev)},
        {"ino", static_cast<uint64_t>(info.st_ino)},
        {"mode", static_cast<uint32_t>(info.st_mode)},
        {"nlink", static_cast<uint64_t>(info.st_nlink)},
        {"uid", static_cast<uint32_t>(info.st_uid)},
        {"gid", static_cast<uint32_t>(info.st_gid)},
        {"rdev", static_cast<uint64_t>(info.st_rdev)},
        {"blksize", static_cast<uint64_t>(info.st_blksize)},
        {"blocks", static_cast<uint64_t>(info.st_blocks)},
    };
}

int follow_links(const char* path, struct stat* info) { return ::stat(path, info); }
int stop_at_links(const char* path, struct stat* info) { return ::lstat(path, info); }

template <int (*Stat)(const char*, struct stat*)>
void stat_with(const Access& access, Call& call) {
    auto target = path_and_options<BaseOptions>(access, call, read_base_options);
    if (!target) return call.answer.reject(target.error());
    struct stat info {};
    if (Stat(target->first.c_str(), &info) != 0) return call.answer.reject(failed("get metadata", target->first, errno));
    call.answer.resolve(file_info(info));
}

// The entries below a folder as the scope sees them: each one's path is
// the folder's real path joined with the entry's path relative to it. The
// entry's own name is not followed when it is a link: listing, sizing,
// removing and renaming act on the link, not on what it points to.
class FolderEntries {
public:
    static Result<FolderEntries> of(const Access& access, const Call& call, const std::string& folder) {
        auto scope = CallScope::of(access, call);
        if (!scope) return fail(scope.error());
        auto real = resolve_real_path(folder);
        if (!real) return fail("forbidden path: " + folder);
        return FolderEntries(std::move(*scope), *real == "/" ? "" : std::move(*real));
    }

    // Whether the entry at `relative` below the folder lies inside the
    // scope: hidden names do not, nor denied paths.
    bool inside(const stdfs::path& relative) const { return scope_.passes(real_folder_ + "/" + relative.string()); }

private:
    FolderEntries(CallScope scope, std::string real_folder)
        : scope_(std::move(scope)), real_folder_(std::move(real_folder)) {}

    CallScope scope_;
    std::string real_folder_;
};

// The first entry below the folder `moved` (links not followed) that lies
// outside the scope where it is or, when `to` is given, where it would be
// after a rename, as "forbidden path: " + that entry's path. A recursive
// remove or a rename acts on every entry, so each has to be reachable.
Result<> every_entry_inside(const Access& access, const Call& call, const std::string& moved,
                            const std::optional<std::string>& to, std::string_view failed_what) {
    struct stat info {};
    if (::lstat(moved.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
    auto from = FolderEntries::of(access, call, moved);
    if (!from) return fail(from.error());
    std::optional<FolderEntries> onto;
    if (to) {
        auto entries = FolderEntries::of(access, call, *to);
        if (!entries) return fail(entries.error());
        onto = std::move(*entries);
    }
    std::error_code error;
    for (stdfs::recursive_directory_iterator it(moved, error), end; !error && it != end; it.increment(error)) {
        const stdfs::path relative = it->path().lexically_relative(moved);
        if (!from->inside(relative)) return fail("forbidden path: " + (stdfs::path(moved) / relative).string());
        if (onto && !onto->inside(relative)) return fail("forbidden path: " + (stdfs::path(*to) / relative).string());
    }
    if (error) return fail(failed(failed_what, moved, error.value()));
    return {};
}

}  // namespace

void metadata(const Access& access, Call& call) { stat_with<follow_links>(access, call); }
void link_metadata(const Access& access, Call& call) { stat_with<stop_at_links>(access, call); }

// A file's size, or the sum of the files below a directory that lie inside
// the scope (links not followed; hidden folders not entered).
void size(const Access& access, Call& call) {
    auto target = path_and_options<BaseOptions>(access, call, read_base_options);
    if (!target) return call.answer.reject(target.error());
    const std::string& path = target->first;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return call.answer.reject(failed("get size", path, errno));
    uint64_t total = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
    std::error_code error;
    if (S_ISDIR(info.st_mode)) {
        auto entries = FolderEntries::of(access, call, path);
        if (!entries) return call.answer.reject(entries.error());
        for (stdfs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
            if (!entries->inside(it->path().lexically_relative(path))) {
                it.disable_recursion_pending();
                continue;
            }
            struct stat entry {};
            if (::lstat(it->path().c_str(), &entry) == 0 && S_ISREG(entry.st_mode))
                total += static_cast<uint64_t>(entry.st_size);
        }
    }
    if (error) return call.answer.reject(failed("get size", path, error.value()));
    call.answer.resolve(total);
}

// The folder's entries that lie inside the scope (hidden names do not).
void read_dir(const Access& access, Call& call) {
    auto target = path_and_options<BaseOptions>(access, call, read_base_options);
    if (!target) return call.answer.reject(target.error());
    const std::string& path = target->first;
    auto inside = FolderEntries::of(access, call, path);
    if (!inside) return call.answer.reject(inside.error());
    std::error_code error;
    Json entries = Json::array();
    std::vector<stdfs::directory_entry> listed;
    for (stdfs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        if (inside->inside(it->path().filename())) listed.push_back(*it);
    if (error) return call.answer.reject(failed("read directory", path, error.value()));
    std::sort(listed.begin(), listed.end());
    for (const auto& entry : listed) {
        std::error_code ignored;
        entries.push_back(Json{{"name", entry.path().filename().string()},
                               {"isDirectory", entry.is_directory(ignored)},
                               {"isFile", entry.is_regular_file(ignored)},
                               {"isSymlink", entry.is_symlink(ignored)}});
    }
    call.answer.resolve(entries);
}

// A recursive remove refuses a folder holding entries outside the scope.
void remove(const Access& access, Call& call) {
    auto target = path_and_options<DirectoryOptions>(access, call, read_directory_options);
    if (!target) return call.answer.reject(target.error());
    const auto& [path, options] = *target;
    std::error_code error;
    if (options.recursive) {
        if (auto inside = every_entry_inside(access, call, path, std::nullopt, "remove"); !inside)
            return call.answer.reject(inside.error());
        stdfs::remove_all(path, error);  // removes links, never what they point to
    } else if (::remove(path.c_str()) != 0) {
        error = std::error_code(errno, std::generic_category());
    }
    if (error) return call.answer.reject(failed("remove", path, error.value()));
    call.answer.resolve(nullptr);
}

void truncate(const Access& access, Call& call) {
    auto target = path_and_options<BaseOptions>(access, call, read_base_options);
    if (!target) return call.answer.reject(target.error());
    // Any length the file offset type holds.
    auto length = bridge::args::optional_whole_number(call, "len", std::numeric_limits<off_t>::max());
    if (!length) return call.answer.reject(length.error());
    if (::truncate(target->first.c_str(), static_cast<off_t>(length->value_or(0))) != 0)
        return call.answer.reject(failed("truncate file", target->first, errno));
    call.answer.resolve(nullptr);
}

namespace {

// Both paths of a two-path command, each with its own base directory key.
Result<std::pair<std::string, std::string>> two_paths(const Access& access, const Call& call, const std::string& first,
                                                      const std::string& second) {
    auto raw_options = bridge::args::optional_value(call, "options");
    if (!raw_options) return fail(raw_options.error());
    const Json options = raw_options->value_or(Json());
    std::array<std::string, 2> checked;
    for (size_t i = 0; i < 2; ++i) {
        const std::string& key = i == 0 ? first : second;
        auto path = bridge::args::text(call, key);
        if (!path) return fail(path.error());
        auto base_dir = read_base_dir(options, key + "BaseDir");
        if (!base_dir) return fail(bridge::args::invalid_args("options", call.command, base_dir.error()));
        auto allowed = checked_path(access, call, *path, *base_dir);
        if (!allowed) return fail(allowed.error());
        checked[i] = std::move(*allowed);
    }
    return std::pair{checked[0], checked[1]};
}

}  // namespace

// Renaming a folder moves every entry below it: each has to lie inside the
// scope where it is and where it goes.
void rename(const Access& access, Call& call) {
    auto paths = two_paths(access, call, "oldPath", "newPath");
    if (!paths) return call.answer.reject(paths.error());
    if (auto inside = every_entry_inside(access, call, paths->first, paths->second, "rename file"); !inside)
        return call.answer.reject(inside.error());
    if (::rename(paths->first.c_str(), paths->second.c_str()) != 0)
        return call.answer.reject(failed("rename file", paths->first, errno));
    call.answer.resolve(nullptr);
}

// The copy replaces the target whole (written beside it, then renamed; a
// link at the target, checked with its links resolved, gets the copy in the
// file it names). Only a regular file is copied: a FIFO would hold the
// worker until a writer came, and a device may never end.
void copy_file(const Access& access, Call& call) {
    auto paths = two_paths(access, call, "fromPath", "toPath");
    if (!paths) return call.answer.reject(paths.error());
    const auto& [from, to] = *paths;
    auto opened = file_reading::open_to_read(from);
    if (!opened) return call.answer.reject(failed("open file", from, opened.error()));
    const struct stat& info = opened->info;
    if (S_ISDIR(info.st_mode)) return call.answer.reject(failed("copy file", from, EISDIR));
    if (!S_ISREG(info.st_mode)) return call.answer.reject(not_a_regular_file(from));
    const int source = opened->file.get();
    auto copied = atomic_file::replace_with(
        to,
        [&](int target) -> Result<> {
            std::array<char, 65536> chunk;
            for (;;) {
                const ssize_t n = ::read(source, chunk.data(), chunk.size());
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return fail(atomic_file::system_error_text(errno));
                if (n == 0) return {};
                if (auto written = atomic_file::write_all(target, {chunk.data(), static_cast<size_t>(n)}); !written)
                    return written;
            }
        },
        atomic_file::LinkAtPath::follow, info.st_mode & 0777);
    if (!copied) return call.answer.reject("failed to copy file at path: " + from + " with error: " + copied.error());
    call.answer.resolve(nullptr);
}

}  // namespace kavro::services::fs
