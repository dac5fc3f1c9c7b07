// test-labels: world_map gpu walk_frame
// The world map over a walk on the sample pack, on the validated software device: the HUD's
// request opens it once its frame is submitted, and the next frame is the map screen alone,
// centred on the player, over the night overview.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "qm_client/map/chrome.hpp"
#include "qm_client/map/testing/sheet_probe.hpp"
#include "qm_client/walk/frame/continent.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/sample_world.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_client/walk/world_map/world_map.hpp"
#include "qm_render/front/testing/front_fixture.hpp"
#include "qm_render/world/renderer.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::walk {
namespace {

using front::testing::Pixel;
using map_testing::near;

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

class WorldMapGpu : public front::testing::FrontTest {
protected:
    std::array<std::uint32_t, 2> size() const override { return {kWidth, kHeight}; }
};

std::array<std::uint8_t, 3> rgb_of(const front::Colour& c) {
    return {static_cast<std::uint8_t>(std::lround(c[0] * 255)), static_cast<std::uint8_t>(std::lround(c[1] * 255)),
            static_cast<std::uint8_t>(std::lround(c[2] * 255))};
}

TEST_F(WorldMapGpu, TheHudsRequestOpensTheMapAfterItsFrameAndTheNextFrameIsTheMap) {
    auto sample = walk_testing::sample_world(renderer().device(), kWidth, kHeight);
    ASSERT_TRUE(sample) << sample.error();

    std::FILE* out = std::tmpfile();
    {
        Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
        walk.world_renderer = std::move(sample->renderer);
        if (!walk.play) walk.play.emplace(play::Play::create({}, {}));
        play::Play& play = *walk.play;
        // The offline character in play, its panel closed.
        play.panel_open = 0;
        play.snapshot.character = Character{};
        play.snapshot.character->name = "Play Here";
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
        walk.interface.day_theme = false;
        walk.reduced_motion = 1;

        FrameIo io;
        io.out = out;
        io.err = out;
        io.interface_renderer = &renderer();
        io.start_output = [] { return std::expected<audio::AudioOutput, std::string>(std::unexpected("silent")); };

        // The HUD asks for the map in the first frame; it opens once that frame is submitted,
        // after the map's model had its turn with the map closed: no picture is made yet.
        play.hud.open_map_request = true;
        ASSERT_TRUE(walk::frame(walk, true, io));
        ASSERT_EQ(walk.frame.world_frames_drawn, 1u);
        EXPECT_TRUE(walk.world_map.open());
        EXPECT_FALSE(walk.frame.world_map_toggle);
        EXPECT_FALSE(play.hud.open_map_request);
        EXPECT_EQ(walk.world_map.picture(), nullptr);

        // The next frame writes the picture and is the map screen, centred on the player.
        ASSERT_TRUE(walk::frame(walk, true, io));
        const map::OverviewPicture* picture = walk.world_map.picture();
        ASSERT_NE(picture, nullptr);
        const std::optional<front::FrontFrame> layer = map_screen_layer(walk, {kWidth, kHeight});
        ASSERT_TRUE(layer.has_value());
        const auto captured = renderer().capture_rgba({std::cref(*layer)});
        ASSERT_TRUE(captured) << captured.error();
        front::testing::write_review_png(*captured);
        const front::FrontCapture* shot = &*captured;
        const std::optional<std::array<double, 2>> player = world_map::own_position(walk);
        ASSERT_TRUE(player.has_value());
        EXPECT_EQ(walk.world_map.centre, *player);

        const map::ScreenPalette& pal = map::screen_palette(false);
        const std::array<std::uint8_t, 3> ink = rgb_of(pal.ink);
        const std::uint32_t cx = kWidth / 2;
        const std::uint32_t cy = kHeight / 2;
        EXPECT_TRUE(near(front::testing::pixel_at(*shot, cx, cy + 14), ink, 3));

        // Night land and shore where the overview has them, clear of the chrome and the marker;
        // the places' labels and the services' badges cover a few of them.
        const std::optional<map::MapView> view = world_map::view_now(walk);
        ASSERT_TRUE(view.has_value());
        const map::MapPalette& night = map::palette_for(false);
        std::array<int, 2> found{};  // land, shore
        std::array<int, 2> matched{};
        for (std::uint32_t r = 0; r < picture->height; r += 2) {
            for (std::uint32_t c = 0; c < picture->width; ++c) {
                const std::uint8_t* t = &picture->rgba[4 * (r * picture->width + c)];
                const std::array<std::uint8_t, 3> rgb{t[0], t[1], t[2]};
                const bool land = rgb == night[0] || rgb == night[2];
                const bool shore = rgb == night[3];
                if (t[3] != 255 || (!land && !shore)) continue;
                const double x = picture->origin_x + (c + 0.5) * picture->metres_per_texel;
                const double z = picture->origin_z - (r + 0.5) * picture->metres_per_texel;
                const float sx = cx + static_cast<float>((x - (*player)[0]) * 0.75);
                const float sy = cy - static_cast<float>((z - (*player)[1]) * 0.75);
                if (std::hypot(sx - cx, sy - cy) < 40) continue;
                if (!map::point_clear_of_chrome(*view, pal, {sx, sy}, 30)) continue;
                const Pixel p = front::testing::pixel_at(*shot, static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy));
                ++found[shore ? 1 : 0];
                if (near(p, rgb, 8)) ++matched[shore ? 1 : 0];
            }
        }
        ASSERT_GT(found[0], 0);
        ASSERT_GT(found[1], 0);
        EXPECT_GE(matched[0] * 10, found[0] * 9) << matched[0] << " of " << found[0];
        EXPECT_GE(matched[1] * 10, found[1] * 7) << matched[1] << " of " << found[1];

        // = then - keep the player under the centre; Escape closes.
        ASSERT_TRUE(world_map::handle_control(walk, static_cast<std::uint8_t>(settings::Control::keyboard_equal)));
        ASSERT_TRUE(world_map::handle_control(walk, static_cast<std::uint8_t>(settings::Control::keyboard_minus)));
        EXPECT_EQ(walk.world_map.zoom, map::MapZoom::Middle);
        ASSERT_TRUE(world_map::handle_control(walk, static_cast<std::uint8_t>(settings::Control::keyboard_escape)));
        EXPECT_FALSE(walk.world_map.open());
    }
    std::fclose(out);
}

}  // namespace
}  // namespace qm::walk
