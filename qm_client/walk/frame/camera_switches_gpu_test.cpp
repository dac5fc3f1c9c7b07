// test-labels: walk_frame gpu view_maths verification
// The follow camera of the world road on the validated software device: a door wall and a
// tree trunk stand behind the own character, and what the session says of their switches
// decides whether the eye stops at them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/camera/testing/scenes.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/world/testing/continent_fixture.hpp"
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kDoor = 5;
constexpr std::uint64_t kTrunk = (std::uint64_t{1} << 63) + (std::uint64_t{2} << 16) + 7;
constexpr float kFocusX = 256.0f;

class CameraSwitchesGpu : public world::testing::WorldTest {
protected:
    // The camera looks along +x, so its eye stands at lower x. Across its view, 1.5 m behind the
    // character, a door wall; beyond it, off to the left, a trunk whose stored size reaches over
    // every place the eye may take and whose thin stages reach none.
    WorldRendererBox renderer_with_door_and_trunk() {
        make_renderer(64, 64);
        scene::Scene scene;
        scene.library = world::testing::test_library(world::testing::kGreen);
        scene::SceneTile tile = world::testing::flat_scene_tile({0, 0});
        Prism door = camera_testing::box_prism(254.3f, 250.0f, 254.5f, 262.0f, 0.0f, 10.0f);
        door.id = 1;
        door.switch_id = kDoor;
        tile.server.prisms.push_back(door);
        tile.server.cylinders.push_back(
            {.id = 2, .x = 250.5f, .z = 257.5f, .radius = 3.5f, .bottom = 0.0f, .top = 12.0f, .switch_id = kTrunk});
        scene.tiles = {std::move(tile)};
        auto continent = gpu::create_continent_resources(renderer().gpu_context(), std::move(scene), false, 0);
        EXPECT_TRUE(continent.has_value());
        renderer().install_continent(std::move(*continent));
        WorldRendererBox box(new world::WorldRenderer(std::move(*renderer_)));
        renderer_.reset();
        return box;
    }
};

TEST_F(CameraSwitchesGpu, TheEyePassesOpenDoorsAndFelledTreesAndStopsAtTrunksOfTheirStageSize) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    {
        const testing::TempFolder packs;
        WalkEntry entry;
        entry.packs_folder = packs.path();
        Walk walk = Walk::create(std::move(entry), err);
        walk.loading_failure.reset();
        walk.world_renderer = renderer_with_door_and_trunk();
        auto [tx, rx] = channel::unbounded<WorldEvent>();
        walk.events_rx.emplace(std::move(rx));

        world_event::OwnMovement own = walk_testing::own_report(Position{kFocusX, 0.0f, 256.0f}, 40, true);
        own.authoritative_tick = 38;
        ASSERT_TRUE(tx.send(WorldEvent{own}));

        FrameIo io = walk_testing::quiet_io(out, err);
        io.set_title = [](const std::string&) {};

        // How far behind the character the eye settles: frames of 0.1 s, long enough for the
        // follow smoothing and for the candidate switch that waits 1.5 s.
        const auto settled_eye_behind = [&]() -> double {
            for (int i = 0; i < 40; ++i) {
                walk.frame.frame_clock = FrameClock::now() - 1s;
                if (!walk::frame(walk, true, io)) return -1.0;
            }
            const std::optional<CameraView> camera = frame_camera(walk.frame);
            return camera ? kFocusX - camera->eye[0] : -1.0;
        };

        enum class Stop { door, trunk, none };
        struct Step {
            const char* name;
            std::vector<WorldEvent> events;
            Stop stop;
        };
        const auto view_off = [](std::vector<std::uint64_t> off) { return WorldEvent{world_event::DynamicView{std::move(off), {}, {}}}; };
        const auto states = [](std::vector<TrunkChange> trunks, std::vector<std::pair<std::uint64_t, bool>> switches) {
            return WorldEvent{world_event::DynamicStates{std::move(trunks), std::move(switches)}};
        };
        std::vector<Step> steps;
        steps.push_back({"nothing said yet: the door is shut", {}, Stop::door});
        steps.push_back({"the world's view has the door off", {view_off({kDoor})}, Stop::trunk});
        steps.push_back({"the trunk at a thin stage", {states({{kTrunk, 0.3f, 8.0f}}, {})}, Stop::none});
        steps.push_back({"the trunk at its full stage", {states({{kTrunk, 3.5f, 12.0f}}, {})}, Stop::trunk});
        steps.push_back({"the tree felled", {states({{kTrunk, 0.0f, 0.0f}}, {})}, Stop::none});
        steps.push_back({"acknowledged off, but the view has the door on again",
                         {states({{kTrunk, 0.0f, 0.0f}}, {{kDoor, false}}), view_off({})},
                         Stop::door});
        steps.push_back({"the view has it off again", {view_off({kDoor})}, Stop::none});
        steps.push_back({"a fresh session: without a view the acknowledged state decides",
                         {WorldEvent{world_event::SessionReset{}}, WorldEvent{own},
                          states({{kTrunk, 0.0f, 0.0f}}, {{kDoor, false}})},
                         Stop::none});
        steps.push_back({"the acknowledged door shut", {states({{kTrunk, 0.0f, 0.0f}}, {{kDoor, true}})}, Stop::door});
        for (Step& step : steps) {
            SCOPED_TRACE(step.name);
            for (WorldEvent& e : step.events) ASSERT_TRUE(tx.send(std::move(e)));
            const double behind = settled_eye_behind();
            switch (step.stop) {
                case Stop::door:  // in front of the wall's face 1.5 m behind
                    EXPECT_GT(behind, 0.5);
                    EXPECT_LT(behind, 1.5);
                    break;
                case Stop::trunk:  // past the door, short of the trunk's near side
                    EXPECT_GT(behind, 1.8);
                    EXPECT_LT(behind, 4.5);
                    break;
                case Stop::none:  // the full boom of 6 m at the walk's pitch of -0.15
                    EXPECT_GT(behind, 5.8);
                    EXPECT_LT(behind, 6.0);
                    break;
            }
        }
    }
    std::fclose(out);
    std::fclose(err);
}

}  // namespace
}  // namespace qm::walk
