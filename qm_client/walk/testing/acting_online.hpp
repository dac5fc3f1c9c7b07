#pragma once

// An online walk whose own character the loopback world moves: a peer answers every input with
// the state it leads to, so the session predicts, steps its collision world and has its ticks
// acknowledged. Key events go through the in-world dispatcher and a walk frame runs every 16 ms,
// as the desktop runs them; what the world hears is read off the loopback server's log.

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qm_client/walk/desktop/world_input.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/session/testing/move_peer.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"
#include "qm_proto/play/play_request.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::walk_testing {

inline constexpr std::uint32_t kActingFirstTick = 1000;
inline constexpr std::uint64_t kDoor = 0x51;
inline constexpr std::uint32_t kActionUse = 33;
inline const Position kActingSpawn{0.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};

// The sample pack with a door beside the spawn: a switched slab 1.5 m east of it, 2 m wide.
const std::filesystem::path& door_pack();

// Another character `metres` east of the spawn; engageable.
walk::WalkEntity other_at(double metres);

class ActingOnlineWalk : public world_client::testing::WorldClientFixture {
  protected:
    void TearDown() override;

    // The loopback world with its moving peer, and the walk on `pack` against it.
    net::testing::WorldServer& start_walk(const std::filesystem::path& pack = door_pack());

    // Joined, welcomed at the spawn and predicting in the world, with a character in play.
    asio::awaitable<bool> enter(net::testing::WorldServer& server);
    // The chosen character in play, its panel closed, as the play event of its choice leaves it.
    void choose_character();
    // The world's welcome at the spawn and the peer's first snapshot of the own character.
    void welcome(net::testing::WorldServer& server);

    // Runs the walk's frame every 16 ms, with `others_` in its entity table and the arrival's
    // intro over, until `done` holds; false after `limit`.
    asio::awaitable<bool> frames_until(std::function<bool()> done,
                                       std::chrono::seconds limit = std::chrono::seconds(60));

    // A press and release of the key of that name, through the in-world dispatcher.
    void key(std::string_view name);

    static std::vector<PlayRequest> requests(const net::testing::WorldServer& server);
    template <typename T>
    static std::vector<PlayRequest> requests_of(const net::testing::WorldServer& server) {
        std::vector<PlayRequest> out;
        for (PlayRequest& r : requests(server)) {
            if (std::holds_alternative<T>(r.action)) out.push_back(std::move(r));
        }
        return out;
    }
    // The actions of the action presses the world has read, in order.
    static std::vector<std::uint32_t> presses(const net::testing::WorldServer& server);
    // The press numbers of the action presses of `action` the world has read, in order.
    static std::vector<std::uint32_t> press_numbers(const net::testing::WorldServer& server, std::uint32_t action);

    // The world's play event answering `press`, with the character still in play.
    void answer_play(net::testing::WorldServer& server, std::uint32_t press, std::uint32_t error);

    std::optional<std::string> prompt() const;

    std::optional<session_testing::MovePeer> peer_;
    std::optional<walk::Walk> walk_;
    std::optional<walk::Stopped> stopped_;
    std::map<std::uint64_t, walk::WalkEntity> others_;
    walk::FrameIo io_;
    std::FILE* sink_ = nullptr;
    desktop::ActiveLoop loop_{[] { return walk::WalkClock::now(); }};
    walk::WorldInputConsumers consumers_;
};

}  // namespace qm::walk_testing
