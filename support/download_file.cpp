#include "support/download_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/atomic_file.h"
#include "support/utf8.h"

namespace kavro::download_file {
namespace {

constexpr std::string_view kPartialSuffix = ".part";
// An extension longer than this is part of the name, not a type.
constexpr size_t kLongestExtension = 16;

// Characters that must not reach a file name: C0 and C1 controls, and the
// marks that reorder text.
bool is_refused(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || utf8::is_reordering_mark(cp); }

// Where the extension starts (at its dot), or npos: a dot at the start does
// not start one.
size_t extension_start(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

std::string join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// Renames without replacing; the kernel does it in one step where the file
// system supports it, else a hard link (which fails on an existing name)
// and an unlink.
int rename_no_replace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (link(from.c_str(), to.c_str()) != 0) return -1;
    unlink(from.c_str());
    return 0;
}

}  // namespace

std::string safe_name(std::string_view suggested) {
    const size_t slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
    const std::string valid = utf8::lossy(std::string(suggested));

    std::string cleaned;
    cleaned.reserve(valid.size());
    for (size_t pos = 0; pos < valid.size();) {
        const size_t start = pos;
        if (is_refused(utf8::decode_at(valid, pos)))
            cleaned += '_';
        else
            cleaned.append(valid, start, pos - start);
    }

    // A leading dot hides the file; white space around a name is never meant.
    std::string_view name = utf8::trim(cleaned);
    while (!name.empty() && name.front() == '.') name = utf8::trim(name.substr(1));
    if (name.empty()) return std::string(kFallbackName);
    if (name.size() <= kLongestName) return std::string(name);

    std::string_view extension;
    if (const size_t dot = extension_start(name);
        dot != std::string_view::npos && name.size() - dot <= kLongestExtension)
        extension = name.substr(dot);
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    // The cut may fall after white space, which the name must not end in
    // (nor its stem before the extension); the start was trimmed above.
    std::string cut(utf8::trim(stem.substr(0, utf8::floor_char_boundary(stem, kLongestName - extension.size()))));
    cut += extension;
    return cut;
}

std::string numbered_name(std::string_view name, unsigned n) {
    if (n == 0) return std::string(name);
    const size_t dot = extension_start(name);
    const std::string_view stem = name.substr(0, dot == std::string_view::npos ? name.size() : dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
}

Result<PartialFile> create_partial(const std::string& folder, std::string_view name) {
    for (unsigned n = 0; n <= kMostNumbers; ++n) {
        const std::string final_path = join(folder, numbered_name(name, n));
        if (exists(final_path)) continue;
        const std::string partial_path = final_path + std::string(kPartialSuffix);
        const int fd = ::open(partial_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return PartialFile{partial_path, final_path, n};
        }
        if (errno != EEXIST)
            return fail("cannot create a file in " + folder + ": " + atomic_file::system_error_text(errno));
    }
    return fail("no free name for " + std::string(name) + " in " + folder);
}

Result<std::string> complete(const PartialFile& partial, const std::string& folder, std::string_view name) {
    for (unsigned n = partial.number; n <= kMostNumbers; ++n) {
        const std::string final_path = n == partial.number ? partial.final_path : join(folder, numbered_name(name, n));
        // A name whose partial file another download holds is that
        // download's to take.
        if (n != partial.number && exists(final_path + std::string(kPartialSuffix))) continue;
        if (rename_no_replace(partial.partial_path, final_path) == 0) return final_path;
        if (errno != EEXIST)
            return fail("cannot name the file " + final_path + ": " + atomic_file::system_error_text(errno));
    }
    return fail("no free name for " + std::string(name) + " in " + folder);
}

void discard(const PartialFile& partial) { ::unlink(partial.partial_path.c_str()); }

}  // namespace kavro::download_file
