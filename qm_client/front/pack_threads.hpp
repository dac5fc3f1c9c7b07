#pragma once

// The two pack threads that the front starts and polls each frame: the local pack reader
// (the local tile behind the local scene) and the entry pack check (the packs and the world
// ticket before a world is entered). The front starts them through `PackThreads`, so that a
// test can hold their channels.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "qm_client/entry/entry.hpp"
#include "qm_client/local_packs/local_packs.hpp"
#include "qm_core/channel.hpp"
#include "qm_net/client_config.hpp"

namespace qm::front {

// Where the local tile is read from (the desktop options or the resource defaults).
struct LocalTileSource {
    std::filesystem::path tile;
    // Already read into `sha256` by the shell; the front never reads it.
    std::optional<std::filesystem::path> hash_file;
    std::optional<std::array<std::uint8_t, 32>> sha256;  // what the tile must hash to
};

using LoadingProgress = local_packs::LoadingProgress;
using EntryProgress = entry::EntryProgress;

// What the entry pack check is started with.
struct EntryStart {
    net::ClientConfig config;          // the sign-in configuration
    std::optional<std::string> world;  // the world configuration's world
    std::string session_token;
    std::filesystem::path packs_folder;
    std::uint8_t packs_flag = 0;  // 1: the packs folder was named on the command line
};

struct PackThreads {
    std::function<channel::Receiver<LoadingProgress>(LocalTileSource)> local_pack_reader;
    std::function<channel::Receiver<EntryProgress>(EntryStart)> entry_check;
};

// The program's: `local_packs::start` and `entry::start`, each a detached thread.
PackThreads system_pack_threads();

}  // namespace qm::front
