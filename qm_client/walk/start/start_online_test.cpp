// test-labels: walk
// An online walk against the loopback world peer: the world network thread and the session
// thread on the sample pack, with a peer that answers every input with the state it leads to.
#include <gtest/gtest.h>

#include <cstdio>

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/session/movement.hpp"
#include "qm_client/walk/session/server_params.hpp"
#include "qm_client/walk/session/testing/move_peer.hpp"
#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/start/start.hpp"
#include "qm_client/walk/testing/online_walk.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"
#include "qm_proto/wire/bits.hpp"
#include "qm_proto/wire/frame.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"
#include "qm_proto/wire/testing/snapshot_writer.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
namespace we = world_event;

// The server's hello and the peer both start at this tick: start_walk_on puts it in
// `hello.clock_tick`, and each test hands it to its MovePeer. Change it here only, or the two
// count from different ticks.
constexpr std::uint32_t kFirstTick = 1000;

// Shared by the peer and the welcome, so that both place the character at the same point. The
// first test also compares against it to see that walking moved the character.
const Position kStartSpawn{0.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};

using session_testing::MovePeer;

// Reads the decimal digits that directly follow the first occurrence of `key`. With the key
// `"press":`, the text `"press":7,` gives 7, while `"press": 7` gives nothing, because spaces are
// not skipped.
std::optional<std::uint32_t> number_after(std::string_view text, std::string_view key) {
    const auto at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::uint32_t n = 0;
    bool any = false;
    for (std::size_t i = at + key.size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + static_cast<std::uint32_t>(text[i] - '0');
        any = true;
    }
    // Tells a real 0 from a key with no digits behind it; `n` is 0 in both cases.
    return any ? std::optional(n) : std::nullopt;
}

// Holds one online walk and each event taken from it. A test makes its peer, calls start_walk_on,
// sends the welcome and the first snapshot from inside `run`, and resets `walk_` at its end while
// the fixture still stands.
class OnlineWalkTest : public world_client::testing::WorldClientFixture {
  protected:
    // The walk's events since the last call.
    void drain() {
        while (auto event = walk_->events_rx->try_receive()) seen_.push_back(std::move(*event));
    }
    // Copies the events of one type in order of arrival. `seen_` is not cleared, so the result
    // covers the whole test, and `back()` is the latest report.
    template <typename T>
    std::vector<T> seen_of() const {
        std::vector<T> out;
        for (const auto& e : seen_) {
            if (const auto* t = std::get_if<T>(&e)) out.push_back(*t);
        }
        return out;
    }
    // Drains before each check, so `done` judges the events that have arrived by that poll. `done`
    // is taken by value, which keeps it in the coroutine's frame while the wait is suspended.
    asio::awaitable<bool> until(std::function<bool()> done) {
        co_return co_await eventually([&] {
            drain();
            return done();
        }, 60s);
    }

    // A loopback world whose peer moves the own character, at time scale `scale_units` / 4096,
    // and a walk on the sample pack started online against it.
    net::testing::WorldServer& start_walk_on(MovePeer& peer, std::uint16_t scale_units = 4096) {
        net::testing::WorldServerOptions options;
        options.hello = net::testing::default_server_hello();
        options.hello.clock_tick = kFirstTick;
        options.hello.clock_rate = scale_units;
        // The callback holds `peer` by reference, so the peer has to outlive the answering of
        // datagrams.
        options.answer_datagram = [&peer](std::span<const std::uint8_t> d) { return peer.answer(d); };
        auto& server = start_server(std::move(options));
        // Snapshots come from the MovePeer here: the test sends the first one, and the peer's
        // answers to the inputs follow.
        server.set_snapshots(false);
        walk_.emplace(walk_testing::make_walk(session_testing::shared_sample_pack()));
        // The dereference is evaluated only when the expectation fails, which is just when the
        // optional holds a text.
        EXPECT_FALSE(walk_->loading_failure.has_value()) << *walk_->loading_failure;
        // The value before the world has reported anything; the half speed test relies on this to
        // show that its 0.5 came from the world.
        EXPECT_EQ(walk_->frame.animation_speed, 1.0f);
        walk_testing::start_online(*walk_, config_for(server.address()), tickets, pki());
        return server;
    }

    std::optional<Walk> walk_;
    std::vector<WorldEvent> seen_;
};

TEST_F(OnlineWalkTest, AWalkOnAWorldPredictsItsCharacterSendsItsPressesAndEndsWhenBanned) {
    MovePeer peer(session_testing::shared_sample_pack(), kStartSpawn, kFirstTick);
    auto& server = start_walk_on(peer);
    ASSERT_TRUE(walk_->session_thread.joinable());

    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await eventually([&] { return server.joined(); }, 60s));
        const wire::ServerEvent welcome{wire::event::Welcome{session_testing::welcome_at(kStartSpawn)}};
        const auto payload = wire::encode::encode_event(welcome, 8);
        server.send(wire::encode::event_kind(welcome), payload);
        server.send_datagram(peer.first_snapshot());

        // In the world, predicting: the comparisons rise and none of them drifts.
        EXPECT_TRUE(co_await until([&] {
            // Both lists are checked for being empty before `back()` is called on them, since the
            // first polls may run before any event arrives.
            const auto phases = seen_of<we::Phase>();
            const auto moves = seen_of<we::OwnMovement>();
            return !phases.empty() && phases.back().phase.index() == 2 && !moves.empty() && moves.back().compared >= 10;
        }));
        walk_->host_link->lock()->input = session_testing::walking(0);
        // The count so far is the baseline: if it stands at 10, the wait ends at 30 or more, so at
        // least 20 comparisons are made after walking was switched on.
        const std::uint64_t compared = seen_of<we::OwnMovement>().back().compared;
        EXPECT_TRUE(co_await until([&] { return seen_of<we::OwnMovement>().back().compared >= compared + 20; }));
        const auto moves = seen_of<we::OwnMovement>();
        EXPECT_EQ(moves.back().float_drift, 0u);
        EXPECT_EQ(moves.back().corrections_over_5cm, 0u);
        EXPECT_NE(moves.back().state.position, kStartSpawn);
        EXPECT_GT(peer.answered(), 20u);

        // Two play requests, then the use toggle: the press after them.
        {
            // One guard covers both requests, and the block ends it before the wait below; holding
            // it across the wait would keep the link locked against the side that takes the
            // requests.
            auto link = walk_->host_link->lock();
            link->play_requests.push_back(PlayRequest{});
            link->play_requests.push_back(PlayRequest{});
        }
        EXPECT_TRUE(co_await eventually([&] {
            // The log keeps the earlier frames, so each poll counts again from zero.
            std::size_t n = 0;
            for (const auto& f : server.log().frames) n += f.kind == wire::kKindPlayRequest ? 1 : 0;
            return n == 2;
        }, 60s));
        // Set only once both play requests have reached the server, which fixes the order of the
        // three presses.
        walk_->host_link->lock()->toggle = 1;
        std::optional<std::uint32_t> use_press;
        EXPECT_TRUE(co_await eventually([&] {
            for (const auto& f : server.log().frames) {
                if (f.kind != wire::kKindActionPress) continue;
                // The fields are read in wire order, the action and then the press number, 32 bits
                // each. A press with another action is passed over, and the poll goes on.
                wire::BitReader r(f.payload);
                auto action = r.read_bits(32);
                auto press = r.read_bits(32);
                if (action && press && *action == 33) use_press = static_cast<std::uint32_t>(*press);
            }
            return use_press.has_value();
        }, 60s));
        std::vector<std::uint32_t> numbers;
        for (const auto& f : server.log().frames) {
            if (f.kind != wire::kKindPlayRequest) continue;
            const std::string_view text(reinterpret_cast<const char*>(f.payload.data()), f.payload.size());
            if (auto n = number_after(text, "\"press\":")) numbers.push_back(*n);
        }
        EXPECT_EQ(numbers.size(), 2u);
        // ASSERT macros return from the function, which a coroutine does not allow, so a plain
        // `if` guards the indexing.
        if (numbers.size() == 2) {
            // Play requests and the use toggle draw on one press counter: if the first request is
            // 5, the second is 6 and the toggle is 7.
            EXPECT_EQ(numbers[1], numbers[0] + 1);
            EXPECT_EQ(use_press, numbers[0] + 2);
        }

        // The world bans the character: the walk is told why.
        server.close(2, "banned");
        EXPECT_TRUE(co_await until([&] { return !seen_of<Stopped>().empty(); }));
    });
    const auto stopped = seen_of<Stopped>();
    // Back in an ordinary function, ASSERT works again, and it guards the index below.
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].label, "world_banned");
    walk_.reset();
}

// A world running at half speed: the walk's receive step takes the world's time scale from the
// own movement reports, and the characters' clips run at that rate.
TEST_F(OnlineWalkTest, TheWalkAnimatesAtTheWorldsTimeScale) {
    // Half of the 4096 units that stand for full speed, so 2048 / 4096 = 0.5. The peer and the
    // hello must get the same scale.
    constexpr std::uint16_t kHalf = 2048;
    MovePeer peer(session_testing::shared_sample_pack(), kStartSpawn, kFirstTick, kHalf);
    auto& server = start_walk_on(peer, kHalf);
    std::FILE* quiet = std::tmpfile();
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await eventually([&] { return server.joined(); }, 60s));
        const wire::ServerEvent welcome{wire::event::Welcome{session_testing::welcome_at(kStartSpawn)}};
        server.send(wire::encode::event_kind(welcome), wire::encode::encode_event(welcome, 8));
        server.send_datagram(peer.first_snapshot());
        // The walk's own receive step, as its frame runs it.
        EXPECT_TRUE(co_await eventually([&] {
            // This step takes the walk's events itself, so the test must not also call `until` or
            // `drain`: an event taken by one is lost to the other.
            EXPECT_TRUE(receive::apply_world_events(*walk_, quiet, quiet));
            return walk_->frame.own.has_value();
        }, 60s));
        EXPECT_EQ(walk_->frame.animation_speed, 0.5f);
    });
    std::fclose(quiet);
    walk_.reset();
}

}  // namespace
}  // namespace qm::walk
