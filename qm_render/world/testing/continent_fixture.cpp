/*
 * Makes the smallest continent data a test can draw: a palette library, flat tiles, box parts,
 * water and overview tiles. Ground and stone textures are filled with a single palette index, so a
 * pixel's colour tells which surface it came from. A test starts from a flat tile and then adds to
 * it, and the adding functions change the tile in place.
 */
#include "qm_render/world/testing/continent_fixture.hpp"

#include <cmath>

#include "qm_core/result.hpp"
#include "tools/packgen/client_tile_writer.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::world::testing {

namespace {

std::vector<formats::Rgb> ground_colours() {
    std::vector<formats::Rgb> colours(256, formats::Rgb{128, 128, 128});
    colours[kGreen] = {40, 170, 40};
    colours[kRed] = {200, 30, 30};
    colours[kBlue] = {30, 30, 200};
    colours[kDeepWater] = {10, 40, 120};
    colours[kShallowWater] = {60, 120, 200};
    return colours;
}

}  // namespace

library::ArtLibrary test_library(std::uint8_t ground_index) {
    library::ArtLibrary lib;
    // All four tables of both ground pages are the same, so the choice among them can't change a
    // colour.
    const auto ground = ground_colours();
    std::vector<formats::Rgb> objects(256, formats::Rgb{128, 128, 128});
    objects[kStone] = {220, 200, 60};
    lib.palettes = {library::PalettePage{{ground, ground, ground, ground}},
                    library::PalettePage{{ground, ground, ground, ground}}, library::PalettePage{{objects}},
                    library::PalettePage{{objects}}};
    formats::Texture layer{16, 16, 0, 0, std::vector<std::uint8_t>(256, ground_index)};
    lib.terrain_layers.push_back({1, layer});
    lib.textures.push_back(formats::Texture{16, 16, 2, 0, std::vector<std::uint8_t>(256, kStone)});
    return lib;
}

scene::SceneTile flat_scene_tile(TileKey key) {
    return scene::SceneTile{packgen::flat_tile(key, 0.0f), packgen::empty_client_tile(key), std::nullopt, key};
}

formats::StaticPart box_part(std::array<float, 3> lo, std::array<float, 3> hi, std::uint64_t hide_id,
                             std::uint64_t motion_id, std::uint8_t switch_byte) {
    formats::StaticPart part;
    // The origin is the low corner, yet the vertices below keep their full tile-local positions
    // and are not relative to it.
    part.origin = {lo[0], lo[1], lo[2]};
    part.ref_a = hide_id;
    part.ref_b = motion_id;
    // Eight corners; each face two triangles. Normals point up (the tests look from above).
    for (int i = 0; i < 8; ++i) {
        formats::PartVertex v;
        v.position = {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]};
        v.normal = 0x00'00'7F'00;
        // u follows x and v follows z, so the texture lies flat over the box as seen from above.
        v.uv = {static_cast<float>(i & 1), static_cast<float>((i >> 2) & 1)};
        part.vertices.push_back(v);
    }
    // All twelve triangles wind the same way, clockwise seen from outside, which is the reverse of
    // the box bodies' faces. Keep a changed face consistent with the rest.
    part.indices = {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7, 0, 4, 1, 1, 4, 5, 2, 3, 6, 3, 7, 6,
                    0, 2, 4, 2, 6, 4, 1, 5, 3, 3, 5, 7};
    part.detail = {switch_byte, 0, 0, {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2}, 60.0f, 200.0f};
    return part;
}

void add_stone_texture(scene::SceneTile& tile) {
    // Appended, so it is texture 0, the one box parts use, only on a tile that has no textures
    // yet.
    tile.client.textures.push_back(formats::Texture{16, 16, 2, 0, std::vector<std::uint8_t>(256, kStone)});
}

void add_water(scene::SceneTile& tile, std::size_t x0, std::size_t x1, std::size_t z0, std::size_t z1) {
    tile::WaterLayer water;
    // Heights sit on the 129 x 129 corners of 128 x 128 cells and are set everywhere; the cell
    // mask decides where water is. x0 = 10, x1 = 12, z0 = 5, z1 = 6 marks cells (10, 5) and (11,
    // 5). A second call replaces the first layer.
    water.heights.assign(129 * 129, 1.5f);
    for (std::size_t z = z0; z < z1; ++z)
        for (std::size_t x = x0; x < x1; ++x) packgen::set_cell(water.cells, x, z);
    tile.server.water = water;
    tile.client.water_looks = {{{kDeepWater, kShallowWater, 0, 5}, {0.0f, 0.0f}, 0}};
    tile.client.water_look_cells.assign(128 * 128, 1);
}

overview::OverviewTile flat_overview(TileKey key, formats::Rgb colour) {
    overview::OverviewTile o;
    o.x = key.x;
    o.z = key.z;
    o.ground.assign(33 * 33, 0.0f);
    // Minus infinity lies below any ground height, so no sample has water above its ground.
    o.water.assign(33 * 33, -INFINITY);
    formats::CellColours c;
    c.colours.fill(colour);
    o.sample_colours.assign(33 * 33, c);
    o.cell_colours.assign(256, c);
    o.cell_bytes.assign(256, 0);
    return o;
}

}  // namespace qm::world::testing
