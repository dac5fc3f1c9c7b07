/*
 * Draws a walk that has no server: the fixture holds the sending end of the walk's event channel
 * and plays the world's part. SetUp queues the continent and the environment, which wait there for
 * the first frame. stand_at then moves the hand-driven clock one step, sends a movement report and
 * draws one frame; settle_at repeats that until the picture is still. Time passes for the walk's
 * frames only through stand_at.
 */
#include "qm_client/walk/testing/service_walk.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "qm_client/walk/pick/pick.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/sample_world.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::walk_testing {

namespace {

constexpr std::chrono::microseconds kFrameStep{16667};

}  // namespace

void ServiceWalkGpu::SetUp() {
    FrontTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    auto sample = sample_world(renderer().device(), kWidth, kHeight);
    ASSERT_TRUE(sample) << sample.error();
    walk_.emplace(make_walk(session_testing::shared_sample_pack()));
    walk::Walk& walk = *walk_;
    clock_ = walk::FrameClock::now();
    walk.frame.clock = [this] { return clock_; };
    // The stored times start at the same instant as `clock_`, so the first stand_at comes exactly
    // one step after them.
    walk.frame.frame_clock = clock_;
    walk.frame.world_map_tick = clock_;
    // Renderer and continent must come from the same sample, since the continent was rendered for
    // this renderer; its event follows below.
    walk.world_renderer = std::move(sample->renderer);
    if (!walk.play) walk.play.emplace(play::Play::create({}, {}));
    walk.play->panel_open = 0;
    walk.play->snapshot.character = Character{};
    walk.play->snapshot.character->name = "Play Here";
    walk.play->snapshot.character->hp = 80;
    walk.frame.planet_globe = [](const overview::Planet&, const overview::ContinentOverview&) {
        return std::expected<void, std::string>();
    };
    walk.frame.window = walk::WindowMetrics{kWidth, kHeight, 1.0, true};
    walk.input.camera_yaw = 0.0;  // looking along +x
    // A prompt that goes is gone at once, not kept for its fade.
    walk.reduced_motion = 1;
    // Replaces the walk's receiver. The channel is unbounded, so sending before any frame has run
    // does not block.
    auto [tx, rx] = channel::unbounded<walk::WorldEvent>();
    walk.events_rx.emplace(std::move(rx));
    tx_ = std::move(tx);
    ASSERT_TRUE(tx_.send(walk::WorldEvent{std::move(sample->loaded)}));
    auto environment = std::make_shared<qm::Environment>();
    // A fixed time, so that the environment does not depend on the machine's clock.
    environment->unix_seconds = 1774017960;
    ASSERT_TRUE(tx_.send(walk::WorldEvent{walk::world_event::Environment{environment}}));

    out_ = std::tmpfile();
    io_.out = out_;
    io_.err = out_;
    io_.interface_renderer = &renderer();
    io_.start_output = [] { return std::expected<audio::AudioOutput, std::string>(std::unexpected("silent")); };
}

// The walk's world renderer was made on the base fixture's device, so the walk goes before the
// base's teardown.
void ServiceWalkGpu::TearDown() {
    walk_.reset();
    if (out_ != nullptr) std::fclose(out_);
    FrontTest::TearDown();
}

// Both ticks are equal, so the report shows no prediction ahead of the world. The clock moves
// before the report is stamped, which gives report and frame the same time.
void ServiceWalkGpu::stand_at(float x, float z) {
    walk::world_event::OwnMovement own;
    own.predicted_tick = ++tick_;
    own.authoritative_tick = tick_;
    own.shown = Position{x, kGround, z};
    own.state.position = own.shown;
    own.state.grounded = true;
    clock_ += kFrameStep;
    own.at = clock_;
    ASSERT_TRUE(tx_.send(walk::WorldEvent{own}));
    ASSERT_TRUE(walk::frame(*walk_, true, io_));
}

// Takes the camera's place as a reference, lets a quarter of a second of frames pass and compares.
// With steps of 16,667 microseconds that is 15 frames, 250,005 microseconds. A camera that moved a
// millimetre or more gets a new reference on the next usable frame; after 3000 frames the test
// fails.
void ServiceWalkGpu::settle_at(float x, float z) {
    DVec3 eye{};
    bool held = false;  // `eye` is where the camera was `since` seconds ago
    double since = 0.0;
    for (int i = 0; i < 3000; ++i) {
        stand_at(x, z);
        // A fatal failure inside stand_at leaves only stand_at, so the loop has to stop itself.
        if (HasFatalFailure()) return;
        const std::optional<walk::PlaybackFrame>& shown = walk_->frame.shown;
        const std::optional<CameraView> camera = walk::frame_camera(walk_->frame);
        // No measuring until the playback is within a millimetre of the target, or a camera still
        // waiting for the character could pass as resting.
        if (!shown || !camera || std::hypot(shown->position[0] - x, shown->position[2] - z) > 1e-3) continue;
        if (!held) {
            eye = camera->eye;
            held = true;
            since = 0.0;
            continue;
        }
        since += walk_->frame.dt;
        if (since < 0.25) continue;
        const double moved = std::hypot(camera->eye[0] - eye[0], camera->eye[1] - eye[1], camera->eye[2] - eye[2]);
        if (moved < 1e-3) return;
        held = false;
    }
    ADD_FAILURE() << "the camera never came to rest at " << x << ", " << z;
}

std::string ServiceWalkGpu::last_hud_line() {
    const std::string lines = read_back(out_);
    const std::size_t at = lines.rfind("walk_hud surfaces=");
    if (at == std::string::npos) return {};
    // If the last line has no newline yet, the count becomes huge and substr cuts it at the end of
    // the text.
    return lines.substr(at, lines.find('\n', at) - at);
}

}  // namespace qm::walk_testing
