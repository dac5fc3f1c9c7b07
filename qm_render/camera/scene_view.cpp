#include "qm_render/camera/scene_view.hpp"

namespace qm::camera {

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

}  // namespace qm::camera
