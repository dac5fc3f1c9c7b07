/*
 * Builds camera scenes tile by tile. The flat and sloped builders fill a server tile's ground and
 * pass it to add, which stores the record and appends a view entry pointing at it.
 */
#include "qm_render/camera/testing/scenes.hpp"

namespace qm::camera_testing {

// Appending to the deque leaves earlier records in place, so the pointers in view_ hold. The
// returned reference points into a vector and may dangle after the next add.
TileView& TestScene::add(tile::ServerTile server) {
    scene::SceneTile tile;
    tile.key = server.key;
    tile.client.key = server.key;
    tile.server = std::move(server);
    tiles_.push_back(std::move(tile));
    TileView view;
    view.tile = &tiles_.back();
    view_.tiles.push_back(std::move(view));
    return view_.tiles.back();
}

TileView& TestScene::add_flat_tile(TileKey key, float height) {
    tile::ServerTile server;
    server.key = key;
    server.ground.assign(tile::kSampleCount, height);
    return add(std::move(server));
}

TileView& TestScene::add_sloped_tile(TileKey key, float slope_x, float slope_z) {
    tile::ServerTile server;
    server.key = key;
    server.ground.resize(tile::kSampleCount);
    for (std::size_t j = 0; j < tile::kSamplesPerSide; ++j) {
        for (std::size_t i = 0; i < tile::kSamplesPerSide; ++i) {
            // Samples lie 4 m apart, x running fastest: with slope_x = 0.5, sample i = 3 of row 0
            // gets 0.5 * 4 * 3 = 6.
            server.ground[i + tile::kSamplesPerSide * j] =
                slope_x * 4.0f * static_cast<float>(i) + slope_z * 4.0f * static_cast<float>(j);
        }
    }
    return add(std::move(server));
}

Prism box_prism(float x0, float z0, float x1, float z1, float y0, float y1) {
    Prism p;
    p.vertex_count = 4;
    p.vertices[0] = {x0, z0};
    p.vertices[1] = {x1, z0};
    p.vertices[2] = {x1, z1};
    p.vertices[3] = {x0, z1};
    p.y_min = y0;
    p.top = {0.0f, 0.0f, y1};
    return p;
}

}  // namespace qm::camera_testing
