#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qm::net {

// The sign-in configuration: where the login server is and which two roots to trust. Root
// paths are already joined to the configuration file's folder by whoever read the file.
struct ClientConfig {
    std::string server;       // host or literal address, a colon, the port
    std::string server_name;  // the name the server's certificate must carry
    std::filesystem::path active_root;
    std::filesystem::path backup_root;
    std::optional<std::string> world;  // a fixed world, when set
};

}  // namespace qm::net
