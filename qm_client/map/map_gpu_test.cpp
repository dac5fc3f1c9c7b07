// test-labels: map_screen gpu
// The map on the validated software device: the sample pack's overview composed and written
// to the picture sheet, then the map screen drawn over a 1280 x 720 target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "qm_client/map/draw.hpp"
#include "qm_client/map/testing/sheet_probe.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/front/testing/front_fixture.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::map {
namespace {

using front::testing::Pixel;

class MapSheet : public front::testing::FrontTest {
protected:
    std::array<std::uint32_t, 2> size() const override { return {1280, 720}; }

    front::FrontCapture draw_corner() { return map_testing::draw_sheet_corner(renderer()); }
};

using map_testing::near;

std::array<std::uint8_t, 3> srgb_of(const front::Colour& c) {
    return {static_cast<std::uint8_t>(std::lround(c[0] * 255)), static_cast<std::uint8_t>(std::lround(c[1] * 255)),
            static_cast<std::uint8_t>(std::lround(c[2] * 255))};
}

TEST_F(MapSheet, TheSampleOverviewIsWrittenOnceAndDrawn) {
    const testing::TempFolder packs;
    ASSERT_TRUE(packgen::write_sample_pack(packs.path()));
    WorldMapState state;
    state.focus_kind = kFocusNone;
    const MapInputs inputs{{}, packs.path(), {}, {}, false};
    const MapClock::time_point now = MapClock::now();
    update(state, inputs, &renderer(), now);
    const OverviewPicture* picture = state.picture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 96u);
    EXPECT_EQ(picture->height, 96u);
    EXPECT_EQ(state.last_upload, now);
    // A later frame writes nothing: no discovery changed.
    update(state, inputs, &renderer(), now + std::chrono::seconds(3));
    EXPECT_EQ(state.last_upload, now);

    // The sheet holds the night picture texel for texel.
    const front::FrontCapture corner = draw_corner();
    const MapPalette& night = palette_for(false);
    std::array<int, 6> seen{};
    for (std::uint32_t r = 0; r < 96; r += 5) {
        for (std::uint32_t c = 0; c < 96; c += 5) {
            const std::uint8_t* t = &picture->rgba[4 * (r * 96 + c)];
            if (t[3] != 255) continue;
            const Pixel p = front::testing::pixel_at(corner, c, r);
            EXPECT_TRUE(near(p, {t[0], t[1], t[2]}, 3)) << c << "," << r << " " << int{p[0]} << " " << int{p[1]} << " " << int{p[2]} << " want " << int{t[0]} << " " << int{t[1]} << " " << int{t[2]};
            for (std::size_t k = 0; k < 6; ++k) {
                if (night[k] == std::array<std::uint8_t, 3>{t[0], t[1], t[2]}) ++seen[k];
            }
        }
    }
    EXPECT_GT(seen[0] + seen[2], 0);
    EXPECT_GT(seen[3], 0);

    // The screen over it: at Near around the picture's middle, land and shore where the picture
    // has them, and the own marker at the player.
    MapView view;
    view.surface = {1280, 720};
    view.overview = extent_of(*picture);
    const double mx = picture->origin_x + 48 * picture->metres_per_texel;
    const double mz = picture->origin_z - 48 * picture->metres_per_texel;
    view.own_position = {mx, mz};
    view.own_name = "Play Here";
    view.buttons_shown = true;
    view.now = now;
    state.centre = {mx, mz};
    state.zoom = MapZoom::Near;
    const front::FrontFrame frame = draw_panel(state, view);
    const auto captured = renderer().capture_rgba({std::cref(frame)});
    ASSERT_TRUE(captured) << captured.error();
    front::testing::write_review_png(*captured);

    const ScreenPalette& pal = screen_palette(false);
    std::array<int, 2> found{};  // land, shore
    for (std::uint32_t r = 2; r < 94; r += 3) {
        for (std::uint32_t c = 2; c < 94; c += 3) {
            const std::uint8_t* t = &picture->rgba[4 * (r * 96 + c)];
            const std::array<std::uint8_t, 3> rgb{t[0], t[1], t[2]};
            const bool land = rgb == night[0] || rgb == night[2];
            const bool shore = rgb == night[3];
            if (!land && !shore) continue;
            // The texel's centre on the screen, 12 px a texel at 0.75 px a metre.
            const float sx = 640 + (static_cast<float>(c) + 0.5f - 48) * 12;
            const float sy = 360 + (static_cast<float>(r) + 0.5f - 48) * 12;
            if (std::hypot(sx - 640, sy - 360) < 40) continue;
            if (!point_clear_of_chrome(view, pal, {sx, sy}, 30)) continue;
            const Pixel p = front::testing::pixel_at(*captured, static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy));
            // Filtering at a shore texel takes in a little of its neighbour.
            EXPECT_TRUE(near(p, rgb, 8)) << c << "," << r << " " << int{p[0]} << " " << int{p[1]} << " " << int{p[2]};
            ++found[shore ? 1 : 0];
        }
    }
    EXPECT_GT(found[0], 0);
    EXPECT_GT(found[1], 0);
    // The marker's disc, below its arrow.
    EXPECT_TRUE(near(front::testing::pixel_at(*captured, 640, 360 + 14), srgb_of(pal.ink), 3));
}

}  // namespace
}  // namespace qm::map
