#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "qm_formats/pack_reader.hpp"
#include "qm_formats/mesh_level.hpp"

namespace qm::gear {

inline constexpr std::uint32_t kGearMagic = formats::magic_of("QMGR");

inline constexpr std::string_view kInvalidFamily = "invalid gear family, slot or hidden bones";
inline constexpr std::string_view kDuplicateFamily = "duplicate gear family";

inline constexpr std::size_t kSlotCount = 7;
inline constexpr std::size_t kMaxHiddenBones = 48;
// Gear levels index the skeleton of a reference body and are checked against the largest one.
inline constexpr std::size_t kGearSkeletonBones = 48;

// Slots count from 0; a version-1 file has no slot 6.
constexpr std::uint8_t slot_limit(std::uint16_t version) { return version == 1 ? 6 : 7; }

struct GearFamily {
    std::uint8_t slot = 0;
    std::vector<std::uint8_t> hidden_bones;  // reference-skeleton bone indices
    std::array<character::MeshLevel, 3> levels;
    friend bool operator==(const GearFamily&, const GearFamily&) = default;
};

// Families by code, in ascending code order.
using GearFile = std::map<std::uint32_t, GearFamily>;

Result<GearFile> read_gear_file(std::span<const std::uint8_t> bytes);

}  // namespace qm::gear
