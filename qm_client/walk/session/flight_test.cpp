// test-labels: prediction
#include "qm_client/walk/session/flight.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qm_client/walk/session/movement.hpp"
#include "qm_client/walk/session/testing/session_rig.hpp"

namespace qm::session {
namespace {

using session_testing::offline_mover;

// Two nodes: 40 path ticks from (100, 10, 100) to (120, 10, 100), none back.
std::shared_ptr<const FlightRoute> route() {
    auto r = std::make_shared<FlightRoute>();
    r->path.id = 77;
    // The zeros in the last node keep the route's total at 40 path ticks.
    r->path.path = {PathNode{{100, 10, 100}, 0, 0, 40}, PathNode{{120, 10, 100}, 0, 0, 0}};
    return r;
}

TEST(RideStateTest, FollowsTheRouteAndSetsDownAtTheArrival) {
    const CollisionWorld& world = session_testing::block_world();
    struct Case {
        const char* name;
        std::uint32_t n;
        bool reverse;
        std::optional<Position> at;
        MoveMode mode;
    };
    // Departure is 1000 and arrival 1040. At 20 ticks a second a tick is one path tick, so 1020 is
    // 20 of 40 and x is halfway between 100 and 120. An empty position means that no state is
    // expected.
    const Case cases[] = {
        {"before the departure", 999, false, std::nullopt, MoveMode::Walk},
        {"at the departure", 1000, false, Position{100, 10, 100}, MoveMode::Fly},
        {"halfway", 1020, false, Position{110, 10, 100}, MoveMode::Fly},
        {"the arrival", 1040, false, Position{120, 10, 100}, MoveMode::Walk},
        {"after the arrival", 1041, false, std::nullopt, MoveMode::Walk},
        {"reversed, at the departure", 1000, true, Position{120, 10, 100}, MoveMode::Fly},
        {"reversed, the arrival", 1040, true, Position{100, 10, 100}, MoveMode::Walk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rider rider{route(), 1000, 1040, c.reverse, 0};
        MoveState own;
        // Four ticks of a roll are left, so ride_state must take the mover's cooldown and not the
        // 0 in this state.
        own.roll = RollState{4, 0, 0, 0};
        const auto state = flight::ride_state(rider, c.n, 20, world, offline_mover(), own);
        ASSERT_EQ(state.has_value(), c.at.has_value());
        if (!state) continue;
        EXPECT_EQ(state->position, *c.at);
        EXPECT_EQ(state->mode, c.mode);
        EXPECT_EQ(state->grounded, c.mode == MoveMode::Walk);
        EXPECT_EQ(state->platform, c.mode == MoveMode::Fly ? std::optional<std::uint64_t>(77) : std::nullopt);
        // 39 is the mover's cooldown of 40 less the tick being computed, and it holds in flight as
        // on landing.
        EXPECT_EQ(state->roll, (RollState{0, 0, 39, 0})) << "a roll ends in its cooldown";
    }
    // At 40 ticks a second the same route takes 80 ticks.
    const Rider rider{route(), 1000, 1080, false, 0};
    // Tick 1040 was the arrival above; here 40 ticks are 20 path ticks, so the ride is only
    // halfway.
    EXPECT_EQ(flight::ride_state(rider, 1040, 40, world, offline_mover(), {})->position, (Position{110, 10, 100}));
}

// The movement step takes the ride's state whatever the input, then the input moves it again.
TEST(RideStateTest, AFlightLandsAtDeparturePlusFortyThenInputMovesIt) {
    auto rig = session_testing::SessionRig::make();
    Session& s = *rig.session;
    // The start at x 90 lies off the route, so x 100 after the first step shows that the ride set
    // the position.
    session_testing::make_ready(s, {90, 10, 100});
    // The key must be the own character's id, since own_flight looks it up by that. The first step
    // computes tick 101, which makes states[i] the state of tick 101 + i.
    s.riders[42] = Rider{route(), 101, 141, false, 0};
    // The input is held through the whole loop, so the flight has to ignore it until the landing.
    rig.host_link->lock()->input = session_testing::walking(16384);
    std::vector<MoveState> states;
    // Ticks 101 to 141 take 41 steps, with both ends of the ride included, and one more step shows
    // the walk.
    for (int i = 0; i < 42; ++i) {
        ASSERT_TRUE(step_movement(s));
        states.push_back(*s.own_state);
    }
    EXPECT_EQ(states[0].position, (Position{100, 10, 100}));
    EXPECT_EQ(states[0].mode, MoveMode::Fly);
    EXPECT_EQ(states[20].position, (Position{110, 10, 100}));
    EXPECT_EQ(states[40].position, (Position{120, 10, 100}));  // tick 141
    EXPECT_EQ(states[40].mode, MoveMode::Walk);
    EXPECT_TRUE(states[40].grounded);
    EXPECT_FALSE(states[40].platform.has_value());
    EXPECT_GT(states[41].position.z, 100.2f);  // tick 142 walks north
    EXPECT_NEAR(states[41].position.x, 120.0f, 1e-5f);
}

}  // namespace
}  // namespace qm::session
