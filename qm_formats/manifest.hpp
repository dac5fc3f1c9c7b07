#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm_core/content_stamp.hpp"
#include "qm_formats/pack_reader.hpp"
#include "qm_formats/sha256.hpp"

namespace qm::formats {

inline constexpr std::uint32_t kManifestMagic = magic_of("QMNF");
inline constexpr std::uint16_t kManifestVersion = 1;
inline constexpr std::uint32_t kEnvelopeMagic = magic_of("QMEV");
inline constexpr std::uint16_t kEnvelopeVersion = 1;

inline constexpr std::uint32_t kMaxManifestChunks = 65536;
inline constexpr std::uint16_t kMaxChunkPathLength = 512;
inline constexpr std::uint64_t kMinChunkRecordSize = 2 + 1 + 8 + 32;
inline constexpr std::uint64_t kMaxChunkRecordSize = 2 + kMaxChunkPathLength + 8 + 32;
inline constexpr std::uint64_t kManifestFixedSize = 44;
inline constexpr std::uint64_t kMaxManifestSize =
    kManifestFixedSize + kMaxManifestChunks * kMaxChunkRecordSize;
static_assert(kMaxManifestSize == 36'306'988);
inline constexpr std::uint64_t kEnvelopeSize = 24;
inline constexpr std::uint32_t kMaxEnvelopeSide = 256;

// Refusal texts of the manifest, the chunk paths and the envelope.
inline constexpr std::string_view kManifestTooLarge = "manifest exceeds format limit";
inline constexpr std::string_view kUnsupportedManifest = "unsupported manifest format";
inline constexpr std::string_view kInvalidChunkCount = "invalid manifest chunk count";
inline constexpr std::string_view kInvalidChunkPathLength = "invalid chunk path length";
inline constexpr std::string_view kChunkPathNotUtf8 = "chunk path is not UTF-8";
inline constexpr std::string_view kTooManyChunks = "manifest has too many chunks";
inline constexpr std::string_view kUnsafeChunkPath =
    "chunk path must be a safe relative portable path";
inline constexpr std::string_view kDuplicateChunkPath = "duplicate manifest chunk path";
inline constexpr std::string_view kNoServerTiles = "manifest has no server tiles";
inline constexpr std::string_view kNoncanonicalTilePath = "noncanonical server tile chunk path";
inline constexpr std::string_view kEnvelopeDisagrees =
    "the envelope file and the manifest disagree";
inline constexpr std::string_view kInvalidEnvelope = "invalid world envelope";
inline constexpr std::string_view kTileOutsideEnvelope =
    "a server tile lies outside the world envelope";

inline constexpr std::string_view kEnvelopeFileName = "envelope.bin";

// One file of the pack as the manifest lists it.
struct ManifestChunk {
    std::string path;
    std::uint64_t size = 0;
    Sha256Digest sha256{};
    friend bool operator==(const ManifestChunk&, const ManifestChunk&) = default;
};

struct Manifest {
    ContentStamp stamp;
    std::vector<ManifestChunk> chunks;
    friend bool operator==(const Manifest&, const Manifest&) = default;
};

// The world's extent in tiles: x to x + width - 1 and z to z + depth - 1.
struct Envelope {
    std::int32_t x = 0;
    std::int32_t z = 0;
    std::uint32_t width = 0;
    std::uint32_t depth = 0;
    friend bool operator==(const Envelope&, const Envelope&) = default;
};

Result<Manifest> read_manifest(std::span<const std::uint8_t> bytes);
// The chunk listed under `path`; none when the manifest does not list it.
const ManifestChunk* find_chunk(const Manifest& manifest, std::string_view path);
Result<void> check_chunk_paths(const Manifest& manifest);
Result<void> check_chunk_path(std::string_view path);

// `envelope` holds the bytes of "envelope.bin" exactly when the manifest lists it.
Result<Envelope> read_envelope(const Manifest& manifest,
                               std::optional<std::span<const std::uint8_t>> envelope);

// (x, z) of a canonical name such as "tile_-3_12.bin" with prefix "tile_" and suffix ".bin".
std::optional<std::pair<std::int32_t, std::int32_t>> parse_tile_name(std::string_view path,
                                                                     std::string_view prefix,
                                                                     std::string_view suffix);

}  // namespace qm::formats
