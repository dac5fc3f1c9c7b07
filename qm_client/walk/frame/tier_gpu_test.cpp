// test-labels: walk_frame gpu verification
// The walk's frames ask the renderer for the quality of the tier the world was entered with:
// a world renderer made for the desktop keeps its high-preset targets through the walk's
// frames, one made for the television its standard ones; and the impact bursts show as far
// off as the tier's preset says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qm_client/walk/blows/blows.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/world/testing/continent_fixture.hpp"
#include "qm_render/world/testing/doubles.hpp"
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;

class WalkTier : public world::testing::WorldTest {
protected:
    // A walk of the tier whose renderer is made for the same tier, as the world entry makes
    // both, on a flat tile, with a scripted window surface lent to it.
    Walk walk_of_tier(const std::filesystem::path& packs, bool desktop_tier, channel::Sender<WorldEvent>& tx) {
        make_renderer(64, 64, desktop_tier);
        scene::Scene scene;
        scene.library = world::testing::test_library(world::testing::kGreen);
        scene.tiles = {world::testing::flat_scene_tile({0, 0})};
        auto continent = gpu::create_continent_resources(renderer().gpu_context(), std::move(scene), false, 0);
        EXPECT_TRUE(continent.has_value());
        renderer().install_continent(std::move(*continent));
        auto made = std::make_unique<world::testing::ScriptedSurface>(device(), gpu::TextureFormat::rgba8unorm_srgb,
                                                                      64, 64, log_);
        surface_ = made.get();
        gpu::SurfaceConfiguration config;
        config.format = gpu::TextureFormat::rgba8unorm_srgb;
        config.width = 64;
        config.height = 64;
        renderer().receive_surface(std::move(made), config);

        WalkEntry entry;
        entry.packs_folder = packs;
        entry.desktop_tier = desktop_tier;
        std::FILE* quiet = std::tmpfile();
        Walk walk = Walk::create(std::move(entry), quiet);
        std::fclose(quiet);
        walk.loading_failure.reset();
        walk.world_renderer = WorldRendererBox(new world::WorldRenderer(std::move(*renderer_)));
        renderer_.reset();
        auto [sender, receiver] = channel::unbounded<WorldEvent>();
        walk.events_rx.emplace(std::move(receiver));
        tx = std::move(sender);
        return walk;
    }

    world::testing::EventLog log_ = std::make_shared<std::vector<std::string>>();
    const world::testing::ScriptedSurface* surface_ = nullptr;
};

TEST_F(WalkTier, AWalkDrawsAtTheQualityItsRendererWasMadeForAndKeepsItsTargets) {
    struct Case {
        const char* name;
        bool desktop_tier;
        std::size_t cascades;
        std::uint32_t shadow_side;
    };
    const Case cases[] = {{"desktop: the high preset", true, 3, 2048},
                          {"television: the standard preset", false, 2, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        {
            const testing::TempFolder packs;
            channel::Sender<WorldEvent> tx;
            Walk walk = walk_of_tier(packs.path(), c.desktop_tier, tx);
            const world::WorldRenderer& renderer = *walk.world_renderer;
            const auto colour = renderer.targets().colour.texture.state();

            world_event::OwnMovement own = walk_testing::own_report(Position{256.0f, 0.0f, 256.0f}, 40, true);
            ASSERT_TRUE(tx.send(WorldEvent{own}));
            FrameIo io = walk_testing::quiet_io(out, err);
            for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(walk::frame(walk, true, io));

            // Both frames were recorded and shown with the targets the renderer was made with:
            // the first did not throw them away for the other preset's.
            EXPECT_EQ(walk.frame.presented_frames, 2u);
            ASSERT_EQ(surface_->images().size(), 2u);
            EXPECT_TRUE(surface_->images()[1].second);
            EXPECT_EQ(renderer.high_quality(), c.desktop_tier);
            EXPECT_EQ(renderer.targets().colour.texture.state(), colour) << "the targets were rebuilt";
            ASSERT_EQ(renderer.targets().cascade_layers.size(), c.cascades);
            EXPECT_EQ(renderer.targets().cascade_layers[0].texture.width(), c.shadow_side);
        }
        std::fclose(out);
        std::fclose(err);
    }
}

TEST_F(WalkTier, AnImpactBurstShowsAsFarOffAsTheTiersPresetDrawsThem) {
    // A character 37.5 m ahead of the own one: past the standard preset's 30 m from the
    // camera, within the high preset's 45 m.
    struct Case {
        const char* name;
        bool desktop_tier;
        bool shown;
    };
    const Case cases[] = {{"desktop", true, true}, {"television", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* out = std::tmpfile();
        {
            const testing::TempFolder packs;
            channel::Sender<WorldEvent> tx;
            Walk walk = walk_of_tier(packs.path(), c.desktop_tier, tx);

            namespace we = world_event;
            ASSERT_TRUE(tx.send(WorldEvent{we::Welcome{20, 0, 8, 0}}));
            we::OwnMovement own = walk_testing::own_report(Position{256.0f, 0.0f, 256.0f}, 1200, false);
            ASSERT_TRUE(tx.send(WorldEvent{own}));
            ASSERT_TRUE(tx.send(WorldEvent{we::SnapshotTick{FrameClock::now() - 10s, 1000}}));
            wire::ChangedSlot other;
            other.entity_id = 7;
            other.tick = 1100;
            other.record.x = 256 * 64;
            other.record.z = static_cast<std::int32_t>(293.5 * 64);
            ASSERT_TRUE(tx.send(WorldEvent{we::Movements{{other}}}));
            // A blow of the own character lands on it this frame.
            walk.frame.combat.impacts.scheduled.push_back(
                {blows::Actor{blows::kOwnTag, 0}, blows::Actor{blows::kOtherTag, 7}, FrameClock::now() - 1ms,
                 blows::impact_kind::kLight});
            FrameIo io = walk_testing::quiet_io(out, out);
            ASSERT_TRUE(walk::frame(walk, true, io));

            const auto& drawn = walk.world_renderer->characters();
            ASSERT_EQ(drawn.size(), 2u);
            const std::optional<CameraView> camera = frame_camera(walk.frame);
            ASSERT_TRUE(camera);
            // The burst rises from 0.6 of a 1.7 m body.
            const double d = std::hypot(drawn[1].position[0] - camera->eye[0],
                                        drawn[1].position[1] + 1.02 - camera->eye[1],
                                        drawn[1].position[2] - camera->eye[2]);
            ASSERT_GT(d, 30.0);
            ASSERT_LE(d, 45.0);
            EXPECT_EQ(walk.world_renderer->world_triangles().empty(), !c.shown);
        }
        std::fclose(out);
    }
}

}  // namespace
}  // namespace qm::walk
