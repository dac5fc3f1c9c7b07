// test-labels: hud minimap
#include "qm_client/minimap/minimap.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace qm::minimap {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

// The picture's texel whose centre is the world point (x, z); the tests use odd metres.
Rgb texel(const Picture& p, double x, double z) {
    const double m = (x - (p.centre_x - 512.0)) / 2.0 - 0.5;
    const double l = ((p.centre_z + 512.0) - z) / 2.0 - 0.5;
    EXPECT_EQ(m, std::floor(m));
    EXPECT_EQ(l, std::floor(l));
    const std::size_t i = 4 * (static_cast<std::size_t>(l) * kSide + static_cast<std::size_t>(m));
    EXPECT_EQ(p.rgba[i + 3], 255);
    return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]};
}

const Rgb kGround = kDayPalette[0];
const Rgb kNone = kDayPalette[1];
const Rgb kPlant = kDayPalette[2];
const Rgb kRim = kDayPalette[3];
const Rgb kFoot = kDayPalette[4];

scene::SceneTile tile_at(std::int32_t x, std::int32_t z) {
    scene::SceneTile tile;
    tile.key = {x, z};
    tile.server.key = tile.key;
    return tile;
}

void block_cell(scene::SceneTile& tile, std::size_t column, std::size_t row) {
    const std::size_t bit = column + 128 * row;
    tile.server.blocked.bytes[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
}

void add_plant(scene::SceneTile& tile, float x, float z, std::uint8_t state) {
    plant::PlantSite site;
    site.position = {x, 0.0f, z};
    site.state = state;
    tile.client.plant_sites[0].sites.push_back(site);
}

Prism box(float x0, float z0, float x1, float z1, PrismKind kind = PrismKind::solid) {
    Prism p;
    p.id = 1;
    p.kind = kind;
    p.vertex_count = 4;
    p.vertices[0] = {x0, z0};
    p.vertices[1] = {x1, z0};
    p.vertices[2] = {x1, z1};
    p.vertices[3] = {x0, z1};
    return p;
}

TEST(MinimapRasterise, NothingLoadedIsNoGroundEverywhere) {
    const Picture p = rasterise({}, 1000.5, -3.25, kNightPalette);
    EXPECT_EQ(p.centre_x, 1000.5);
    EXPECT_EQ(p.centre_z, -3.25);
    ASSERT_EQ(p.rgba.size(), kPictureBytes);
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
        ASSERT_EQ((Rgb{p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]}), kNightPalette[1]) << i;
        ASSERT_EQ(p.rgba[i + 3], 255);
    }
}

TEST(MinimapRasterise, GroundHolesRimsPlantsAndFootprints) {
    // One tile spanning 0..512 m; the picture spans -256..768 m on both axes.
    scene::SceneTile tile = tile_at(0, 0);
    block_cell(tile, 30, 40);  // x 120..124, z 160..164
    add_plant(tile, 101.0f, 201.0f, 0x20);  // stage 2: 2 m
    add_plant(tile, 301.0f, 401.0f, 0x51);  // stage 5: not drawn
    add_plant(tile, 211.0f, 301.0f, 0x40);  // 4 m, under the footprint below
    tile.server.prisms.push_back(box(200.0f, 300.0f, 220.0f, 320.0f));
    tile.server.prisms.push_back(box(400.0f, 100.0f, 420.0f, 120.0f, PrismKind::water_volume));
    Prism two = box(50.0f, 50.0f, 70.0f, 70.0f);
    two.vertex_count = 2;
    tile.server.prisms.push_back(two);
    Prism nine = box(450.0f, 450.0f, 470.0f, 470.0f);
    nine.vertex_count = 9;
    for (std::size_t k = 4; k < 8; ++k) nine.vertices[k] = nine.vertices[3];
    tile.server.prisms.push_back(nine);
    const std::vector<scene::SceneTile> tiles{tile};
    const Picture p = rasterise(tiles, 256.0, 256.0, kDayPalette);

    struct Case {
        double x, z;
        Rgb colour;
        const char* what;
    };
    const Case cases[] = {
        {255, 255, kGround, "inside the tile"},
        {-1, 255, kNone, "west of the tile"},
        {1, 255, kRim, "ground next to the unloaded side"},
        {3, 255, kGround, "one texel further in"},
        {511, 511, kRim, "the tile's far corner"},
        {121, 161, kNone, "a blocked cell"},
        {123, 163, kNone, "the same cell"},
        {125, 161, kRim, "next to the blocked cell"},
        {127, 161, kGround, "two texels off"},
        {101, 201, kPlant, "the plant's centre"},
        {103, 201, kPlant, "exactly on the disc's edge"},
        {103, 203, kGround, "just outside the disc"},
        {301, 401, kGround, "a plant stage without a disc"},
        {211, 311, kFoot, "inside the footprint"},
        {201, 301, kFoot, "the footprint's corner texel"},
        {199, 311, kGround, "west of the footprint"},
        {211, 297, kPlant, "the plant's disc outside the footprint"},
        {411, 111, kGround, "a water volume is not drawn"},
        {61, 61, kGround, "two vertices are not a polygon"},
        {461, 461, kFoot, "a count past eight uses the eight there are"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(texel(p, c.x, c.z), c.colour);
    }
}

TEST(MinimapRasterise, TheEdgeOfThePictureIsNoRimAndLaterTilesWin) {
    // Nine tiles cover more than the picture: ground reaches its border.
    std::vector<scene::SceneTile> tiles;
    for (int z = -1; z <= 1; ++z) {
        for (int x = -1; x <= 1; ++x) tiles.push_back(tile_at(x, z));
    }
    // A tile listed twice: its second copy blocks a cell, and the mask pass of the later one
    // wins over the earlier one's plant.
    scene::SceneTile again = tile_at(0, 0);
    block_cell(again, 0, 0);  // x 0..4, z 0..4
    add_plant(tiles[4], 1.0f, 1.0f, 0x70);
    tiles.push_back(again);
    const Picture p = rasterise(tiles, 256.0, 256.0, kDayPalette);
    EXPECT_EQ(texel(p, -255, 767), kGround);  // the top-left texel
    EXPECT_EQ(texel(p, 767, -255), kGround);  // the bottom-right one
    EXPECT_EQ(texel(p, 1, 1), kNone);
    EXPECT_EQ(texel(p, 5, 1), kRim);
    EXPECT_EQ(texel(p, -3, 1), kPlant);  // the disc reaches into the next tile
    EXPECT_EQ(texel(p, 1, -1), kRim);  // across the tile border
}

TEST(MinimapRefresh, RepaintsOnAMoveOfMoreThan48MetresOrAThemeChange) {
    std::vector<scene::SceneTile> tiles{tile_at(0, 0)};
    std::vector<std::vector<std::uint8_t>> uploads;
    const Upload upload = [&](std::span<const std::uint8_t> bytes) { uploads.emplace_back(bytes.begin(), bytes.end()); };
    PictureState state;

    // No renderer yet: nothing is drawn.
    refresh_picture(state, tiles, nullptr, 100.0, 100.0, true);
    refresh_texture(state, tiles, nullptr, 100.0, 100.0, true);
    EXPECT_FALSE(state.picture);

    struct Step {
        double x, z;
        bool day;
        bool repaints;
    };
    const Step steps[] = {
        {100.0, 100.0, true, true},    // the first call with a renderer always paints
        {140.0, 140.0, true, false},   // 56.6 m away, but 40 m on each axis
        {148.0, 52.0, true, false},    // 48 m on an axis keeps it
        {148.5, 100.0, true, true},    // 48.5 m east
        {148.5, 100.0, false, true},   // the theme alone
        {148.5, 100.0, false, false},
        {100.0, 51.5, false, true},    // 48.5 m south and 48 m west
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.x) + " " + std::to_string(s.z));
        const std::size_t before = uploads.size();
        refresh_picture(state, tiles, &upload, s.x, s.z, s.day);
        EXPECT_EQ(uploads.size(), before + (s.repaints ? 1 : 0));
        if (s.repaints) {
            EXPECT_EQ(state.centre_x, s.x);
            EXPECT_EQ(state.centre_z, s.z);
            EXPECT_EQ(state.day_theme, s.day);
            ASSERT_TRUE(state.picture);
            EXPECT_EQ(*state.picture, uploads.back());
            EXPECT_EQ(uploads.back(), rasterise(tiles, s.x, s.z, s.day ? kDayPalette : kNightPalette).rgba);
        }
    }
    // A picture painted before the ground loaded is painted again once it has.
    PictureState early;
    refresh_picture(early, {}, &upload, 0.0, 0.0, true);
    const std::size_t before = uploads.size();
    refresh_picture(early, {}, &upload, 0.0, 0.0, true);
    EXPECT_EQ(uploads.size(), before);
    refresh_picture(early, tiles, &upload, 0.0, 0.0, true);
    EXPECT_EQ(uploads.size(), before + 1);
}

}  // namespace
}  // namespace qm::minimap
