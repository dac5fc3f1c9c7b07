#pragma once

// What the follow camera and the ground ring read of a loaded continent: per scene tile its
// ground, hole bits, colliders, camera blockers and zones, with its plants per 32 m bucket;
// per species the trunk shapes. The tiles are borrowed from the loaded scene, which is
// read-only and outlives the view.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "qm_render/scene/scene.hpp"

namespace qm::camera {

// One plant of a 32 m bucket; x and z tile-local.
struct Plant {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float rotation = 0.0f;  // radians
    float scale = 1.0f;
    std::uint32_t id = 0;
    std::uint16_t species = 0;
    std::uint8_t variant = 0;
    std::uint8_t stage = 0;  // 0 to 7
    friend bool operator==(const Plant&, const Plant&) = default;
};

// A trunk of a plant variant, before the plant's rotation and scale.
struct Trunk {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float radius = 0.0f;
    float height_factor = 1.0f;
    friend bool operator==(const Trunk&, const Trunk&) = default;
};

struct SpeciesShape {
    std::array<float, 8> stage_scales{};
    std::vector<std::vector<Trunk>> variants;  // each variant's trunks
    std::uint8_t style = 0;
    friend bool operator==(const SpeciesShape&, const SpeciesShape&) = default;
};

inline constexpr std::size_t kPlantBuckets = 256;  // 16 x 16 of 32 m, index x + 16 z

struct TileView {
    const scene::SceneTile* tile = nullptr;
    std::array<std::vector<Plant>, kPlantBuckets> plants;

    TileKey key() const { return tile->key; }
};

struct SceneView {
    std::vector<TileView> tiles;  // every entry has its tile
    std::map<std::uint16_t, SpeciesShape> species;
};

// The first tile whose square holds the point (0 <= local < 512 on both axes) and the
// point's tile-local coordinates.
struct TileHit {
    const TileView* tile = nullptr;
    double local_x = 0.0;
    double local_z = 0.0;
};
std::optional<TileHit> tile_at(const SceneView& scene, double x, double z);

// The camera's view of a loaded scene: its tiles in order with the pack forest of every
// bucket, and the trunk shapes of its species as the caller gives them. The view borrows the
// scene's tiles.
SceneView scene_view(const scene::Scene& scene, std::map<std::uint16_t, SpeciesShape> species);

// The camera's shape of a species from its foliage set: each variant's canopy shapes are its
// blockers (centre, horizontal radius `extent_a`, height factor `extent_b`), its stage canopy
// values the stage scales, and the high byte of its species word the style byte (the low byte
// is the species group).
SpeciesShape species_shape(const foliage::FoliageSet& set);

// The view of a loaded scene with the shapes of all its species.
SceneView scene_view(const scene::Scene& scene);

}  // namespace qm::camera
