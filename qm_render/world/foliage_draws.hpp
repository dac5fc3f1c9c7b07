#pragma once

// Trees, grass tufts and litter leaves are drawn instanced: the frame sorts its visible
// instances into groups, one per mesh and way of drawing, and packs every group's records into
// the one instance buffer of the frame, with a draw per group that says where its records
// start. The seasonal thinning of a crown draws a prefix of its indices, so it costs no new
// geometry.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <variant>
#include <vector>

#include "qm_render/scene/scene.hpp"

namespace qm::world {

// One instance as the GPU reads it: 40 bytes, ten little-endian words in this order.
struct Instance {
    std::array<float, 3> position{};  // tile-local base point
    float yaw = 0.0f;
    float scale = 1.0f;
    std::uint32_t tile = 0;  // tile slot
    std::uint32_t texture_base = 0;
    float phase = 0.0f;
    // Trees: wind weight; grass and litter: tumble about the leaf's own x axis.
    float tilt = 0.0f;
    float growth = 1.0f;
    friend bool operator==(const Instance&, const Instance&) = default;
};
inline constexpr std::size_t kInstanceBytes = 40;

// The mesh of a group. A key sorts by its kind (plants, then grass, then litter) and then by
// its fields in order, which is the order the groups are drawn in.
struct Plant {
    std::uint16_t species = 0;
    std::uint8_t stage = 0;
    std::uint8_t variant = 0;
    std::uint8_t lod = 0;
    bool windowed = false;  // the see-through window may cut it
    friend auto operator<=>(const Plant&, const Plant&) = default;
};
struct Grass {
    std::uint8_t mesh = 0;  // the continent's tuft mesh
    friend auto operator<=>(const Grass&, const Grass&) = default;
};
struct Litter {
    std::uint16_t species = 0;
    std::uint16_t variant = 0;  // the species' litter mesh
    friend auto operator<=>(const Litter&, const Litter&) = default;
};
using FoliageKey = std::variant<Plant, Grass, Litter>;

// 0 plant, 1 windowed plant, 2 grass, 3 litter.
std::uint8_t key_tag(const FoliageKey& key);

struct FoliageDraw {
    std::uint64_t offset = 0;  // bytes into the frame's instance buffer
    std::uint32_t index_count = 0;
    std::uint32_t instance_count = 0;
    FoliageKey key;
    friend bool operator==(const FoliageDraw&, const FoliageDraw&) = default;
};

using InstanceGroups = std::map<FoliageKey, std::vector<Instance>>;
// A species' leaf level this frame, 0 to 255.
using LeafLevelMap = std::map<std::uint16_t, std::uint8_t>;

void pack_instance_words(const Instance& record, std::vector<std::byte>& bytes);

// The indices of a mesh drawn at a leaf level: the full count unless the level rounds to one
// of the cut steps 255 / P, 2 x 255 / P, ..., each step choosing the next cut.
std::uint32_t leaf_cut(std::uint8_t level, std::uint32_t full, std::span<const std::uint32_t> cuts);

// The leaf levels of every species at season phase p (any value; taken into [0, 4)): the two
// seasons' crown bytes blended by the phase's fraction.
LeafLevelMap leaf_levels(const scene::SpeciesMap& species, float season);
// The levels folded in species order, h = 31 h + level.
std::uint32_t season_key(const LeafLevelMap& levels);

// What a group of each kind draws: the scene's species (whose meshes the continent put on the
// GPU as they stand) and the index count of each grass tuft mesh.
struct FoliageMeshes {
    const scene::SpeciesMap* species = nullptr;
    std::span<const std::uint32_t> grass_index_counts;
};

// Appends every group's records in key order to `bytes` and one draw per group to `draws`; a
// group with no records or no indices to draw leaves no trace. Empties `groups`. A key that
// names no mesh is a broken invariant.
void foliage_instances(const FoliageMeshes& meshes, const LeafLevelMap& levels, std::vector<std::byte>& bytes,
                       InstanceGroups& groups, std::vector<FoliageDraw>& draws);

}  // namespace qm::world
