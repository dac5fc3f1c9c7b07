// test-labels: hud minimap gpu
#include <gtest/gtest.h>

#include <cstdlib>

#include "qm_client/minimap/minimap.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::minimap {
namespace {

using front::testing::FrontTest;
using front::testing::Pixel;

// Checks the upload by rendering: it draws the minimap's part of the sheet and reads pixels back,
// so a wrong sheet position or row order would show as wrong colours.
class MinimapSheet : public FrontTest {
protected:
    // The minimap's window of the picture sheet drawn over the whole 256 x 256 target: one
    // pixel for two by two texels.
    front::FrontCapture draw_window() {
        front::VectorInstance window;
        window.rect = {0.0f, 0.0f, 256.0f, 256.0f};
        window.color = {1.0f, 1.0f, 1.0f, 1.0f};
        window.style = {13.0f, 0.0f, 0.0f, 0.0f};
        // Turns sheet texels into fractions of the sheet: on a sheet 2048 wide, 1536 becomes 0.75
        // and the side of 512 becomes 0.25.
        const float s = 1.0f / static_cast<float>(front::kSheetSize);
        window.uv = {kSheetX * s, kSheetY * s, kSide * s, kSide * s};
        return front::testing::capture_build(renderer(), front::testing::instance_build({window}));
    }
};

// Accepts a difference of one level per channel.
void expect_colour(const Pixel& pixel, const std::array<std::uint8_t, 3>& rgb) {
    for (std::size_t c = 0; c < 3; ++c) EXPECT_LE(std::abs(int{pixel[c]} - int{rgb[c]}), 1) << c;
}

TEST_F(MinimapSheet, ThePictureLandsOnTheSheetAndFollowsTheTheme) {
    scene::SceneTile tile;
    Prism house;
    house.id = 1;
    house.vertex_count = 4;
    house.vertices[0] = {100.0f, 100.0f};
    house.vertices[1] = {200.0f, 100.0f};
    house.vertices[2] = {200.0f, 200.0f};
    house.vertices[3] = {100.0f, 200.0f};
    tile.server.prisms.push_back(house);
    const std::vector<scene::SceneTile> tiles{tile};
    PictureState state;

    // Centred on (256, 256), the picture starts at x -256 and z 768, and one target pixel spans 4
    // m. Pixel (100, 154) therefore covers x 144 to 148 and z 148 to 152, inside the house.
    refresh_texture(state, tiles, &renderer(), 256.0, 256.0, true);
    ASSERT_TRUE(state.picture);
    front::FrontCapture day = draw_window();
    expect_colour(front::testing::pixel_at(day, 200, 64), kDayPalette[1]);  // east of the tile
    expect_colour(front::testing::pixel_at(day, 150, 100), kDayPalette[0]);
    expect_colour(front::testing::pixel_at(day, 20, 128), kDayPalette[1]);
    expect_colour(front::testing::pixel_at(day, 100, 154), kDayPalette[4]);

    // Position and tile count are unchanged, so the theme alone must cause this repaint; otherwise
    // the day colours would still be on the sheet.
    refresh_texture(state, tiles, &renderer(), 256.0, 256.0, false);
    front::FrontCapture night = draw_window();
    expect_colour(front::testing::pixel_at(night, 150, 100), kNightPalette[0]);
    expect_colour(front::testing::pixel_at(night, 100, 154), kNightPalette[4]);
}

}  // namespace
}  // namespace qm::minimap
