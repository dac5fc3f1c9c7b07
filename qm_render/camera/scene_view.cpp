#include "qm_render/camera/scene_view.hpp"

namespace qm::camera {

std::optional<TileHit> tile_at(const SceneView& scene, double x, double z) {
    constexpr double kTileSize = 512.0;
    for (const TileView& tile : scene.tiles) {
        const double lx = x - kTileSize * tile.key().x;
        const double lz = z - kTileSize * tile.key().z;
        if (lx >= 0.0 && lx < kTileSize && lz >= 0.0 && lz < kTileSize) {
            return TileHit{&tile, lx, lz};
        }
    }
    return std::nullopt;
}

}  // namespace qm::camera
