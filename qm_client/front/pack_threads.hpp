#pragma once

// The two pack threads that the front starts and polls each frame: the local pack reader
// (the local tile behind the local scene) and the entry pack check (the packs and the world
// ticket before a world is entered).
//
// Hand-over point: their modules are not in the program yet. Until they are, the messages
// below are the ones the front reads and the starts in `failing_pack_threads` fail at once.
// Wiring the modules in replaces these two message types by the modules' own and the two
// starts by `local_packs::start` and `entry::start`.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qm_core/channel.hpp"
#include "qm_core/content_stamp.hpp"
#include "qm_core/tiles.hpp"
#include "qm_net/client_config.hpp"
#include "qm_proto/login/login_records.hpp"

namespace qm::front {

// Where the local tile is read from (the desktop options or the resource defaults).
struct LocalTileSource {
    std::filesystem::path tile;
    std::optional<std::filesystem::path> hash_file;
    std::optional<std::array<std::uint8_t, 32>> sha256;  // what the tile must hash to
};

// The local tile's vertices, as the reader delivers them.
using LocalMesh = std::vector<std::uint8_t>;

struct LoadingProgress {
    struct Progress {
        std::string_view phase;  // a strings-table key
        float fraction = 0;
    };
    struct Done {
        LocalMesh mesh;
        TileKey tile;
    };
    struct Failed {
        std::string text;  // why; the front shows "loading_failed" whatever it says
    };
    std::variant<Progress, Done, Failed> value;
};

// What the entry pack check is started with.
struct EntryStart {
    net::ClientConfig config;          // the sign-in configuration
    std::optional<std::string> world;  // the world configuration's world
    std::string session_token;
    std::filesystem::path packs_folder;
};

struct EntryProgress {
    struct Progress {
        std::string_view key;
        float fraction = 0;
    };
    // The entry's ready record, handed unchanged to the world start.
    struct Ready {
        sign_in_value::SignedWorldTicket ticket;
        std::optional<sign_in_value::WorldAddress> world;
        ContentStamp stamp;
        std::chrono::steady_clock::time_point ready_at;
    };
    // The session is no longer accepted.
    struct SignInAgain {};
    struct Failed {
        std::string_view key;  // a strings-table key
    };
    std::variant<Progress, Ready, SignInAgain, Failed> value;
};

struct PackThreads {
    std::function<channel::Receiver<LoadingProgress>(LocalTileSource)> local_pack_reader;
    std::function<channel::Receiver<EntryProgress>(EntryStart)> entry_check;
};

inline constexpr std::string_view kNoLocalPackReader = "the local pack reader is not in this build";

// The starts of a program without the two modules: each channel holds one `Failed` and is
// closed ("loading_failed" for the entry check).
PackThreads failing_pack_threads();

}  // namespace qm::front
