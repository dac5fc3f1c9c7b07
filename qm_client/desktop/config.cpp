/*
 * Turns the bytes of a configuration file into the client's connection settings. The JSON reader
 * fills a private text record through the field table, parse_client_config moves its strings into
 * a net::ClientConfig, and read_client_config adds the file access, the two fixed error texts and
 * the resolving of relative roots. The choice of the packs folder stands apart and shares no state
 * with them.
 */
#include "qm_client/desktop/config.hpp"

#include <string>

#include "qm_core/files.hpp"
#include "qm_core/user_paths.hpp"
#include "qm_proto/json/record.hpp"

namespace qm::config {

namespace {

// The file as written, before the root paths are resolved.
struct ConfigText {
    std::string server;
    std::string server_name;
    std::string active_root;
    std::string backup_root;
    std::optional<std::string> world;
};

}  // namespace

}  // namespace qm::config

namespace qm::json {

template <>
struct Record<config::ConfigText> {
    static constexpr std::string_view name = "ClientConfig";
    // A misspelt key such as "wrold" fails the whole read; without this it could pass for a
    // missing world.
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // The array form takes its elements in this order, so moving a field changes what existing
    // array files mean.
    static constexpr auto fields = std::tuple{
        field("server", &config::ConfigText::server),
        field("server_name", &config::ConfigText::server_name),
        field("active_root", &config::ConfigText::active_root),
        field("backup_root", &config::ConfigText::backup_root),
        // Default, so that the four-element array form reads too.
        field("world", &config::ConfigText::world, kDefault),
    };
};

}  // namespace qm::json

namespace qm::config {

std::optional<net::ClientConfig> parse_client_config(std::string_view bytes) {
    auto text = json::read<ConfigText>(bytes);
    if (!text) return std::nullopt;
    return net::ClientConfig{
        .server = std::move(text->server),
        .server_name = std::move(text->server_name),
        .active_root = std::filesystem::path(text->active_root),
        .backup_root = std::filesystem::path(text->backup_root),
        .world = std::move(text->world),
    };
}

std::expected<net::ClientConfig, desktop::Error> read_client_config(
    const std::filesystem::path& path) {
    auto bytes = files::read_whole(path);
    if (!bytes) {
        return std::unexpected(desktop::Error{std::string(kReadFailed), {bytes.error().message()}});
    }
    auto config = parse_client_config(*bytes);
    if (!config) return std::unexpected(desktop::Error{std::string(kInvalid), {}});
    std::filesystem::path base = path.parent_path();
    // A bare name such as "signin.json" has an empty parent; with "." the root "a.pem" becomes
    // "./a.pem".
    if (base.empty()) base = ".";
    for (std::filesystem::path* root : {&config->active_root, &config->backup_root}) {
        if (!root->is_absolute()) *root = base / *root;
    }
    return *config;
}

}  // namespace qm::config

namespace qm::desktop {

std::optional<std::filesystem::path> packs_folder(
    const std::optional<std::filesystem::path>& given) {
    // Returned before the lookup, so a given folder works without a user folder.
    if (given) return *given;
    if (auto folder = user_paths::user_folder()) return *folder / "packs";
    return std::nullopt;
}

}  // namespace qm::desktop
