// test-labels: session_events
#include "qm_client/walk/session/observed.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_client/walk/session/update.hpp"
#include "qm_formats/continent.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm::session {
namespace {

using session_testing::SessionRig;
namespace we = walk::world_event;

// Coordinates are in 1/64 m. The roll direction is given a value other than its default so that
// comparing whole records also notices a field lost on the way.
wire::ChangedSlot entry(std::uint64_t entity, std::uint32_t tick, std::int32_t x, std::int32_t y, std::int32_t z,
                        std::optional<std::uint64_t> platform = std::nullopt) {
    wire::ChangedSlot e;
    e.entity_id = entity;
    e.tick = tick;
    e.record.x = x;
    e.record.y = y;
    e.record.z = z;
    e.record.platform = platform;
    e.record.roll_direction = 3;
    return e;
}

// Each test starts with a session that has taken in its connection message, which sets the tick
// rate that route times and the forgetting of flights depend on.
class ObservedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rig_.send(session_testing::connected());
        ASSERT_TRUE(update(s()));
        // Events of the connection are thrown away so that a test sees just those of its
        // snapshots.
        rig_.take_events();
    }

    Session& s() { return *rig_.session; }

    // One snapshot carrying `entries`; the events it sent after its snapshot tick.
    std::vector<walk::WorldEvent> place(std::uint32_t tick, std::vector<wire::ChangedSlot> entries) {
        auto snapshot = session_testing::snapshot(tick);
        snapshot.sample.changed = std::move(entries);
        rig_.send(snapshot);
        EXPECT_TRUE(update(s()));
        auto events = rig_.take_events();
        EXPECT_FALSE(events.empty());
        // The first event is the snapshot's tick, which comes with each snapshot and is of no
        // interest here.
        if (!events.empty()) events.erase(events.begin());
        return events;
    }

    SessionRig rig_ = SessionRig::make();
};

TEST_F(ObservedTest, EntriesArePlacedAndHandedOnAsTheyCame) {
    // In 1/64 m, 64 is 1 m, 640 is 10 m and -32 is half a metre the other way.
    const auto events = place(10, {entry(5, 10, 64, 640, -32), entry(6, 10, 1, 2, 3)});
    ASSERT_EQ(events.size(), 1u);
    const auto& moved = std::get<we::Movements>(events[0]).entries;
    ASSERT_EQ(moved.size(), 2u);
    // The event still holds the raw units: placing an entry fills the track and leaves the record
    // alone.
    EXPECT_EQ(moved[0].record, entry(5, 10, 64, 640, -32).record);
    const Track& track = s().observed.at(5);
    EXPECT_EQ(track.x, 1.0);
    EXPECT_EQ(track.y, 10.0);
    EXPECT_EQ(track.z, -0.5);
    EXPECT_EQ(s().states, 2u);

    EXPECT_TRUE(place(11, {}).empty()) << "a snapshot without entries sends no movements";
}

// The platform lookup fails in two ways, first because there is no world and then because the
// world lacks that id. Neither may count a state or leave a track.
TEST_F(ObservedTest, EntriesOnAnUnknownPlatformAreSkipped) {
    place(10, {entry(5, 10, 0, 0, 0, 7)});
    EXPECT_EQ(s().states, 0u) << "no world";
    s().world = session_testing::block_world();
    const auto events = place(11, {entry(5, 11, 0, 0, 0, 7)});
    EXPECT_EQ(s().states, 0u) << "the world has no platform 7";
    EXPECT_FALSE(s().observed.contains(5));
    ASSERT_EQ(events.size(), 1u) << "the walk still gets the entry";
}

TEST_F(ObservedTest, PlatformEntriesAreTurnedWithThePlatform) {
    s().world = session_testing::block_world();
    const std::vector<PathNode>& path = s().world->platforms.platforms.at(0).path;
    // At tick 140 the platform waits at its second node, turned a quarter.
    const continent::PathPose pose = continent::pose_on_path(path, 140 * 65536ull);
    // The expected values below hold for a quarter turn only, so the pose is checked first.
    ASSERT_EQ(pose.heading, 16384);
    // The offset is 1 m along the platform's x and 2 m up. Turned a quarter, the first part points
    // along z, which is why z gains the metre and x gains nothing.
    place(140, {entry(5, 140, 64, 128, 0, packgen::kPlatformId)});
    const Track& track = s().observed.at(5);
    // The cosine of a quarter turn is not exactly 0 in floating point, so x and z need a
    // tolerance; the height is only added and is compared exactly.
    EXPECT_NEAR(track.x, pose.position.x, 1e-9);
    EXPECT_NEAR(track.z, pose.position.z + 1.0, 1e-9);
    EXPECT_EQ(track.y, static_cast<double>(pose.position.y) + 2.0);
    EXPECT_EQ(track.platform, packgen::kPlatformId);
}

TEST_F(ObservedTest, RidersPastTheirRoutesEndStandAtItsLastNode) {
    auto route = std::make_shared<FlightRoute>();
    route->points = {1, 2};
    route->path.id = 77;
    // The legs take 60 and 40 ticks, so the whole route is 100 path ticks long.
    route->path.path = {{{0, 5, 0}, 0, 0, 60}, {{10, 5, 0}, 0, 0, 40}, {{20, 5, 0}, 16384, 0, 0}};
    // Both riders depart at tick 100 on the same route, the second one backwards, so that one
    // snapshot shows both ends of it.
    s().riders[5] = Rider{route, 100, 200, false, 0};
    s().riders[6] = Rider{route, 100, 200, true, 0};
    // 200 ticks at 20 a second are 200 path ticks: twice the route's length.
    place(300, {entry(5, 300, 64, 0, 0, 77), entry(6, 300, 64, 0, 0, 77), entry(7, 300, 0, 0, 0, 77)});
    const Track& forward = s().observed.at(5);
    EXPECT_NEAR(forward.x, 20.0, 1e-9);  // the last node, turned a quarter
    EXPECT_NEAR(forward.z, 1.0, 1e-9);
    EXPECT_EQ(forward.y, 5.0);
    const Track& reversed = s().observed.at(6);
    // The elapsed time is capped at 100, and a reversed rider stands at 100 - 100 = 0, the first
    // node. Half a turn makes its offset of 1 m point to -x.
    EXPECT_NEAR(reversed.x, -1.0, 1e-9);  // the first node, turned half a turn
    EXPECT_NEAR(reversed.z, 0.0, 1e-9);
    EXPECT_FALSE(s().observed.contains(7)) << "no rider record and no world";
    // Halfway along the first leg, 30 path ticks after the departure.
    place(301, {entry(5, 130, 0, 0, 0, 77)});
    // The snapshot is of tick 301 but the entry of tick 130, and the entry's tick decides: 30 of
    // 60 ticks along a leg of 10 m is 5 m.
    EXPECT_NEAR(s().observed.at(5).x, 5.0, 1e-6);
}

// One entity steps off a platform, repeats a tick and then moves a little, which covers a measured
// step with a frame change, an unmeasured one, and one too short to matter.
TEST_F(ObservedTest, StepsAndFrameChangesAreMeasured) {
    s().world = session_testing::block_world();
    place(10, {entry(5, 10, 0, 0, 0, packgen::kPlatformId)});
    const Track on = s().observed.at(5);
    place(12, {entry(5, 12, 300 * 64, 20 * 64, 300 * 64)});  // stepped off
    EXPECT_EQ(s().frame_changes, 1u);
    // Both positions are world positions, and the distance is halved because the entries are two
    // ticks apart.
    const double step = std::sqrt(std::pow(300.0 - on.x, 2) + std::pow(20.0 - on.y, 2) + std::pow(300.0 - on.z, 2)) / 2;
    EXPECT_DOUBLE_EQ(s().widest_step_at_frame_change_m_per_tick, step);
    EXPECT_DOUBLE_EQ(s().widest_step_m_per_tick, step);

    place(13, {entry(5, 12, 0, 0, 0)});  // the same tick again: replaced, not measured
    // A zero tick gap must skip the measurement, which would divide by it, yet the newer placement
    // still takes over.
    EXPECT_EQ(s().observed.at(5).x, 0.0);
    EXPECT_DOUBLE_EQ(s().widest_step_m_per_tick, step);
    place(14, {entry(5, 14, 64, 0, 0)});
    EXPECT_EQ(s().frame_changes, 1u);
    EXPECT_DOUBLE_EQ(s().widest_step_m_per_tick, step) << "half a metre a tick is not wider";
    // Placements are counted, not distinct ticks, so the repeated tick 12 counts twice.
    EXPECT_EQ(s().states, 4u);
}

TEST_F(ObservedTest, ArrivedFlightsAreForgottenFiveSecondsLater) {
    s().riders[5] = Rider{nullptr, 50, 100, false, 0};
    // At 20 ticks a second the limit is 100 ticks: 99 after the arrival the flight is still kept,
    // and at exactly 100 it goes.
    s().authoritative_tick = 199;
    drop_arrived_riders(s());
    EXPECT_TRUE(s().riders.contains(5));
    s().authoritative_tick = 200;
    drop_arrived_riders(s());
    EXPECT_FALSE(s().riders.contains(5));
    // The arrival lies 16 ticks before the counter wraps, so tick 50 is 16 + 50 = 66 ticks later
    // and under the limit.
    s().riders[6] = Rider{nullptr, 0xFFFFFF00u, 0xFFFFFFF0u, false, 0};
    s().authoritative_tick = 50;  // 66 ticks after an arrival across the wrap
    drop_arrived_riders(s());
    EXPECT_TRUE(s().riders.contains(6));
}

}  // namespace
}  // namespace qm::session
