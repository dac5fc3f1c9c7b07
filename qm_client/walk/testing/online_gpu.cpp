/*
 * Runs an online walk that really draws, inside a coroutine that gives the executor a turn between
 * frames. SetUp makes the device, the interface renderer and the output sink; start_walk builds
 * the walk on that device and connects it; in_world then waits for the join, sends the welcome and
 * waits for a drawn continent. Tests go on with frames_until, which keeps the first stop reason in
 * `stopped_`. TearDown undoes this in reverse and fails the test on unexpected validation errors.
 */
#include "qm_client/walk/testing/online_gpu.hpp"

#include <cstdlib>

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "qm_client/walk/pick/pick.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/online_walk.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::walk_testing {

using namespace std::chrono_literals;

void OnlineGpuWalk::SetUp() {
    WorldClientFixture::SetUp();
    // A skip or fatal failure in the base only returns from the base's function, so it has to be
    // checked here before the device is made.
    if (IsSkipped() || HasFatalFailure()) return;
    instance_ = gpu::testing::validated_instance(log_);
    auto made = front::FrontRenderer::create(*instance_, std::nullopt, kWidth, kHeight);
    ASSERT_TRUE(made.has_value()) << made.error();
    interface_.emplace(std::move(*made));
    sink_ = std::tmpfile();
    // The walk's lines go to the test's own error output when QM_DEBUG_WALK is set.
    io_.out = std::getenv("QM_DEBUG_WALK") ? stderr : sink_;
    io_.err = std::getenv("QM_DEBUG_WALK") ? stderr : sink_;
    // This points into the optional, so `interface_` must stay filled for as long as frames run
    // with `io_`.
    io_.interface_renderer = &*interface_;
    // The hook answers with an error, so no frame opens a sound device through it.
    io_.start_output = [] { return std::expected<audio::AudioOutput, std::string>(std::unexpected("silent")); };
}

// The order matters: the walk owns a world renderer made on the interface's device, so it goes
// first, then the device finishes its work, then the renderer and the instance go. Each member is
// tested because SetUp may have returned early.
void OnlineGpuWalk::TearDown() {
    if (walk_) {
        EXPECT_TRUE(end_walk(walk_));
    }
    walk_.reset();
    if (interface_) {
        // As long as a read-back waits: a software device beside a full machine is slow.
        auto done = interface_->device().poll(gpu::PollType::wait_all(std::chrono::seconds(90)));
        EXPECT_TRUE(done.has_value());
    }
    interface_.reset();
    instance_.reset();
    if (sink_) std::fclose(sink_);
    // The instance was created with this log, so the log is read after the instance is gone, and
    // under its mutex. A test that provokes validation errors sets `expected` to skip the check.
    std::lock_guard lock(log_->mutex);
    if (!log_->expected) {
        EXPECT_TRUE(log_->errors.empty()) << log_->errors.size() << " validation errors";
    }
}

net::testing::WorldServer& OnlineGpuWalk::start_walk(net::testing::WorldServerOptions options) {
    auto& server = start_server(std::move(options));
    walk_.emplace(make_walk(session_testing::shared_sample_pack()));
    auto world = world::create_world_renderer(interface_->device(), gpu::TextureFormat::rgba8unorm_srgb, kWidth,
                                              kHeight, false);
    // ASSERT macros need a function returning void, so a failure is only recorded here and the
    // walk goes on without a world renderer.
    EXPECT_TRUE(world) << world.error();
    if (world) walk_->world_renderer = walk::WorldRendererBox(new world::WorldRenderer(std::move(*world)));
    walk_->frame.window = walk::WindowMetrics{kWidth, kHeight, 1.0, true};
    // The globe behind the arrival is another test's; the night theme and still motion keep
    // the pictures where the probes look.
    walk_->frame.planet_globe = [](const overview::Planet&, const overview::ContinentOverview&) {
        return std::expected<void, std::string>();
    };
    walk_->interface.day_theme = false;
    walk_->reduced_motion = 1;
    // Starting comes last, once the renderer, the window and the still settings that the frames
    // read are in place.
    start_online(*walk_, config_for(server.address()), tickets, pki());
    return server;
}

// The callbacks are taken by value so that they live in the coroutine's own frame across
// suspensions; whatever they capture by reference must still outlive the wait.
asio::awaitable<bool> OnlineGpuWalk::frames_until(std::function<bool()> done, std::function<void()> before) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (before) before();
        // After a stop no further frame runs, but `before` and `done` are still called, so a test
        // can wait for the stop itself.
        if (!stopped_) {
            if (walk::FrameResult result = walk::frame(*walk_, true, io_); !result) stopped_ = result.error();
        }
        if (done()) co_return true;
        timer.expires_after(16ms);
        co_await timer.async_wait(asio::use_awaitable);
    }
    co_return false;
}

asio::awaitable<bool> OnlineGpuWalk::in_world(net::testing::WorldServer& server, Position at) {
    // A character in play with its panel closed, as after the character choice.
    const auto stand = [&] {
        stand_at(at);
        // Runs before each frame but fills in the character only when there is none, so later
        // changes to it last, while the position is set anew each time.
        if (walk_->play && !walk_->play->snapshot.character) {
            walk_->play->snapshot.character = Character{};
            walk_->play->snapshot.character->id = 77;
            walk_->play->snapshot.character->name = "Play Here";
            // Standing: with no health the HUD holds the downed card over the middle of the
            // window, where it takes the pointer.
            walk_->play->snapshot.character->hp = 100;
            walk_->play->panel_open = 0;
        }
    };
    // The welcome is sent only after the world has seen the join. A timeout here returns false
    // without recording a failure of its own.
    if (!co_await frames_until([&] { return server.joined(); }, stand)) co_return false;
    // The welcome names the continent the walk loads and draws.
    const wire::ServerEvent welcome{wire::event::Welcome{session_testing::welcome_at(at)}};
    server.send(wire::encode::event_kind(welcome), wire::encode::encode_event(welcome, kHelloSlotBits));
    // Being in the world is not enough: picking and probing pixels also need the continent
    // installed in the renderer and a camera for the frame.
    const bool drawn = co_await frames_until([&] {
        return std::holds_alternative<walk::phase::InWorld>(walk_->phase) && walk_->world_renderer &&
               walk_->world_renderer->continent() != nullptr && walk::frame_camera(walk_->frame).has_value();
    }, stand);
    if (!drawn) {
        ADD_FAILURE() << "not drawing the world: phase " << walk_->phase.index() << ", continent "
                      << (walk_->world_renderer && walk_->world_renderer->continent() != nullptr) << ", camera "
                      << walk::frame_camera(walk_->frame).has_value() << ", frames "
                      << walk_->frame.world_frames_drawn << ", own " << walk_->frame.own.has_value() << ", track "
                      << walk_->frame.track.size() << ", tick rate " << walk_->frame.tick_rate << ", stopped "
                      << (stopped_ ? stopped_->detail : std::string("no"));
    }
    // The arrival's intro would take the test's first clicks.
    walk_->entry_state.reset();
    walk_->input_block_latch = 0;
    co_return drawn;
}

// Replaces the whole report, so anything but the position and the ground contact falls back to its
// default. Needs a started walk.
void OnlineGpuWalk::stand_at(Position own) {
    walk_->frame.own = walk::OwnReport{};
    walk_->frame.own->state.position = own;
    walk_->frame.own->state.grounded = true;
}

std::vector<std::string> OnlineGpuWalk::sent_of(const net::testing::WorldServer& server, std::uint16_t kind) {
    std::vector<std::string> out;
    for (const auto& f : server.log().frames) {
        if (f.kind == kind) out.emplace_back(f.payload.begin(), f.payload.end());
    }
    return out;
}

}  // namespace qm::walk_testing
