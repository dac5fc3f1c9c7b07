#pragma once

// The sign-in configuration file (and the world-entry configuration, which has the same
// form): where the login server is and which two root certificates to pin.
//
//   {"server": "login.example.org:4433", "server_name": "login.example.org",
//    "active_root": "roots/active.pem", "backup_root": "roots/backup.pem", "world": null}
//
// or the same values as an array of four or five elements in that order. Relative root
// paths are taken from the configuration file's folder.

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "qm_client/program/error.hpp"
#include "qm_net/client_config.hpp"

namespace qm::config {

inline constexpr std::string_view kReadFailed = "read sign-in configuration";
// Every parse failure gives only this text; the parser's own words are never shown.
inline constexpr std::string_view kInvalid = "invalid sign-in configuration";

// The record read from the file at `path`, or "read sign-in configuration" with the system
// error as its cause, or "invalid sign-in configuration".
std::expected<net::ClientConfig, desktop::Error> read_client_config(
    const std::filesystem::path& path);

// The record from the file's bytes, its root paths still as written.
std::optional<net::ClientConfig> parse_client_config(std::string_view bytes);

}  // namespace qm::config

namespace qm::desktop {

// The packs folder: the given one, else "packs" in the user folder; none without either.
std::optional<std::filesystem::path> packs_folder(
    const std::optional<std::filesystem::path>& given);

}  // namespace qm::desktop
