// test-labels: pointer_scenarios gpu verification
// The pointer over a drawn world on the validated software device: window events go through
// the in-world input dispatcher and walk frames, and the character is moved by hand along the
// heading the walk-to gives it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "qm_client/walk/desktop/world_input.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/pick/actions.hpp"
#include "qm_client/walk/pick/project.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/world/testing/continent_fixture.hpp"
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
namespace window_ev = desktop::window_event;

// Renderer and window share this side at a scale of 1.0, so a projected pixel can be used as a
// pointer position unchanged.
constexpr std::uint32_t kSide = 64;

// Records grabs and warps in the order they are asked for. It reports focus and grants each grab,
// so a drag can capture the pointer without a real window.
struct GrabWindow : desktop::CursorWindow {
    std::vector<desktop::CursorGrab> grabs;
    std::vector<std::array<std::int32_t, 2>> warps;
    bool has_focus() const override { return true; }
    desktop::HardwareCursor make_cursor(const desktop::CursorLook&) override { return std::make_shared<int>(0); }
    void show_arrow() override {}
    void show_cursor(const desktop::HardwareCursor&) override {}
    void set_visible(bool) override {}
    bool set_grab(desktop::CursorGrab grab) override {
        grabs.push_back(grab);
        return true;
    }
    void warp(std::int32_t x, std::int32_t y) override { warps.push_back({x, y}); }
};

// Each test sends window events with event(), which reach the dispatcher at once, and then calls
// step() to let a frame act on them. The character does not move by itself: a test changes `at`
// and sends it with place_character(), and the next step takes it in.
class PointerScenarios : public world::testing::WorldTest {
protected:
    std::FILE* quiet = std::tmpfile();
    testing::TempFolder packs;
    channel::Sender<WorldEvent> tx;
    std::optional<Walk> walk;
    // The clock of the frames and the window events, a frame's time on at each step: the
    // marker's moment hangs on the steps, not on how fast the machine draws.
    WalkClock::time_point clock = WalkClock::now();
    desktop::ActiveLoop loop{[this] { return clock; }};
    WorldInputConsumers consumers;
    FrameIo io;
    Position at{256.0f, 0.0f, 256.0f};

    void SetUp() override {
        WorldTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be checked before the renderer is made.
        if (IsSkipped() || HasFatalFailure()) return;
        make_renderer(kSide, kSide);
        scene::Scene scene;
        scene.library = world::testing::test_library(world::testing::kGreen);
        scene.tiles = {world::testing::flat_scene_tile({0, 0})};
        auto continent = gpu::create_continent_resources(renderer().gpu_context(), std::move(scene), false, 0);
        ASSERT_TRUE(continent.has_value());
        // The walk draws and sets its frame camera only with a continent installed; without one
        // frame_camera() would stay empty.
        renderer().install_continent(std::move(*continent));
        walk.emplace(walk_testing::walk_on_renderer(packs.path(), std::move(*renderer_), tx));
        // The renderer has moved into the walk, so the fixture's emptied one is dropped and must
        // not be used from here on.
        renderer_.reset();
        walk->phase = phase::InWorld{};
        walk->frame.clock = [this] { return clock; };
        // The stored instants start at the test's clock too, so the first step measures one frame
        // and not the gap to another clock.
        walk->frame.frame_clock = clock;
        walk->frame.world_map_tick = clock;
        walk->frame.window = WindowMetrics{kSide, kSide, 1.0, true};
        consumers.ground_point_at = [](const Walk& w, ui::Point p, WalkClock::time_point now) {
            return pick::ground_point_at(w, p.x, p.y, now);
        };
        io.out = quiet;
        io.err = quiet;
        // Refusing the audio output lets the tests run on a machine without a sound device.
        io.start_output = [] { return std::expected<audio::AudioOutput, std::string>(std::unexpected("silent")); };
        // The movement report has to come before the first step, because the world is drawn only
        // once the own character's state exists.
        place_character();
        step();
    }

    void TearDown() override {
        // The walk holds the renderer, so it goes before the base class tears down. After a
        // skipped SetUp it is empty and the reset does nothing.
        walk.reset();
        std::fclose(quiet);
        WorldTest::TearDown();
    }

    void place_character() {
        world_event::OwnMovement own;
        own.predicted_tick = 40;
        own.authoritative_tick = 40;
        own.shown = at;
        own.state.position = at;
        own.state.grounded = true;
        own.at = clock;
        ASSERT_TRUE(tx.send(WorldEvent{own}));
    }

    void step() {
        clock += 16667us;
        ASSERT_TRUE(walk::frame(*walk, true, io));
        // An entry begun by a frame is ended at once, so its prompt and fade stay out of the next
        // one.
        walk->entry_state.reset();
        walk->input_block_latch = 0;
    }

    void event(desktop::WindowEvent e) { world_input_event(*walk, loop, e, consumers); }
};

TEST_F(PointerScenarios, ARightTapOnTheGroundSixMetresAheadWalksThereAndItsMarkerGoes) {
    const std::optional<CameraView> camera = frame_camera(walk->frame);
    ASSERT_TRUE(camera.has_value());
    // The point 6 m ahead along the camera's look.
    const DVec3 ahead{at.x + 6.0 * std::cos(camera->yaw), 0.0, at.z + 6.0 * std::sin(camera->yaw)};
    // The ground point is projected to a pixel and the click picks the ground back from it, which
    // is why the target is compared within 0.2 m and not exactly.
    const auto screen = pick::project_point(*camera, kSide, kSide, ahead);
    ASSERT_TRUE(screen.has_value());
    event(window_ev::PointerMoved{(*screen)[0], (*screen)[1]});
    event(window_ev::Button{desktop::MouseButton::right, true});
    event(window_ev::Button{desktop::MouseButton::right, false});
    ASSERT_TRUE(walk->ground_target.has_value());
    EXPECT_NEAR(walk->ground_target->x, ahead[0], 0.2);
    EXPECT_NEAR(walk->ground_target->z, ahead[2], 0.2);
    // The goal is copied because the target is gone once the walk arrives.
    const double goal_x = walk->ground_target->x;
    const double goal_z = walk->ground_target->z;

    // At 0.2 m a step the 6 m take about 30 steps; the limit of 100 ends the loop if the walk
    // never arrives.
    for (int i = 0; i < 100 && walk->ground_target; ++i) {
        step();
        if (!walk->input.auto_walk_heading) break;
        at.x += static_cast<float>(0.2 * std::cos(*walk->input.auto_walk_heading));
        at.z += static_cast<float>(0.2 * std::sin(*walk->input.auto_walk_heading));
        place_character();
    }
    step();
    EXPECT_FALSE(walk->ground_target.has_value());
    EXPECT_LT(std::hypot(at.x - goal_x, at.z - goal_z), 0.35);
    EXPECT_EQ(walk->acting.marker.phase, MarkerPhase::shown);
    EXPECT_EQ(walk->acting.marker.far, 0);
    // The clock jumps without any frames between, so the marker has to go by the time passed and
    // not by frames counted.
    clock += 410ms;
    step();
    EXPECT_EQ(walk->acting.marker.phase, MarkerPhase::gone);
}

TEST_F(PointerScenarios, ARightDragGrabsTheCursorAndItsReleasePutsItBack) {
    auto window = std::make_shared<GrabWindow>();
    walk->window = window;
    event(window_ev::PointerMoved{20.0, 30.0});
    event(window_ev::Button{desktop::MouseButton::right, true});
    // Raw motion between press and release makes this a drag; the tap in the test above has none.
    raw_motion_event(*walk, desktop::device_event::MouseMotion{12.0, 0.0}, consumers, clock);
    step();
    ASSERT_TRUE(walk->pointer_captured.has_value());
    EXPECT_EQ(window->grabs, (std::vector{desktop::CursorGrab::locked}));
    // The system moves the cursor meanwhile; the walk keeps it where the press went down.
    event(window_ev::PointerMoved{50.0, 5.0});
    event(window_ev::Button{desktop::MouseButton::right, false});
    step();
    EXPECT_FALSE(walk->pointer_captured.has_value());
    EXPECT_EQ(window->grabs.back(), desktop::CursorGrab::none);
    // The one warp goes to the press point 20, 30 and not to 50, 5, where the system had moved the
    // cursor.
    EXPECT_EQ(window->warps, (std::vector<std::array<std::int32_t, 2>>{{20, 30}}));
    EXPECT_EQ(walk->pointer.cursor, (std::array{20.0, 30.0}));
    // A drag is no tap: nothing to walk to.
    EXPECT_FALSE(walk->ground_target.has_value());
}

}  // namespace
}  // namespace qm::walk
