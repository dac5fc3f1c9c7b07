#pragma once

// An online walk drawn on the validated software device: the loopback world's walk on the
// sample pack, with a world renderer and an interface renderer of one size, so that the
// welcome's continent is drawn, picked and overlaid as in the program. Frames run every 16 ms
// as the desktop runs them, the player standing where the test puts them.

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"
#include "qm_render/front/front_renderer.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"

namespace qm::walk_testing {

class OnlineGpuWalk : public world_client::testing::WorldClientFixture {
  protected:
    static constexpr std::uint32_t kWidth = 1280;
    static constexpr std::uint32_t kHeight = 720;
    // The loopback world's slot width.
    static constexpr std::uint8_t kHelloSlotBits = 8;

    void SetUp() override;
    void TearDown() override;

    // Starts the walk towards a fresh loopback world; its welcome loads the sample continent.
    net::testing::WorldServer& start_walk(net::testing::WorldServerOptions options = {});
    // Drawn frames until `done` holds (checked after each) or a minute passes; `before` runs
    // before each frame.
    asio::awaitable<bool> frames_until(std::function<bool()> done, std::function<void()> before = {});
    // Until the walk is in the world, welcomed at `at` on the sample continent and drawing it.
    asio::awaitable<bool> in_world(net::testing::WorldServer& server, Position at);
    // The player at `own` (metres), as the world reports them.
    void stand_at(Position own);
    // The payloads of the frames of `kind` the world has read, as text.
    static std::vector<std::string> sent_of(const net::testing::WorldServer& server, std::uint16_t kind);

    front::FrontRenderer& interface() { return *interface_; }

    std::shared_ptr<gpu::testing::ValidationLog> log_ = std::make_shared<gpu::testing::ValidationLog>();
    std::optional<gpu::Instance> instance_;
    std::optional<front::FrontRenderer> interface_;
    std::optional<walk::Walk> walk_;
    std::optional<walk::Stopped> stopped_;
    walk::FrameIo io_;
    std::FILE* sink_ = nullptr;
};

}  // namespace qm::walk_testing
