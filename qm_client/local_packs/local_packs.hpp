#pragma once

// qm_client/local_packs holds the local pack reader: the front's local tile read, checked and made
// drawable.
//
// The local pack reader: a detached thread reads the front's local tile whole, checks its
// size and SHA-256, turns it into the drawable local mesh and reports to the front on a
// channel that the front drains once per frame. The last message is `Done` or `Failed`.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "qm_core/channel.hpp"
#include "qm_core/tiles.hpp"
#include "qm_formats/sha256.hpp"
#include "qm_render/character/exported_tile.hpp"

namespace qm::local_packs {

inline constexpr std::uint64_t kMaxTileSize = 268'435'456;
inline constexpr std::size_t kReadPiece = 65'536;

// Phase keys of the strings table, with the share of the whole load each stands for.
inline constexpr std::string_view kReadPhase = "loading_read";
inline constexpr std::string_view kVerifyPhase = "loading_verify";
inline constexpr std::string_view kDecodePhase = "loading_decode";
inline constexpr float kReadShare = 0.6f;
inline constexpr float kVerifyFraction = 0.7f;
inline constexpr float kDecodeFraction = 0.9f;

inline constexpr std::string_view kInvalidLength = "invalid local tile length";
inline constexpr std::string_view kChangedWhileReading = "local tile changed while reading";
inline constexpr std::string_view kShortTile = "short local tile";
inline constexpr std::string_view kHashMismatch = "local tile hash mismatch";

struct LoadingProgress {
    struct Progress {
        std::string_view phase;
        float fraction = 0.0f;
        friend bool operator==(const Progress&, const Progress&) = default;
    };
    struct Done {
        std::vector<gpu::LocalMeshVertex> mesh;
        TileKey tile;
        friend bool operator==(const Done&, const Done&) = default;
    };
    struct Failed {
        std::string text;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    std::variant<Progress, Done, Failed> value;
    friend bool operator==(const LoadingProgress&, const LoadingProgress&) = default;
};

// What the thread reads, moved into it.
struct LocalPackInputs {
    std::filesystem::path tile_path;
    // Without one any content passes.
    std::optional<formats::Sha256Digest> expected_hash;
};

// An open tile file as its metadata describes it.
struct TileFile {
    bool regular = false;  // a folder, pipe or device is never read
    std::uint64_t size = 0;
    // Reads at most the span's size into it; 0 at the end of the file.
    std::function<std::expected<std::size_t, std::error_code>(std::span<std::uint8_t>)> read;
};

// Opens a tile file for reading and reads its metadata.
using ReadSource = std::function<std::expected<TileFile, std::error_code>(const std::filesystem::path&)>;

// Tile bytes in, the local mesh out, or the refusal's text.
using TileCheck = std::function<std::expected<gpu::LocalMesh, std::string>(std::span<const std::uint8_t>)>;

// The file system: the file opened read-only, non-blocking (a pipe cannot hang the reader)
// and closed on exec.
std::expected<TileFile, std::error_code> open_tile_file(const std::filesystem::path& path);

// `gpu::validate_exported_tile`.
std::expected<gpu::LocalMesh, std::string> check_exported_tile(std::span<const std::uint8_t> bytes);

// Starts the thread (never joined) and returns the end its messages arrive on. A thread that
// cannot be started stops the program.
channel::Receiver<LoadingProgress> start(std::filesystem::path tile_path,
                                         std::optional<formats::Sha256Digest> expected_hash);

// The thread's body: one load. Sends to a receiver that is gone are dropped.
void run(channel::Sender<LoadingProgress> sender, LocalPackInputs inputs);
void run(channel::Sender<LoadingProgress> sender, LocalPackInputs inputs, const ReadSource& source,
         const TileCheck& check);

// A file-system error's display text.
std::string error_text(std::error_code error);

}  // namespace qm::local_packs
