#pragma once

// An online walk for tests: started against a loopback world with the test tickets, the test
// PKI's roots pinned and timings short enough for a test.

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/session/session.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_net/testing/test_pki.hpp"
#include "qm_net/client_config.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"
#include "qm_proto/settings/settings_sync.hpp"

namespace qm::walk_testing {

// One settings request as the world read it: its number and its operation.
struct SettingsAsk {
    std::uint64_t request = 0;
    settings_sync::Operation operation;
};
// The request of a settings frame's payload; none when it does not read as one.
std::optional<SettingsAsk> settings_ask_of(const std::string& payload);

// Starts the walk's session and world network thread towards the world at `config`.
void start_online(walk::Walk& walk, const net::ClientConfig& config,
                  std::shared_ptr<world_client::testing::TestTickets> tickets, const net::testing::TestPki& pki,
                  const session::QueueBounds& bounds = {});

// A walk on the shared sample pack against the loopback world, its frame run as the desktop
// runs it.
class OnlineWalkTest : public world_client::testing::WorldClientFixture {
  protected:
    void TearDown() override;

    // Starts the loopback world and the walk against it.
    net::testing::WorldServer& start_walk(const session::QueueBounds& bounds = {});

    // Runs the walk's frame every 16 ms, `before_each` first, until `done` holds; false after
    // `limit`. A frame that stops the walk keeps its reason in `stopped_`.
    asio::awaitable<bool> frames_until(std::function<bool()> done, std::function<void()> before_each = {},
                                       std::chrono::seconds limit = std::chrono::seconds(60));

    // The payloads of the frames of a kind that the world has read, in order.
    static std::vector<std::string> sent_of(const net::testing::WorldServer& server, std::uint16_t kind);

    play::Play& play() { return *walk_->play; }

    std::optional<walk::Walk> walk_;
    std::optional<walk::Stopped> stopped_;
    walk::FrameIo io_;
    std::FILE* sink_ = nullptr;
};

// The entity that ResidentWalkTest shows as its resident.
inline constexpr std::uint64_t kResident = 77;

// The same walk beside a resident: the townsfolk table has one (when the pack has none), and
// each frame the world shows resident `kResident` `distance` metres east of the player at the
// origin.
class ResidentWalkTest : public OnlineWalkTest {
  protected:
    net::testing::WorldServer& start_walk();
    void place(double distance);
    asio::awaitable<bool> frames_until(std::function<bool()> done, double distance = 3.0);
};

}  // namespace qm::walk_testing
