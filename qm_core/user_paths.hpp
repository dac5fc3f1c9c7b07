#pragma once

// Where the user's own files live: "Quillmoor" under $LOCALAPPDATA when it is set, else
// under $XDG_DATA_HOME, else under ~/.local/share. Every path of the user's data is built
// from this folder.

#include <filesystem>
#include <optional>

namespace qm::user_paths {

// None when no variable names a usable base folder. Empty variables count as unset, and so
// do relative ones, which would depend on the working folder.
std::optional<std::filesystem::path> user_folder();

}  // namespace qm::user_paths
