#pragma once

// Where the user's own files live: "Quillmoor" under $LOCALAPPDATA when it is set, else
// under $XDG_DATA_HOME, else under ~/.local/share. Every path of the user's data is built
// from this folder. What the program can make again (the driver's pipeline cache) lives apart
// in the cache folder.

#include <filesystem>
#include <optional>

namespace qm::user_paths {

// None when no variable names a usable base folder. Empty variables count as unset, and so
// do relative ones, which would depend on the working folder.
std::optional<std::filesystem::path> user_folder();

// "Quillmoor" under $XDG_CACHE_HOME, else under ~/.cache; none, by the same rule, when
// neither names a usable base folder.
std::optional<std::filesystem::path> cache_folder();

}  // namespace qm::user_paths
