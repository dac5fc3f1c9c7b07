// test-labels: walk_frame gpu map_screen
// The world road with the world map open, on the validated software device: the walk on the
// sample pack writes the continent's overview to the interface renderer's picture sheet in its
// first frame, and the map screen drawn over it shows the picture and the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "qm_client/map/draw.hpp"
#include "qm_client/map/testing/sheet_probe.hpp"
#include "qm_client/minimap/minimap.hpp"
#include "qm_client/walk/frame/continent.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/sample_world.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_render/front/testing/front_fixture.hpp"
#include "qm_render/world/renderer.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::walk {
namespace {

using front::testing::Pixel;

class WalkMapGpu : public front::testing::FrontTest {
protected:
    std::array<std::uint32_t, 2> size() const override { return {1280, 720}; }

    front::FrontCapture draw_corner() { return map_testing::draw_sheet_corner(renderer()); }
    // The minimap's corner of the sheet, around the player.
    front::FrontCapture draw_minimap() {
        return map_testing::draw_sheet_corner(renderer(), minimap::kSheetX + minimap::kSide / 2 - 48,
                                              minimap::kSheetY + minimap::kSide / 2 - 48);
    }
};

using map_testing::near;

TEST_F(WalkMapGpu, TheFirstOpenFrameWritesTheOverviewAndTheScreenShowsIt) {
    auto sample = walk_testing::sample_world(renderer().device(), 64, 64);
    ASSERT_TRUE(sample) << sample.error();

    std::FILE* out = std::tmpfile();
    {
        Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
        walk.world_renderer = std::move(sample->renderer);
        // No play state: no character page covers the world, no HUD goes over it.
        walk.play.reset();
        walk.frame.planet_globe = [](const overview::Planet&, const overview::ContinentOverview&) {
            return std::expected<void, std::string>();
        };
        auto [tx, rx] = channel::unbounded<WorldEvent>();
        walk.events_rx.emplace(std::move(rx));
        ASSERT_TRUE(tx.send(WorldEvent{std::move(sample->loaded)}));
        world_event::OwnMovement own;
        own.predicted_tick = 40;
        own.authoritative_tick = 38;
        own.shown = Position{256.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};
        own.state.position = own.shown;
        own.state.grounded = true;
        own.at = FrameClock::now();
        ASSERT_TRUE(tx.send(WorldEvent{own}));

        // A frame with the map closed: the minimap is painted, the map's picture is not made.
        walk.interface.day_theme = false;
        FrameIo io;
        io.out = out;
        io.err = out;
        io.interface_renderer = &renderer();
        io.start_output = [] { return std::expected<audio::AudioOutput, std::string>(std::unexpected("silent")); };
        ASSERT_TRUE(walk::frame(walk, true, io));
        EXPECT_EQ(walk.world_map.picture(), nullptr);
        const front::FrontCapture minimap_before = draw_minimap();
        {
            const map::MapPalette& night = map::palette_for(false);
            const Pixel centre = front::testing::pixel_at(minimap_before, 48, 48);
            EXPECT_TRUE(std::ranges::any_of(night, [&](const std::array<std::uint8_t, 3>& c) { return near(centre, c, 3); }));
        }

        // The test opens the map; the night theme.
        walk.world_map.focus_kind = map::kFocusNone;
        ASSERT_TRUE(walk::frame(walk, true, io));
        ASSERT_EQ(walk.frame.world_frames_drawn, 2u);
        const map::OverviewPicture* picture = walk.world_map.picture();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width, 96u);
        EXPECT_EQ(picture->height, 96u);
        EXPECT_FALSE(walk.world_map.overview_day);
        ASSERT_TRUE(walk.world_map.last_upload);
        const auto first_upload = *walk.world_map.last_upload;
        // Once: the next frame writes nothing.
        ASSERT_TRUE(walk::frame(walk, true, io));
        EXPECT_EQ(walk.world_map.last_upload, first_upload);
        // The map's picture leaves the minimap's texels as they were.
        const front::FrontCapture minimap_after = draw_minimap();
        for (std::uint32_t r = 0; r < 96; r += 8) {
            for (std::uint32_t c = 0; c < 96; c += 8) {
                const Pixel p = front::testing::pixel_at(minimap_before, c, r);
                EXPECT_TRUE(near(front::testing::pixel_at(minimap_after, c, r), {p[0], p[1], p[2]}, 0)) << c << "," << r;
            }
        }

        const front::FrontCapture corner = draw_corner();
        const map::MapPalette& night = map::palette_for(false);
        std::array<int, 6> seen{};
        for (std::uint32_t r = 0; r < 96; r += 3) {
            for (std::uint32_t c = 0; c < 96; c += 3) {
                const std::uint8_t* t = &picture->rgba[4 * (r * 96 + c)];
                if (t[3] != 255) continue;
                EXPECT_TRUE(near(front::testing::pixel_at(corner, c, r), {t[0], t[1], t[2]}, 3)) << c << "," << r;
                for (std::size_t k = 0; k < 6; ++k) {
                    if (night[k] == std::array<std::uint8_t, 3>{t[0], t[1], t[2]}) ++seen[k];
                }
            }
        }
        EXPECT_GT(seen[0] + seen[2], 0);
        EXPECT_GT(seen[3], 0);

        // The screen at Near on the player.
        map::MapView view;
        view.surface = {1280, 720};
        view.overview = map::extent_of(*picture);
        view.own_position = {256.0, packgen::kSampleSpawnZ};
        view.own_name = "Play Here";
        view.buttons_shown = true;
        view.now = FrameClock::now();
        map::WorldMapState state = walk.world_map;
        state.centre = view.own_position;
        state.zoom = map::MapZoom::Near;
        const front::FrontFrame frame = map::draw_panel(state, view);
        const auto captured = renderer().capture_rgba({std::cref(frame)});
        ASSERT_TRUE(captured) << captured.error();
        front::testing::write_review_png(*captured);

        const map::ScreenPalette& pal = map::screen_palette(false);
        std::array<int, 2> found{};  // land, shore
        for (std::uint32_t r = 0; r < 96; r += 2) {
            for (std::uint32_t c = 0; c < 96; ++c) {
                const std::uint8_t* t = &picture->rgba[4 * (r * 96 + c)];
                const std::array<std::uint8_t, 3> rgb{t[0], t[1], t[2]};
                const bool land = rgb == night[0] || rgb == night[2];
                const bool shore = rgb == night[3];
                if (t[3] != 255 || (!land && !shore)) continue;
                const double x = picture->origin_x + (c + 0.5) * picture->metres_per_texel;
                const double z = picture->origin_z - (r + 0.5) * picture->metres_per_texel;
                const float sx = 640 + static_cast<float>((x - 256.0) * 0.75);
                const float sy = 360 - static_cast<float>((z - packgen::kSampleSpawnZ) * 0.75);
                if (std::hypot(sx - 640, sy - 360) < 40) continue;
                if (!map::point_clear_of_chrome(view, pal, {sx, sy}, 30)) continue;
                const Pixel p = front::testing::pixel_at(*captured, static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy));
                // Filtering at a shore texel takes in a little of its neighbour.
                EXPECT_TRUE(near(p, rgb, 8)) << c << "," << r;
                ++found[shore ? 1 : 0];
            }
        }
        EXPECT_GT(found[0], 0);
        EXPECT_GT(found[1], 0);
        // The marker's disc at the player, below its arrow.
        const Pixel disc = front::testing::pixel_at(*captured, 640, 360 + 14);
        EXPECT_TRUE(near(disc, {static_cast<std::uint8_t>(std::lround(pal.ink[0] * 255)),
                                static_cast<std::uint8_t>(std::lround(pal.ink[1] * 255)),
                                static_cast<std::uint8_t>(std::lround(pal.ink[2] * 255))},
                         3));

        // A discovery grid from the world reaches the map through the receive step and is
        // written masked, once a second has passed since the last write.
        walk.world_map.last_upload = first_upload - std::chrono::seconds(2);
        auto grid = wire::DiscoveryGrid::create(0, 0, 4, 4, std::vector<std::uint8_t>(2, 0));
        ASSERT_TRUE(grid);
        ASSERT_TRUE(tx.send(WorldEvent{world_event::Discovery{{}, std::move(*grid)}}));
        ASSERT_TRUE(walk::frame(walk, true, io));
        ASSERT_TRUE(walk.world_map.discovery);
        EXPECT_FALSE(walk.world_map.overview_dirty);
        EXPECT_GT(*walk.world_map.last_upload, first_upload);
        const front::FrontCapture masked = draw_corner();
        EXPECT_TRUE(near(front::testing::pixel_at(masked, 10, 10), night[5], 3));
        EXPECT_TRUE(near(front::testing::pixel_at(masked, 90, 50), night[5], 3));
    }
    std::fclose(out);
}

}  // namespace
}  // namespace qm::walk
