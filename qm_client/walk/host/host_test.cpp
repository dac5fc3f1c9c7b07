// test-labels: walk
#include "qm_client/walk/host/host.hpp"

#include <gtest/gtest.h>

#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::host {
namespace {

using settings_sync::Operation;
namespace cmd = world_client::command;

// Builds a walk on a temporary folder and checks how its connection state becomes a key and how
// settings requests are numbered, queued and answered. The request test plays the session's part:
// it finds the commands on the link, answers through the sender stored there and reads the reply
// from the slot the walk kept.
TEST(HostTest, StatusKeysFollowThePhaseAndTheKnownStop) {
    struct Case {
        walk::SessionPhase phase;
        bool stop_known;
        std::uint8_t stop_kind;
        std::string_view key;
    };
    // The InWorld row shows that a known stop counts only while reconnecting, and the first
    // Reconnecting row that the stop kind is not read until the stop is known.
    const Case cases[] = {
        {walk::phase::Entering{}, false, 255, "world_connecting"},
        {walk::phase::Queued{3}, false, 255, "world_queue"},
        {walk::phase::InWorld{}, true, 1, "world_connecting"},
        {walk::phase::Reconnecting{}, false, 1, "world_reconnecting"},
        {walk::phase::Reconnecting{}, true, 255, "world_stopped"},
        {walk::phase::Reconnecting{}, true, 0, "world_restarting"},
        {walk::phase::Reconnecting{}, true, 1, "world_stopped_update"},
        {walk::phase::Reconnecting{}, true, 2, "world_stopped_maintenance"},
    };
    const testing::TempFolder folder;
    walk::Walk walk = walk_testing::make_walk(folder.path());
    EXPECT_EQ(status_key(walk), "world_connecting");  // a new walk is entering
    for (const Case& c : cases) {
        SCOPED_TRACE(walk::to_string(c.phase));
        walk.phase = c.phase;
        walk.stop_known = c.stop_known;
        walk.stop_kind = c.stop_kind;
        EXPECT_EQ(status_key(walk), c.key);
    }
}

TEST(HostTest, RequestsOfOneFrameAreNumberedOnFromTheCounter) {
    const testing::TempFolder folder;
    walk::Walk walk = walk_testing::make_walk(folder.path());
    // The counter is raised before it is used, so 41 leads to requests 42 and 43.
    walk.request_counter = 41;
    const Operation first{Operation::ReadSection{"interface"}};
    const Operation second{Operation::ReadMacros{false}};
    send_request(walk, first);
    send_request(walk, second);
    EXPECT_EQ(walk.request_counter, 43u);
    ASSERT_EQ(walk.in_flight_syncs.size(), 2u);
    EXPECT_EQ(walk.in_flight_syncs[0].operation, first);
    EXPECT_EQ(walk.in_flight_syncs[1].operation, second);

    // Taken only after both sends, because send_request locks the same mutex and it is not
    // recursive. It is held to the end, since a and b refer into the link's queue.
    auto link = walk.host_link->lock();
    ASSERT_EQ(link->commands.size(), 2u);
    auto& a = std::get<cmd::SettingsSync>(link->commands[0]);
    auto& b = std::get<cmd::SettingsSync>(link->commands[1]);
    EXPECT_EQ(a.request.request, 42u);
    EXPECT_EQ(b.request.request, 43u);
    EXPECT_EQ(b.request.operation, second);
    EXPECT_EQ(world_client::variant_number(link->commands[0]), 27u);
    // The reply reaches the slot the walk keeps.
    settings_sync::Reply reply;
    reply.id = 9;
    ASSERT_TRUE(std::move(a.reply).send(reply));
    EXPECT_EQ(walk.in_flight_syncs[0].reply.try_receive(), reply);
}

}  // namespace
}  // namespace qm::host
