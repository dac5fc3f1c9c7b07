/*
 * Picks a base folder from environment variables, tried in a fixed order, and appends the
 * program's own subfolder to the first usable one.
 */
#include "qm_core/user_paths.hpp"

#include <cstdlib>

namespace qm::user_paths {

namespace {

std::optional<std::filesystem::path> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    // A relative value counts as none, so the caller moves on: with only XDG_DATA_HOME=data and
    // HOME=/home/u set, user_folder gives /home/u/.local/share/Quillmoor.
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

std::optional<std::filesystem::path> user_folder() {
    if (auto base = absolute_variable("LOCALAPPDATA")) return *base / "Quillmoor";
    if (auto base = absolute_variable("XDG_DATA_HOME")) return *base / "Quillmoor";
    if (auto home = absolute_variable("HOME")) return *home / ".local" / "share" / "Quillmoor";
    return std::nullopt;
}

std::optional<std::filesystem::path> cache_folder() {
    if (auto base = absolute_variable("XDG_CACHE_HOME")) return *base / "Quillmoor";
    if (auto home = absolute_variable("HOME")) return *home / ".cache" / "Quillmoor";
    return std::nullopt;
}

}  // namespace qm::user_paths
