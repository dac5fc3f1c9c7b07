/*
 * Turns a loaded scene into the tile, plant and trunk records that the camera reads, and finds the
 * tile under a world point. The one-argument scene_view derives the species shapes with
 * species_shape and hands them to the two-argument overload, which sorts the plants into buckets.
 * The views point into the scene's tile vector, so growing that vector would leave them dangling
 * just as destroying the scene would.
 */
#include "qm_render/camera/scene_view.hpp"

namespace qm::camera {

// Scans the tiles in order, so the cost grows with their number. The half-open test gives a shared
// edge to one tile: with 512 m sides, x = 512 is refused by tile 0 (lx = 512) and taken by tile 1
// (lx = 0). A NaN coordinate fails the comparisons and yields nullopt.
std::optional<TileHit> tile_at(const SceneView& scene, double x, double z) {
    constexpr double kTileSize = scene::kTileSide;
    for (const TileView& tile : scene.tiles) {
        const double lx = x - kTileSize * tile.key().x;
        const double lz = z - kTileSize * tile.key().z;
        if (lx >= 0.0 && lx < kTileSize && lz >= 0.0 && lz < kTileSize) {
            return TileHit{&tile, lx, lz};
        }
    }
    return std::nullopt;
}

SceneView scene_view(const scene::Scene& scene, std::map<std::uint16_t, SpeciesShape> species) {
    SceneView view;
    view.species = std::move(species);
    view.tiles.reserve(scene.tiles.size());
    for (const scene::SceneTile& tile : scene.tiles) {
        TileView t;
        t.tile = &tile;
        // The counter is wider than the std::uint8_t passed on: bucket 255 still fits the cast,
        // but an 8-bit counter would wrap to 0 and never reach 256.
        for (std::size_t bucket = 0; bucket < kPlantBuckets; ++bucket) {
            for (const scene::PlantInstance& p :
                 scene::tile_plants(tile, static_cast<std::uint8_t>(bucket), scene.species)) {
                t.plants[bucket].push_back({.x = p.x,
                                            .y = p.y,
                                            .z = p.z,
                                            .rotation = p.turn,
                                            .scale = p.scale,
                                            .id = p.seed,
                                            .species = p.code,
                                            .variant = p.variant,
                                            .stage = p.stage});
            }
        }
        view.tiles.push_back(std::move(t));
    }
    return view;
}

SpeciesShape species_shape(const foliage::FoliageSet& set) {
    SpeciesShape shape;
    shape.stage_scales = set.stage_canopy;
    // A species word of 0x0607 gives style 6.
    shape.style = static_cast<std::uint8_t>(set.species_word >> 8);
    shape.variants.reserve(set.variants.size());
    for (const auto& variant : set.variants) {
        std::vector<Trunk> trunks;
        trunks.reserve(variant.size());
        for (const foliage::CanopyShape& c : variant) {
            trunks.push_back({.x = c.centre.x,
                              .y = c.centre.y,
                              .z = c.centre.z,
                              .radius = c.extent_a,
                              .height_factor = c.extent_b});
        }
        shape.variants.push_back(std::move(trunks));
    }
    return shape;
}

SceneView scene_view(const scene::Scene& scene) {
    std::map<std::uint16_t, SpeciesShape> species;
    for (const auto& [code, set] : scene.species) species.emplace(code, species_shape(set));
    return scene_view(scene, std::move(species));
}

}  // namespace qm::camera
