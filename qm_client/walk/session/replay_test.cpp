// test-labels: prediction
#include "qm_client/walk/session/replay.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qm_client/walk/session/dynamic_state.hpp"
#include "qm_client/walk/session/movement.hpp"
#include "qm_client/walk/session/prediction.hpp"
#include "qm_client/walk/session/server_params.hpp"
#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_client/walk/session/update.hpp"

namespace qm::session {
namespace {

using session_testing::all_of;
using session_testing::kDoorSwitch;
using session_testing::kNorth;
using session_testing::make_ready;
using session_testing::SessionRig;
using session_testing::walking;
namespace client_ev = world_client::event;
namespace we = walk::world_event;

bool door_closed(const Session& s) {
    const auto slot = s.world->dynamic.slot_of(kDoorSwitch);
    return ((s.world->dynamic.on[*slot / 64] >> (*slot % 64)) & 1u) != 0;
}

TEST(ReplayTest, WithoutInputsTheOwnStateBecomesTheServersState) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    make_ready(s, {100, 10, 100});
    s.authoritative_state->position.x = 103.0f;
    s.authoritative_state->position.z = 104.0f;
    ASSERT_TRUE(replay_inputs(s));
    EXPECT_EQ(s.own_state->position, (Position{103, 10, 104}));
    EXPECT_EQ(s.correction_distance, 5.0f);
}

// A correction inside a roll the server recorded glides: the shown position stays where the
// character was and follows it at the roll's pace once the roll is over.
TEST(ReplayTest, OnlyACorrectionInsideARollGlides) {
    for (const float correction : {0.04f, 0.3f}) {
        SCOPED_TRACE(correction);
        SessionRig rig = SessionRig::make();
        Session& s = *rig.session;
        make_ready(s, {100, 10, 100});
        s.server_roll = ServerRoll{true, 100, RollParameters{2.0f, 8, 20, 2}};  // 0.25 m a tick
        s.predicted_tick = 104;
        s.authoritative_state->position.x = 100.0f + correction;
        ASSERT_TRUE(replay_inputs(s));
        const DisplayCorrection& d = s.display_correction;
        if (correction < 0.05f) {
            EXPECT_EQ(d.offset, Position{});
            continue;
        }
        EXPECT_NEAR(d.offset.x, -0.3f, 1e-5f);
        EXPECT_EQ(d.decay_start_tick, 108u);
        EXPECT_EQ(d.decay_per_tick, 0.25f);
        EXPECT_EQ(d.restart_tick, 104u);
        EXPECT_EQ(d.heading, 0);
        const auto shown_at = [&](std::uint32_t tick) {
            s.predicted_tick = tick;
            rig.take_events();
            EXPECT_TRUE(report_own_state(s));
            const auto reports = all_of<we::OwnMovement>(rig.take_events());
            return reports.back();
        };
        EXPECT_NEAR(shown_at(106).shown.x, 100.0f, 1e-5f);
        EXPECT_NEAR(shown_at(108).shown.x, 100.0f, 1e-5f);
        EXPECT_NEAR(shown_at(109).shown.x, 100.25f, 1e-5f);
        EXPECT_NEAR(shown_at(110).shown.x, 100.3f, 1e-5f);
        const auto rolling = shown_at(106);
        EXPECT_TRUE(rolling.roll.present);
        EXPECT_FALSE(shown_at(112).roll.present);
    }
}

TEST(LateChangeTest, NothingChangedNothingHappens) {
    SessionRig rig = SessionRig::make();
    make_ready(*rig.session, {100, 10, 100});
    rig.take_events();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(late_change(*rig.session, false));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(rig.session->late_changes, 0u);
    EXPECT_TRUE(rig.take_events().empty());
}

// The door closes at a tick the prediction already passed through it open: the replay walks
// the inputs again and stops at the door.
TEST(LateChangeTest, ADoorClosedAtAPredictedTickStopsTheReplayedBody) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    make_ready(s, {281, 10, 296});
    rig.host_link->lock()->input = walking(kNorth);
    for (int i = 0; i < 24; ++i) ASSERT_TRUE(step_movement(s));
    EXPECT_GT(s.own_state->position.z, 302.0f) << "walked through the open door";
    EXPECT_FALSE(door_closed(s));

    s.pending_switches[pending_key(s, 105, kDoorSwitch)] = true;
    rig.take_events();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(late_change(s, true));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("m4_late_change tick=100 predicted_tick=124 correction_m=", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    EXPECT_NEAR(s.own_state->position.z, 299.6f, 0.01f);
    EXPECT_GT(s.correction_distance, 2.0f);
    EXPECT_EQ(s.late_changes, 1u);
    EXPECT_EQ(s.late_change_corrections_over_5cm, 1u);
    EXPECT_TRUE(door_closed(s));
    EXPECT_EQ(all_of<we::OwnMovement>(rig.take_events()).size(), 1u);

    // The server's state at a tick after the change acknowledges it: the world shows the
    // acknowledged states and nothing predicted is left to undo.
    const MoveState at_110 = *s.predicted_states.find(110);
    auto sample = session_testing::snapshot(110);
    sample.sample.own_state = wire::own_state::Full{0, at_110};
    rig.send(sample);
    ASSERT_TRUE(update(s));
    EXPECT_EQ(s.switch_states.at(kDoorSwitch), 1);
    EXPECT_TRUE(s.pending_switches.empty());
    EXPECT_TRUE(s.switch_cache.empty());
    EXPECT_TRUE(s.tree_cache.empty());
    EXPECT_TRUE(door_closed(s));
    EXPECT_NEAR(s.own_state->position.z, 299.6f, 0.01f);
    EXPECT_EQ(s.compared, 1u);
    EXPECT_EQ(s.float_drift, 0u);
}

// A replay first undoes what the prediction changed ahead of the server.
TEST(LateChangeTest, AReplayUndoesPredictedChangesFirst) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    make_ready(s, {281, 10, 290});
    s.pending_switches[pending_key(s, 103, kDoorSwitch)] = true;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(step_movement(s));
    EXPECT_TRUE(door_closed(s));
    EXPECT_EQ(s.switch_cache, std::set<std::uint64_t>{kDoorSwitch});
    // The change is withdrawn before it is acknowledged; the replay no longer meets it.
    s.pending_switches.clear();
    ASSERT_TRUE(replay_inputs(s));
    EXPECT_FALSE(door_closed(s));
    EXPECT_TRUE(s.switch_cache.empty());
}

// Ticks are ordered from the session's first tick, so a change after the u32 wrap comes after
// the ticks before it.
TEST(LateChangeTest, ADoorChangeAcrossTheTickWrap) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    constexpr std::uint32_t kFirst = 0xFFFFFFF6u;  // 2^32 - 10
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(handle_connected(s, session_testing::connected(20, false, kFirst)));
    ::testing::internal::GetCapturedStdout();
    make_ready(s, {281, 10, 296}, kFirst);
    s.pending_switches[pending_key(s, 5, kDoorSwitch)] = true;   // after the wrap
    s.pending_switches[pending_key(s, 30, kDoorSwitch)] = false;  // later still
    rig.host_link->lock()->input = walking(kNorth);
    for (int i = 0; i < 24; ++i) ASSERT_TRUE(step_movement(s));
    EXPECT_EQ(s.predicted_tick, 14u);
    EXPECT_TRUE(door_closed(s));
    EXPECT_NEAR(s.own_state->position.z, 299.6f, 0.01f);

    auto sample = session_testing::snapshot(6);
    sample.sample.own_state = wire::own_state::Full{0, *s.predicted_states.find(6)};
    rig.send(sample);
    ASSERT_TRUE(update(s));
    EXPECT_EQ(s.authoritative_tick, 6u);
    EXPECT_EQ(s.compared, 1u);
    EXPECT_EQ(s.float_drift, 0u);
    EXPECT_EQ(s.switch_states.at(kDoorSwitch), 1) << "the change at tick 5 is acknowledged";
    ASSERT_EQ(s.pending_switches.size(), 1u);
    EXPECT_EQ(pending_tick(s, s.pending_switches.begin()->first), 30u);
    EXPECT_EQ(s.input_history.size(), 8u);
    EXPECT_EQ(s.input_history.front().tick, 7u);
    EXPECT_NEAR(s.own_state->position.z, 299.6f, 0.01f);
}

TEST(AcknowledgedStatesTest, SetsTheWorldAndTellsTheWalk) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    make_ready(s, {100, 10, 100});
    rig.take_events();
    s.switch_states[kDoorSwitch] = 1;
    const std::uint64_t trunk = (std::uint64_t{1} << 63) | 7;  // tile (0, 0), site 7
    s.tree_stages[trunk] = TreeStage{1, 6};
    s.tree_stages[(std::uint64_t{1} << 63) | (std::uint64_t{5} << 32) | 3] = TreeStage{1, 2};  // not loaded
    ASSERT_TRUE(apply_acknowledged_states(s));
    EXPECT_TRUE(door_closed(s));
    const auto states = all_of<we::DynamicStates>(rig.take_events());
    ASSERT_EQ(states.size(), 1u);
    ASSERT_EQ(states[0].trunks.size(), 1u);
    EXPECT_EQ(states[0].trunks[0].id, trunk);
    // The log of a fully grown tree lies as the continent says, and counts as a switch state.
    EXPECT_EQ(states[0].switches.size(), 2u);
    EXPECT_EQ(s.switch_ids, std::vector<std::uint64_t>{kDoorSwitch});

    s.tree_stages[trunk] = TreeStage{1, 9};
    EXPECT_EQ(long_form(apply_acknowledged_states(s).error()), kInvalidAuthoritativeTreeStage);

    SessionRig bare = SessionRig::make();
    EXPECT_TRUE(apply_acknowledged_states(*bare.session));
    EXPECT_TRUE(bare.take_events().empty());
}

}  // namespace
}  // namespace qm::session
