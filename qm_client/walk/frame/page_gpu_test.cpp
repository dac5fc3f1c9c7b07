// test-labels: walk_frame gpu verification
// The page road of the walk frame on the validated software device: a covering play page is
// drawn by the interface renderer, but only for a walk that holds its world renderer, and at
// the HUD's size once the HUD is laid out.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/sample_world.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_render/front/testing/front_fixture.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::walk {
namespace {

class WalkPageRoadGpu : public front::testing::FrontTest {};

TEST_F(WalkPageRoadGpu, ACoveringPageWithoutTheWorldRendererStopsTheWalk) {
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    ASSERT_TRUE(walk.play);
    walk.play->panel_open = 1;  // the characters page covers the window
    ASSERT_TRUE(internal::covering_page(walk));
    ASSERT_EQ(walk.world_renderer, nullptr);

    std::FILE* out = std::tmpfile();
    FrameIo io;
    io.out = out;
    io.err = out;
    io.interface_renderer = &renderer();
    io.start_output = [] { return std::expected<audio::AudioOutput, std::string>(std::unexpected("silent")); };
    const FrameResult drawn = walk::frame(walk, true, io);
    std::fclose(out);
    ASSERT_FALSE(drawn.has_value());
    EXPECT_EQ(drawn.error(), (Stopped{"item panel without renderer", kWorldFailedKey}));
}

// The size of the flight page's line for "Alder" as the walk last drew the page, when it did.
std::optional<float> alder_size(const Walk& walk) {
    if (!walk.frame.kept_front) return std::nullopt;
    for (const front::FrontText& t : walk.frame.kept_front->texts) {
        if (t.text == "Alder") return t.size;
    }
    return std::nullopt;
}

TEST_F(WalkPageRoadGpu, APageOverTheWorldFollowsTheHudSizeOnceTheHudIsLaidOut) {
    struct Case {
        const char* name;
        float hud_scale;
        bool hud_first;  // a world frame lays the HUD out before the page opens
        float factor;    // the page's size against the HUD's own 100 %
    };
    const Case cases[] = {
        {"at 100 %", 1.0f, true, 1.0f},
        {"at 150 %", 1.5f, true, 1.5f},
        {"at 75 %", 0.75f, true, 0.75f},
        {"at 150 % before any HUD", 1.5f, false, 1.0f},
    };
    std::optional<float> base;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sample = walk_testing::sample_world(renderer().device(), 64, 64);
        ASSERT_TRUE(sample) << sample.error();
        std::FILE* out = std::tmpfile();
        Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
        walk.world_renderer = std::move(sample->renderer);
        ASSERT_TRUE(walk.play);
        walk.interface.text_scale = 1.0f;
        walk.interface.hud_scale = c.hud_scale;
        Character me;
        me.name = "Wren";
        walk.play->snapshot.character = me;
        // The sample's continent and the own character on it, so that the world road draws.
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
        FrameIo io = walk_testing::quiet_io(out, out);
        io.interface_renderer = &renderer();
        if (c.hud_first) {
            walk.play->panel_open = 0;
            ASSERT_TRUE(walk::frame(walk, true, io));
            ASSERT_TRUE(walk.play->hud.kept_frame) << walk_testing::read_back(out);
        } else {
            walk.play->hud.kept_frame.reset();
        }
        walk.play->apply_list_update({4, 9, 12}, {{4, "Alder"}, {9, "Birchmere"}, {12, "Cobb"}});
        ASSERT_TRUE(internal::covering_page(walk));
        ASSERT_TRUE(walk::frame(walk, true, io)) << walk_testing::read_back(out);
        std::fclose(out);
        const std::optional<float> size = alder_size(walk);
        ASSERT_TRUE(size);
        if (!base) base = *size;  // the first case is the HUD's 100 %
        EXPECT_NEAR(*size, *base * c.factor, 1e-3f);
        EXPECT_FLOAT_EQ(walk.play->layout_ui_scale, c.factor) << "pointer hits lay the page out as it is drawn";
    }
}

}  // namespace
}  // namespace qm::walk
