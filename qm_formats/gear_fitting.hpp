#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "qm_formats/character_file.hpp"
#include "qm_formats/gear_atlas.hpp"
#include "qm_formats/gear_file.hpp"
#include "qm_formats/mesh_level.hpp"

namespace qm::gear {

inline constexpr std::string_view kMissingBodyLevel = "missing body level";
inline constexpr std::string_view kMissingFamily = "missing gear family";
inline constexpr std::string_view kWrongSlot = "gear piece is for another slot";
inline constexpr std::string_view kUnknownGearBone = "unknown gear bone";
inline constexpr std::string_view kBodyLacksBone = "body lacks a gear bone";
inline constexpr std::string_view kBoneMissingFromLevel = "gear bone missing from body level";
inline constexpr std::string_view kOverTriangleCeiling = "geared body exceeds triangle ceiling";
inline constexpr std::string_view kTooManyColours = "geared body exceeds 256 colours";

inline constexpr std::size_t kMaxAtlasColours = 256;

// One family code per slot 0 to 6; 0 leaves the slot empty.
using GearSelection = std::array<std::uint32_t, kSlotCount>;

// One level of detail of a body with its gear on. The pieces point into the body and the gear
// map the fitting was given.
struct GearedLevel {
    std::vector<const character::MeshLevel*> pieces;  // the body level first, then gear in slot order
    // Per piece, per entry of its bone list: the position in the body level's bone list.
    std::vector<std::vector<std::uint8_t>> bone_remaps;
    std::vector<AtlasIsland> islands;
};

// Gear bone indices refer to the reference body's skeleton; bones are matched by name.
Result<GearedLevel> fit_gear_to_body(const GearFile& gear, const character::Body& reference,
                                     const character::Body& wearing, const GearSelection& codes,
                                     std::size_t level_index);

}  // namespace qm::gear
