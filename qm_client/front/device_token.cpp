#include "qm_client/front/device_token.hpp"

#include <system_error>

#include "qm_core/files.hpp"
#include "qm_core/user_paths.hpp"

namespace qm::device_token {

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
    if (!files::create_folders(file->parent_path(), /*private_folder=*/true)) return false;
    return files::write_file(*file, token, files::WriteOptions{.secret = true}).has_value();
}

void remove() {
    const auto file = path();
    if (!file) return;
    std::error_code ignored;
    std::filesystem::remove(*file, ignored);
}

}  // namespace qm::device_token
