// Where a download lands: a name made safe from what a page or a server
// suggests, a partial file beside the final one, and a final name that never
// replaces a file already there.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace kavro::download_file {

// The longest safe name, in bytes: room is left for " (9999)" and ".part"
// within the 255 bytes a file name may have.
inline constexpr size_t kLongestName = 200;

// The name used when nothing usable is left of a suggestion.
inline constexpr std::string_view kFallbackName = "download";

// `suggested` as a plain file name: its last path component (after "/" or
// "\"), invalid UTF-8 replaced, control and text-direction characters
// replaced by "_", surrounding white space and leading dots removed, cut to
// kLongestName bytes on a character boundary keeping a short extension;
// "download" when nothing is left.
std::string safe_name(std::string_view suggested);

// The `n`th choice for a safe name: the name itself for 0, else the number in
// brackets before the extension ("report (1).csv", "archive.tar (2).gz",
// "README (3)").
std::string numbered_name(std::string_view name, unsigned n);

// How many numbered names are tried before a download gives up.
inline constexpr unsigned kMostNumbers = 9999;

// A partial file created for a download, open for nobody (the engine writes
// it by path), and the final name it was made for.
struct PartialFile {
    std::string partial_path;  // "<folder>/<final name>.part"
    std::string final_path;    // where it goes when complete, if still free
    unsigned number = 0;       // of the final name
};

// Creates the partial file of the first numbered name of `name` whose final
// file does not exist and whose partial file could be created exclusively
// (O_EXCL, no link followed), mode 0600. The error names the folder and the
// system's reason.
Result<PartialFile> create_partial(const std::string& folder, std::string_view name);

// Gives the complete partial file its final name without replacing anything:
// the name it was made for, or the next numbered name free at that moment
// (another program may have taken it meanwhile). Returns the final path.
Result<std::string> complete(const PartialFile& partial, const std::string& folder, std::string_view name);

// Removes the partial file of a failed or cancelled download (already gone
// is fine).
void discard(const PartialFile& partial);

}  // namespace kavro::download_file
