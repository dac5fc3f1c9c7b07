#pragma once

// The forest of a loaded continent as the world changes it. Until the first plant event every
// tile shows the pack forest of its client tile; that event switches every tile to the live
// forest, which the world's site states, compositions, covers and crown histories then
// change. A world restart puts the pack forest back.
//
// Each handler takes the continent by pointer: none, or a tile that is not loaded, changes
// nothing and succeeds. Handlers compare what they build with what is stored and leave every
// flag and set untouched when nothing changed. Main thread only.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "qm_core/result.hpp"
#include "qm_formats/foliage.hpp"
#include "qm_formats/plant.hpp"
#include "qm_render/scene/continent_gpu.hpp"

namespace qm::gpu {

inline constexpr std::string_view kSiteCountDiffers = "forest site count differs from client pack";
inline constexpr std::string_view kSpeciesSlotAbsent =
    "forest species slot absent from client pack";
inline constexpr std::string_view kUnknownCrownSite = "unknown crown site";
using foliage::kUnknownPlantClass;  // "unknown plant class"
using plant::kEmptySiteSlot;        // "empty site names a species slot"
using plant::kUnknownStage;         // "unknown life stage"

// The switch to the live forest, run first for every plant event: every tile that still
// shows its pack forest sets it aside and draws only its placed plants until the world
// reports its sites.
void build_plant_instances(ContinentGpu* continent);

// The world's state bytes for the sites of one chunk and plant class, in the order of the
// pack's site list; an empty list withdraws the class's report. Rebuilds the chunk, records
// what appeared and vanished at `event_time` (seconds) and, for trees, marks the tiles their
// crowns reach. A refused report changes nothing.
Result<void> build_forest_sites(ContinentGpu* continent, std::int32_t tile_x, std::int32_t tile_z,
                                std::uint8_t chunk, std::uint8_t plant_class,
                                std::span<const std::uint8_t> states, float event_time);

// How far a tree's crown reaches from its foot, to hundredths: its variant's widest canopy
// disc times its stage's size factor and its scale; 0 for an unknown species or variant.
float crown_reach(const scene::SpeciesMap& species, const PlantInstance& instance);

// Eight amounts, one per species group, for one chunk: sets its cover byte and builds its
// composition view from the chunk's tree sites.
void apply_forest_composition(ContinentGpu* continent, std::int32_t tile_x, std::int32_t tile_z,
                              std::uint8_t chunk, const std::array<std::uint8_t, 8>& amounts);

// The cover bytes of all 256 chunks of a tile; a list of another length is ignored.
void set_tile_cover(ContinentGpu* continent, std::int32_t tile_x, std::int32_t tile_z,
                    std::span<const std::uint8_t> cover);

// One entry of a chunk's crown history: a value for the tree at a class 0 site of the chunk
// (its index in the chunk's sites) in a given state.
struct CrownSiteEntry {
    std::uint32_t value = 0;
    std::uint16_t site = 0;
    std::uint8_t state = 0;
};

// Replaces the chunk's crown history; a refused history keeps the one stored before.
Result<void> build_crown_sites(ContinentGpu* continent, std::int32_t tile_x, std::int32_t tile_z,
                               std::uint8_t chunk, std::span<const CrownSiteEntry> entries);

}  // namespace qm::gpu

namespace qm::forest {

// The world restarted: every live tile shows its pack forest again with its world reports
// gone, and the crown histories and litter kicks are dropped. Cover bytes and the changed and
// dirty tiles stay.
void reset_world(gpu::ContinentGpu* continent);

}  // namespace qm::forest
