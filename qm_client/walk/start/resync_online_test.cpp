// test-labels: walk world_client
// Queues overrun by a flood over an online walk: the world network thread and the session
// thread against the loopback world, with queue bounds small enough for one burst to overrun
// them and the walk's frame run every 16 ms as the desktop runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "qm_client/walk/testing/online_walk.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kSmallBound = 32;

session::QueueBounds small_world_events() {
    session::QueueBounds bounds;
    bounds.world_events = kSmallBound;
    return bounds;
}

// `count` creatures in slots 0.. with ids from `first`: one frame, one world event each.
void spawn(net::testing::WorldServer& world, std::uint64_t first, std::uint16_t count) {
    wire::event::SlotChanges changes;
    changes.tick = net::testing::default_server_hello().clock_tick;
    for (std::uint16_t slot = 0; slot < count; ++slot) changes.spawned.push_back({slot, first + slot, 1, 7});
    const wire::ServerEvent event{std::move(changes)};
    world.send(wire::encode::event_kind(event), wire::encode::encode_event(event, 8));
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class ResyncOnline : public walk_testing::OnlineWalkTest {
  protected:
    std::string walk_lines() const {
        std::fflush(sink_);
        std::rewind(sink_);
        std::string text;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, sink_)) > 0;) text.append(buffer, n);
        return text;
    }
    std::set<std::uint64_t> entity_ids() const {
        std::set<std::uint64_t> ids;
        for (const auto& [id, entity] : walk_->entities) ids.insert(id);
        return ids;
    }
};

TEST_F(ResyncOnline, AnOverrunQueueStartsAFreshSessionWhoseStateReplacesTheWalks) {
    ::testing::internal::CaptureStdout();
    auto& server = start_walk(small_world_events());
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await frames_until([&] { return server.joined(); }));
        spawn(server, 1000, 200);
        EXPECT_TRUE(co_await frames_until([&] { return server.log().hellos.size() == 2 && server.joined(); }));
        spawn(server, 5000, 2);
        EXPECT_TRUE(co_await frames_until([&] { return entity_ids() == std::set<std::uint64_t>{5000, 5001}; }));
        EXPECT_FALSE(stopped_.has_value());
    });
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(count_of(out, "walk resync list=world_events dropped="), 1u) << out;
    EXPECT_EQ(count_of(out, " bound=" + std::to_string(kSmallBound) + "\n"), 1u) << out;
    EXPECT_EQ(count_of(out, "walk dropped list=world_events"), 0u) << out;
    EXPECT_EQ(count_of(out, "resumed=false"), 2u) << out;
    EXPECT_EQ(count_of(out, "resumed=true"), 0u) << out;
    EXPECT_NE(walk_lines().find("walk link=Reconnecting"), std::string::npos) << walk_lines();

    const net::testing::WorldServerLog& log = server.log();
    ASSERT_EQ(log.hellos.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<wire::NewSessionForm>(log.hellos[1].form));
    ASSERT_FALSE(log.ends.empty());
    EXPECT_EQ(log.ends[0].code, 0u);
    EXPECT_EQ(log.ends[0].reason, "resync");
}

TEST_F(ResyncOnline, AWorldThatFloodsEverySessionEndsTheWalkAfterThreeResyncs) {
    auto& server = start_walk(small_world_events());
    std::size_t flooded = 0;
    run([&]() -> asio::awaitable<void> {
        // Every session the world starts is flooded at once.
        const bool ended = co_await frames_until([&] { return stopped_.has_value(); }, [&] {
            if (server.joined() && server.log().hellos.size() > flooded) {
                flooded = server.log().hellos.size();
                spawn(server, 1000 * flooded, 200);
            }
        });
        EXPECT_TRUE(ended);
    });
    ASSERT_TRUE(stopped_.has_value());
    EXPECT_NE(stopped_->detail.find("the world sent more than the client could keep up with"), std::string::npos)
        << stopped_->detail;
    // The first session and three fresh ones; the fourth resync ends the world instead.
    EXPECT_EQ(server.log().hellos.size(), 4u);
}

}  // namespace
}  // namespace qm::walk
