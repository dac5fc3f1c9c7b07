#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qm_core/tiles.hpp"
#include "qm_formats/pack_reader.hpp"

namespace qm::plant {

using formats::PackReader;

inline constexpr std::size_t kClassCount = 5;
inline constexpr std::size_t kSlotCount = 16;
inline constexpr std::uint32_t kChunkCount = 256;
inline constexpr std::size_t kChunkTableSize = kChunkCount + 1;
inline constexpr std::uint64_t kStoredSiteSize = 17;
// The limit on a class's grid index and on its number of sites (grid side squared).
inline constexpr std::array<std::uint32_t, kClassCount> kSiteLimit = {
    102 * 102, 170 * 170, 128 * 128, 128 * 128, 128 * 128};
inline constexpr std::uint8_t kEmptyStage = 15;

inline constexpr std::string_view kSlotGap = "slot table has a gap";
inline constexpr std::string_view kSlotRepeat = "slot table repeats a species";
inline constexpr std::string_view kChunkTableMismatch =
    "site list chunk table does not match its sites";
inline constexpr std::string_view kChunkTableUnordered = "site list chunk table is not ordered";
inline constexpr std::string_view kSiteOutside = "site outside its tile, grid or chunk";
inline constexpr std::string_view kSitesUnordered = "sites are not unique and in chunk order";
inline constexpr std::string_view kEmptySiteSlot = "empty site names a species slot";
inline constexpr std::string_view kUnknownStage = "unknown life stage";
inline constexpr std::string_view kInvalidInitialState = "invalid initial plant state";
inline constexpr std::string_view kGridOutsideSwitchRange = "grid index outside switch range";
inline constexpr std::string_view kTileOutsideSwitchRange = "tile outside switch range";

// Sixteen species codes per plant class; used slots first, then zeros.
using SlotTables = std::array<std::array<std::uint16_t, kSlotCount>, kClassCount>;

struct PlantSite {
    std::uint32_t grid_index = 0;
    Position position;  // x and z tile-local, y the height
    // High four bits: growth stage 0 to 7, or 15 for an empty site; low four: the species slot.
    std::uint8_t state = 0;
    friend bool operator==(const PlantSite&, const PlantSite&) = default;
};

struct PlantSites {
    std::vector<PlantSite> sites;
    // Entry k is where chunk k's sites begin; entry 256 is the number of sites.
    std::vector<std::uint32_t> chunk_table;
    friend bool operator==(const PlantSites&, const PlantSites&) = default;
};

Result<SlotTables> read_slot_tables(PackReader& reader);
Result<void> check_slot_tables(const SlotTables& tables);
std::uint8_t used_slots(const SlotTables& tables, std::size_t plant_class);

Result<PlantSites> read_sites(PackReader& reader, std::size_t plant_class);
Result<void> check_chunk_table(const PlantSites& sites, std::size_t plant_class);
Result<void> check_site_states(const PlantSites& sites, std::size_t plant_class,
                               const SlotTables& tables);

// The chunk (row * 16 + column) of a tile-local position; out-of-range or NaN coordinates clamp.
std::uint32_t chunk_of(float x, float z);
PlantSites bucket_sites(std::vector<PlantSite> sites);
std::span<const PlantSite> chunk_sites(const PlantSites& sites, std::uint32_t chunk);

// The trunk switch id of a tree site; its log's id is the same with bit 62 set.
Result<std::uint64_t> tree_switch_id(std::int32_t tile_x, std::int32_t tile_z,
                                     std::uint32_t grid_index);
inline constexpr std::uint64_t kTreeSwitchBit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t kLogSwitchBit = std::uint64_t{1} << 62;
inline constexpr std::uint64_t log_switch_id(std::uint64_t trunk_switch_id) {
    return trunk_switch_id | kLogSwitchBit;
}

// The client tile and grid index a trunk or log switch id was made from.
struct TreeSwitchSite {
    std::int32_t tile_x = 0;
    std::int32_t tile_z = 0;
    std::uint32_t grid_index = 0;
};
inline constexpr TreeSwitchSite decode_tree_switch_id(std::uint64_t id) {
    return {static_cast<std::int16_t>(static_cast<std::uint16_t>(id >> 32)),
            static_cast<std::int16_t>(static_cast<std::uint16_t>(id >> 16)),
            static_cast<std::uint32_t>(id & 0xFFFF)};
}

}  // namespace qm::plant
