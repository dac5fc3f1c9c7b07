#pragma once

// The loaded continent as the renderer holds it: the scene, one record per scene tile (same
// slots) and the continent-wide state of its forest. Plain records on the processor; the
// forest handlers change them between frames and the draw side uploads what they leave.

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "qm_render/scene/scene.hpp"

namespace qm::gpu {

using scene::PlantInstance;

inline constexpr std::size_t kChunksPerTile = 256;
// Season built when no season has been built: every tile waits for a rebuild.
inline constexpr std::uint64_t kNoSeason = std::numeric_limits<std::uint64_t>::max();
// A cover byte of a chunk that no report has covered.
inline constexpr std::uint8_t kNoCover = 255;

using ChunkLists = std::array<std::vector<PlantInstance>, kChunksPerTile>;

// One instance that appeared or vanished in a chunk, and when.
struct PlantTransition {
    PlantInstance instance;
    float time = 0.0f;  // seconds, the event's time
    std::uint8_t kind = 0;
    friend bool operator==(const PlantTransition&, const PlantTransition&) = default;
};
inline constexpr std::uint8_t kAppeared = 0;
inline constexpr std::uint8_t kVanished = 1;

// A chunk's entry in the draw side's upload table; the forest clears `current` to ask for a
// new upload of the chunk.
struct ChunkUpload {
    bool current = false;
    friend bool operator==(const ChunkUpload&, const ChunkUpload&) = default;
};

struct TileGpu {
    ChunkLists chunk_lists;
    std::optional<std::array<std::uint8_t, kChunksPerTile>> cover;
    // The pack forest set aside while the tile is live; absent while it shows the pack forest.
    std::optional<ChunkLists> pack_lists;
    std::optional<std::vector<ChunkUpload>> chunk_uploads;
    // The last state bytes the world sent, by (chunk, plant class).
    std::map<std::pair<std::uint64_t, std::uint8_t>, std::vector<std::uint8_t>> site_states;
    std::map<std::uint64_t, std::vector<PlantInstance>> compositions;
    std::map<std::uint64_t, std::vector<PlantTransition>> transitions;
    bool cover_changed = false;
    friend bool operator==(const TileGpu&, const TileGpu&) = default;

    bool live() const { return pack_lists.has_value(); }
};

// One tree of a chunk's crown history, with the value of the tree's entry before this one in
// the same history (0 if none).
struct CrownRecord {
    PlantInstance instance;
    std::uint32_t previous = 0;
    std::uint32_t value = 0;
    friend bool operator==(const CrownRecord&, const CrownRecord&) = default;
};

struct CrownHistory {
    std::vector<CrownRecord> records;
    // A tree's key (the seed of its site instance) to the value of its last entry.
    std::map<std::uint32_t, std::uint32_t> last_values;
    friend bool operator==(const CrownHistory&, const CrownHistory&) = default;
};

struct ContinentGpu {
    scene::Scene scene;
    std::vector<TileGpu> tiles;  // one per scene tile, same slots
    // Slots whose drawn trees changed; the scene mesh build takes them in.
    std::set<std::uint64_t> changed_tiles;
    std::set<std::uint64_t> dirty_tiles;
    std::uint64_t season_built = kNoSeason;
    // By (tile slot, chunk).
    std::map<std::pair<std::uint64_t, std::uint64_t>, CrownHistory> crown_histories;
};

// The slot of the loaded tile with this key.
std::optional<std::size_t> tile_slot(const scene::Scene& scene, TileKey key);

// The pack forest of every chunk of a tile, as a continent starts with it.
ChunkLists pack_chunk_lists(const scene::SceneTile& tile, const scene::SpeciesMap& species);

}  // namespace qm::gpu
