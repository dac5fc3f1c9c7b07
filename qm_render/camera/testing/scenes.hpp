#pragma once

// Small camera scenes built in code: flat tiles with walls, columns, blockers, zones and trees.

#include <deque>

#include "qm_render/camera/scene_view.hpp"

namespace qm::camera_testing {

using camera::SceneView;
using camera::TileView;

// A scene that owns its tile records, so that the view's pointers stay valid.
class TestScene {
public:
    TestScene() = default;
    TestScene(const TestScene&) = delete;
    TestScene& operator=(const TestScene&) = delete;

    // A tile of one ground height with an empty client record.
    TileView& add_flat_tile(TileKey key, float height);
    // A tile whose height at tile-local (x, z) is `slope_x` x + `slope_z` z.
    TileView& add_sloped_tile(TileKey key, float slope_x, float slope_z);

    tile::ServerTile& server(std::size_t tile) { return tiles_[tile].server; }
    formats::ClientTile& client(std::size_t tile) { return tiles_[tile].client; }
    const SceneView& view() const { return view_; }
    SceneView& view() { return view_; }

private:
    TileView& add(tile::ServerTile server);

    std::deque<scene::SceneTile> tiles_;
    SceneView view_;
};

// A solid box prism over [x0, x1] x [z0, z1] (world coordinates) from y0 to y1.
Prism box_prism(float x0, float z0, float x1, float z1, float y0, float y1);

}  // namespace qm::camera_testing
