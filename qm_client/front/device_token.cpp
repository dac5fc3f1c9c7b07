/*
 * Keeps the sign-in token in one file of the user folder. Reading and writing share the same
 * strict format check, so neither returns nor stores anything else. Each operation asks for the
 * path afresh, so a missing user folder ends it without touching the disk.
 */
#include "qm_client/front/device_token.hpp"

#include <sys/stat.h>

#include <system_error>

#include "qm_core/files.hpp"
#include "qm_core/user_paths.hpp"

namespace qm::device_token {

namespace {

// The token's folder is the user's own: made owner-only, and narrowed to the owner when it
// is there already and wider.
bool private_folder(const std::filesystem::path& folder) {
    if (!files::create_folders(folder, /*private_folder=*/true)) return false;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return false;
    // The mask keeps the permission and special bits and drops the file type. A folder at 0755 has
    // group and other bits set and becomes 0700; one at 0700 is left alone.
    const mode_t mode = st.st_mode & 07777;
    if ((mode & 077) == 0) return true;
    return ::chmod(folder.c_str(), mode & 0700) == 0;
}

}  // namespace

bool is_token(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::optional<std::filesystem::path> path() {
    auto folder = user_paths::user_folder();
    if (!folder) return std::nullopt;
    return *folder / "device-token";
}

std::optional<std::string> read() {
    const auto file = path();
    if (!file) return std::nullopt;
    auto text = files::read_file(*file);
    if (!text || !is_token(*text)) return std::nullopt;
    return text;
}

bool write(std::string_view token) {
    if (!is_token(token)) return false;
    const auto file = path();
    if (!file) return false;
    if (!private_folder(file->parent_path())) return false;
    return files::write_file(*file, token, files::WriteOptions{.secret = true}).has_value();
}

void remove() {
    const auto file = path();
    if (!file) return;
    // The overload taking an error code reports failure through it instead of throwing.
    std::error_code ignored;
    std::filesystem::remove(*file, ignored);
}

}  // namespace qm::device_token
