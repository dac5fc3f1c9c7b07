#include "qm_client/walk/testing/service_walk.hpp"

#include <memory>
#include <utility>

#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/sample_world.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::walk_testing {

void ServiceWalkGpu::SetUp() {
    FrontTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    auto sample = sample_world(renderer().device(), kWidth, kHeight);
    ASSERT_TRUE(sample) << sample.error();
    walk_.emplace(make_walk(session_testing::shared_sample_pack()));
    walk::Walk& walk = *walk_;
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
    auto [tx, rx] = channel::unbounded<walk::WorldEvent>();
    walk.events_rx.emplace(std::move(rx));
    tx_ = std::move(tx);
    ASSERT_TRUE(tx_.send(walk::WorldEvent{std::move(sample->loaded)}));
    auto environment = std::make_shared<qm::Environment>();
    environment->unix_seconds = 1774017960;
    ASSERT_TRUE(tx_.send(walk::WorldEvent{walk::world_event::Environment{environment}}));

    out_ = std::tmpfile();
    io_.out = out_;
    io_.err = out_;
    io_.interface_renderer = &renderer();
    io_.start_output = [] { return std::expected<audio::AudioOutput, std::string>(std::unexpected("silent")); };
}

void ServiceWalkGpu::TearDown() {
    walk_.reset();
    if (out_ != nullptr) std::fclose(out_);
    FrontTest::TearDown();
}

void ServiceWalkGpu::stand_at(float x, float z) {
    walk::world_event::OwnMovement own;
    own.predicted_tick = ++tick_;
    own.authoritative_tick = tick_;
    own.shown = Position{x, kGround, z};
    own.state.position = own.shown;
    own.state.grounded = true;
    own.at = walk::FrameClock::now();
    ASSERT_TRUE(tx_.send(walk::WorldEvent{own}));
    ASSERT_TRUE(walk::frame(*walk_, true, io_));
}

std::string ServiceWalkGpu::last_hud_line() {
    const std::string lines = read_back(out_);
    const std::size_t at = lines.rfind("walk_hud surfaces=");
    if (at == std::string::npos) return {};
    return lines.substr(at, lines.find('\n', at) - at);
}

}  // namespace qm::walk_testing
