// test-labels: walk_input verification
#include "qm_client/walk/input/intentions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

#include "qm_client/walk/frame/panel_handoff.hpp"
#include "qm_client/walk/input/action_bar.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
using settings::Control;

// Checks the walk-to, its ground marker, the delayed pointer action, target cycling and the action
// bar against times counted from a fixed t0, so nothing sleeps. Tests set ground_target and
// walk_to to the same point, because a pending action goes on only while the two agree, then call
// one step or the whole of act_on_intentions. Results are read from the marker, the host link or
// the registered actions. This helper places an entity at world coordinates, stored at 64 units to
// one, so 3.0 becomes 192.
WalkEntity candidate_at(double x, double z) {
    WalkEntity e;
    TrackSample s;
    s.movement.x = static_cast<std::int32_t>(std::lround(x * 64));
    s.movement.z = static_cast<std::int32_t>(std::lround(z * 64));
    s.movement.aux_a = 1;
    e.track.push_back(s);
    e.secondary_code = 3;
    return e;
}

struct IntentionsTest : ::testing::Test {
    Walk walk = walk_testing::make_walk("/nonexistent/packs");
    WalkClock::time_point t0 = WalkClock::now();

    void SetUp() override {
        // Target cycling returns at once without a play state.
        walk.play = play::Play::create({}, {});
        // Outside this phase continue_pointer_action drops the pending action.
        walk.phase = phase::InWorld{};
        // Steering needs an own position to measure from; without a report steer_walk_to ends the
        // walk.
        walk.frame.own = OwnReport{};
    }

    // Sets x and z only, since walk distances are measured on the ground plane and ignore height.
    void stand_at(float x, float z) {
        walk.frame.own->state.position.x = x;
        walk.frame.own->state.position.z = z;
    }

    // Leaves out List actions, so that the counts in the tests cover only the actions they ask
    // for.
    std::vector<play::PlayAction> registered() const {
        std::vector<play::PlayAction> out;
        for (const play::PendingAction& a : walk.play->pending_actions) {
            if (!std::holds_alternative<play_intent::List>(a.action)) out.push_back(a.action);
        }
        return out;
    }
};

TEST_F(IntentionsTest, AWalkIntoAWallGivesUpOnePointTwoSecondsAfterItLastGainedFiveCentimetres) {
    // The fields are the point's x and z, the shortest distance reached so far and the time of
    // that progress.
    walk.ground_target = GroundTarget{10.0, 0.0, 10.0, t0};
    steer_walk_to(walk, t0);
    ASSERT_TRUE(walk.input.auto_walk_heading.has_value());
    EXPECT_NEAR(*walk.input.auto_walk_heading, 0.0, 1e-12);
    EXPECT_EQ(walk.acting.marker.phase, MarkerPhase::fresh);
    // Four centimetres of progress do not count.
    stand_at(0.04f, 0.0f);
    // 9.96 m remain, which is not below 10 - 0.05 = 9.95, so the progress time stays at t0.
    // Exactly 1200 ms later the walk still goes on; one millisecond more ends it.
    steer_walk_to(walk, t0 + 1200ms);
    EXPECT_TRUE(walk.ground_target.has_value());
    steer_walk_to(walk, t0 + 1201ms);
    EXPECT_FALSE(walk.ground_target.has_value());
    EXPECT_FALSE(walk.input.auto_walk_heading.has_value());
    EXPECT_EQ(walk.acting.marker.phase, MarkerPhase::shown);
    // The walk ended 9.96 m off its point with no key held, well beyond the 0.35 m that counts as
    // arrived.
    EXPECT_EQ(walk.acting.marker.far, 1);
    // The marker has been shown since 1201 ms, so this is 399 ms in; at 1601 ms the full 400 have
    // passed and it goes.
    steer_walk_to(walk, t0 + 1600ms);
    EXPECT_EQ(walk.acting.marker.phase, MarkerPhase::shown);
    steer_walk_to(walk, t0 + 1601ms);
    EXPECT_EQ(walk.acting.marker.phase, MarkerPhase::gone);
}

TEST_F(IntentionsTest, ProgressKeepsTheWalkAndArrivalEndsItNear) {
    walk.ground_target = GroundTarget{6.0, 0.0, 6.0, t0};
    stand_at(3.0f, 0.0f);
    // 3 m is well under 6 - 0.05, so both the best distance and the progress time are renewed, and
    // the 1.2 s start over from here.
    steer_walk_to(walk, t0 + 1000ms);
    ASSERT_TRUE(walk.ground_target.has_value());
    EXPECT_DOUBLE_EQ(walk.ground_target->distance, 3.0);
    stand_at(5.0f, 0.0f);
    steer_walk_to(walk, t0 + 2100ms);
    EXPECT_TRUE(walk.ground_target.has_value());
    // Leaves 0.34 m, just inside the arrival distance of 0.35.
    stand_at(5.66f, 0.0f);
    steer_walk_to(walk, t0 + 2200ms);
    EXPECT_FALSE(walk.ground_target.has_value());
    EXPECT_EQ(walk.acting.marker.far, 0);
}

TEST_F(IntentionsTest, SteeringWithTheMovementKeysCancelsTheWalkAndItsAction) {
    walk.doors = {pick::DoorState{3, {9.0, 0.0, 0.0}, 0, 0}};
    walk.ground_target = GroundTarget{9.0, 0.0, 9.0, t0};
    walk.walk_to = pick::WalkingTo{pick::walk_target::Door{3}, 9.0, 0.0};
    walk.input.set_control(static_cast<std::uint8_t>(Control::keyboard_w), 1.0f);
    // continue_pointer_action runs first, takes walk_to out and does not put it back while a
    // movement key is held; steer_walk_to then clears the ground target.
    act_on_intentions(walk, t0);
    EXPECT_FALSE(walk.walk_to.has_value());
    EXPECT_FALSE(walk.ground_target.has_value());
    EXPECT_EQ(walk.acting.marker.far, 0);
}

// A click on a door 9 m ahead walks there; however the walk ends, the marker shows a moment,
// dashed when the walk ended 0.35 m or more short of its point with no movement key held.
TEST_F(IntentionsTest, TheMarkerIsDashedWhenTheWalkEndsShortOfItsPointHoweverItEnds) {
    struct Case {
        const char* name;
        std::function<void(Walk&)> end;  // what happens before the next frame
        std::chrono::milliseconds after;
        std::uint8_t far;
    };
    // Brings the door into reach without moving the character, so a walk can end while still far
    // from its point.
    const auto in_reach = [](Walk& w) { w.doors.front().near = 1; };
    // Standing at 8.7 leaves 0.3 m, inside the arrival distance, so the marker is not dashed. The
    // wall case waits 1300 ms to pass the 1200 ms limit. Steering gives 0 even 9 m away, because a
    // held movement key rules out ending short.
    const Case cases[] = {
        {"it arrives", [](Walk& w) { w.frame.own->state.position.x = 8.7f; }, 100ms, 0},
        {"it gives up against a wall", [](Walk&) {}, 1300ms, 1},
        {"the player steers", [](Walk& w) { w.input.set_control(code(Control::keyboard_w), 1.0f); }, 100ms, 0},
        {"the door comes into reach 9 m off", in_reach, 100ms, 1},
        {"the door comes into reach 0.3 m off",
         [&](Walk& w) {
             in_reach(w);
             w.frame.own->state.position.x = 8.7f;
         },
         100ms, 0},
        {"the door is gone", [](Walk& w) { w.doors.clear(); }, 100ms, 1},
        {"the target changes", [](Walk& w) { w.acting.cycle = TargetCycle::next; }, 100ms, 1},
        {"a panel opens", [](Walk& w) { w.play->panel_open = 1; }, 100ms, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one walk, so the key, panel, doors and marker left by the case before
        // must be undone here.
        walk.input.clear();
        walk.play->panel_open = 0;
        // The only candidate for the case that changes target: cycling picks 5, which differs from
        // having no target and so drops the ground target. The pending door action then ends too,
        // as it no longer has a point to head for.
        walk.entities = {{5, candidate_at(0.0, 20.0)}};
        walk.doors = {pick::DoorState{3, {9.0, 0.0, 0.0}, 0, 0}};
        stand_at(0.0f, 0.0f);
        walk.ground_target = GroundTarget{9.0, 0.0, 9.0, t0};
        walk.walk_to = pick::WalkingTo{pick::walk_target::Door{3}, 9.0, 0.0};
        walk.acting.marker = {};
        // The frame's two steps: the panels' hand-off, then the intentions.
        ASSERT_TRUE(hand_off_panels(walk, t0));
        // This first frame makes the marker fresh. Whether a walk ended short is worked out only
        // when a fresh marker loses its walk, so without this frame the checks below would have
        // nothing to see.
        act_on_intentions(walk, t0);
        ASSERT_TRUE(walk.ground_target.has_value()) << "the walk heads for the door";
        EXPECT_EQ(walk.acting.marker.phase, MarkerPhase::fresh);

        c.end(walk);
        ASSERT_TRUE(hand_off_panels(walk, t0 + c.after));
        act_on_intentions(walk, t0 + c.after);
        EXPECT_FALSE(walk.ground_target.has_value());
        EXPECT_EQ(walk.acting.marker.phase, MarkerPhase::shown);
        EXPECT_EQ(walk.acting.marker.far, c.far);
        // The time it stays shown counts from the frame in which the walk ended, not from the
        // click.
        EXPECT_EQ(walk.acting.marker.since, t0 + c.after);
    }
}

TEST_F(IntentionsTest, AnArrivedTargetActsOnlyOnceItHasBeenInReachFor150Ms) {
    walk.doors = {pick::DoorState{3, {9.0, 0.0, 0.0}, 0, 0}};
    walk.ground_target = GroundTarget{9.0, 0.0, 9.0, t0};
    walk.walk_to = pick::WalkingTo{pick::walk_target::Door{3}, 9.0, 0.0};
    // The door is not in reach yet, so the action is put back with no arrival time.
    continue_pointer_action(walk, t0);
    ASSERT_TRUE(walk.walk_to.has_value());
    EXPECT_FALSE(walk.walk_to->since.has_value());
    walk.doors.front().near = 1;
    continue_pointer_action(walk, t0 + 10ms);
    ASSERT_TRUE(walk.walk_to.has_value());
    EXPECT_EQ(walk.walk_to->since, t0 + 10ms);
    // Coming into reach ends the walk itself, while the action stays pending for its delay.
    EXPECT_FALSE(walk.ground_target.has_value());
    // In reach since 10 ms, so this is 149 ms and one short of kActDelay; the call at 160 ms makes
    // it 150 and acts.
    continue_pointer_action(walk, t0 + 159ms);
    EXPECT_EQ(walk.host_link->lock()->toggle, 0);
    continue_pointer_action(walk, t0 + 160ms);
    EXPECT_FALSE(walk.walk_to.has_value());
    EXPECT_EQ(walk.host_link->lock()->toggle, 1);
}

TEST_F(IntentionsTest, AVanishedTargetEndsTheWalk) {
    walk.ground_target = GroundTarget{9.0, 0.0, 9.0, t0};
    // No door 3 is ever added to walk.doors, so the target can be neither approached nor acted on,
    // and both the action and the walk are dropped.
    walk.walk_to = pick::WalkingTo{pick::walk_target::Door{3}, 9.0, 0.0};
    continue_pointer_action(walk, t0);
    EXPECT_FALSE(walk.walk_to.has_value());
    EXPECT_FALSE(walk.ground_target.has_value());
}

TEST_F(IntentionsTest, TargetCyclingWrapsAroundTheCandidates) {
    walk.entities.emplace(1, candidate_at(3.0, 0.0));
    walk.entities.emplace(2, candidate_at(6.0, 0.0));
    walk.entities.emplace(3, candidate_at(9.0, 0.0));
    struct Case {
        const char* name;
        std::optional<std::uint64_t> current;
        TargetCycle cycle;
        std::uint64_t chosen;
    };
    // With three candidates, next from the last gives (2 + 1) % 3 = 0 and previous from the first
    // gives (0 + 3 - 1) % 3 = 2. A current target that is missing or not among the candidates
    // gives the first one, in either direction.
    const Case cases[] = {
        {"next from the third", 3, TargetCycle::next, 1},
        {"previous from the first", 1, TargetCycle::previous, 3},
        {"next from the first", 1, TargetCycle::next, 2},
        {"no current target", std::nullopt, TargetCycle::previous, 1},
        {"a target that is no candidate", 77, TargetCycle::next, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Combat combat;
        if (c.current) combat.target = CombatTarget{*c.current};
        walk.play->hud.combat = world_hud::TimedCombat{combat, t0};
        walk.play->pending_actions.clear();
        walk.acting.cycle = c.cycle;
        cycle_target(walk);
        ASSERT_EQ(registered().size(), 1u);
        EXPECT_EQ(std::get<play_intent::Target>(registered()[0]).entity, c.chosen);
        // The request is used up by the call, so one key press does not cycle again on the next
        // frame.
        EXPECT_EQ(walk.acting.cycle, TargetCycle::none);
    }
    // With no candidates the request is still used up, but no target is registered, so the current
    // one stays.
    walk.entities.clear();
    walk.play->pending_actions.clear();
    walk.acting.cycle = TargetCycle::next;
    cycle_target(walk);
    EXPECT_TRUE(registered().empty());
}

TEST_F(IntentionsTest, FixedLayoutSlotsUseTheirAbilities) {
    Combat combat;
    // Eleven abilities, 0 to 10, so that ability 10, the highest one expected below, exists.
    combat.abilities.resize(11);
    walk.play->hud.combat = world_hud::TimedCombat{combat, t0};
    struct Case {
        std::uint64_t slot;
        std::optional<std::uint8_t> ability;
    };
    // Slots and abilities are numbered differently: slot 1 uses ability 0, slot 9 ability 4 and
    // slot 19 ability 10, while 5, 13 and 30 use none.
    const Case cases[] = {{9, 4}, {5, std::nullopt}, {1, 0}, {19, 10}, {13, std::nullopt}, {30, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        walk.play->pending_actions.clear();
        walk.play->hud.pending_use.emplace_back(4, c.slot);
        // Runs the whole sequence because the queued use is taken between the target cycle and the
        // pending pointer action.
        act_on_intentions(walk, t0);
        if (c.ability) {
            ASSERT_EQ(registered().size(), 1u);
            EXPECT_EQ(std::get<play_intent::Ability>(registered()[0]).slot, *c.ability);
        } else {
            // A press on a slot without an ability is dropped and registers nothing in its place.
            EXPECT_TRUE(registered().empty());
        }
    }
}

}  // namespace
}  // namespace qm::walk
