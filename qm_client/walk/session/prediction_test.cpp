// test-labels: prediction
#include "qm_client/walk/session/prediction.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qm_client/walk/session/movement.hpp"
#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_client/walk/session/update.hpp"
#include "qm_move/text.hpp"

namespace qm::session {
namespace {

using session_testing::all_of;
using session_testing::make_ready;
using session_testing::SessionRig;
using session_testing::walking;
namespace client_ev = world_client::event;
namespace we = walk::world_event;

// Wraps a whole server state with its mount code; 0 is the code these tests use where the mount
// plays no part.
client_ev::ReplicaSample full(std::uint32_t tick, const MoveState& state, std::uint16_t mount = 0) {
    client_ev::ReplicaSample s = session_testing::snapshot(tick);
    s.sample.own_state = wire::own_state::Full{mount, state};
    return s;
}

// Carries a hash and no state, so the session can only confirm a prediction with it or reject it.
client_ev::ReplicaSample digest(std::uint32_t tick, std::uint32_t value) {
    client_ev::ReplicaSample s = session_testing::snapshot(tick);
    s.sample.own_state = wire::own_state::Digest{value};
    return s;
}

// A session at tick 100 that walked three ticks east, unanswered.
struct Walked {
    // Must stay declared before `s`: members are initialised in declaration order, and `s` refers
    // into the rig's session.
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    Walked() {
        make_ready(s, {100, 10, 100});
        rig.host_link->lock()->input = walking(0);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(step_movement(s));
        // Setup left its own events and commands queued; draining them lets a test take what it
        // reads later as the result of its own snapshot.
        rig.take_events();
        rig.take_commands();
    }
    // Valid for ticks 101 to 103 while they are still held, since a missing tick would dereference
    // null. It returns a copy because accepting a snapshot drops the entries it acknowledges, so
    // tests fetch their states before `update`.
    MoveState predicted(std::uint32_t tick) const { return *s.predicted_states.find(tick); }
};

TEST(PredictionCheckTest, AnEqualFullStateMatchesAndMovesTheBase) {
    Walked w;
    const MoveState at_102 = w.predicted(102);
    const MoveState at_103 = w.predicted(103);
    w.rig.send(full(102, at_102));
    ASSERT_TRUE(update(w.s));
    EXPECT_EQ(w.s.compared, 1u);
    EXPECT_EQ(w.s.float_drift, 0u);
    EXPECT_EQ(w.s.authoritative_tick, 102u);
    // Of the inputs for 101, 102 and 103, the snapshot for 102 answers the first two and leaves
    // 103.
    EXPECT_EQ(w.s.input_history.size(), 1u);
    EXPECT_EQ(w.s.predicted_states.find(102), nullptr);
    // The base moved to 102, but the own state must still stand at the newest predicted tick.
    EXPECT_TRUE(same_state(*w.s.own_state, at_103));
    EXPECT_TRUE(w.s.new_own_state);
    EXPECT_TRUE(all_of<we::Corrected>(w.rig.take_events()).empty());
}

TEST(PredictionCheckTest, ASnapshotWhileRollingTracesTheServersAnswerBesideThePredictedRoll) {
    struct Case {
        const char* what;
        bool digest;               // else the whole state
        std::uint8_t server_roll;  // ticks left in the server's whole state
        std::uint8_t predicted_roll;
        std::string line;  // empty: no line
    };
    const Case cases[] = {
        {"the server rolls", false, 4, 0, "roll_comparison tick=102 server=Full(State { "},
        {"the prediction rolls, answered by a fingerprint", true, 0, 2,
         "roll_comparison tick=102 server=Hash(77) predicted=Some(RollState { ticks_left: 2, direction: 0, "
         "cooldown_left: 0, buffer_left: 0 })"},
        {"nobody rolls", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Walked w;
        MoveState predicted = w.predicted(102);
        predicted.roll.ticks_left = c.predicted_roll;
        // Replaces the stored prediction alone; the own state and the input history stay as
        // walked.
        w.s.predicted_states.insert_or_assign(102, predicted);
        // Starts from the altered prediction, so that the remaining roll ticks are the one field
        // in which the two can differ.
        MoveState server = predicted;
        server.roll.ticks_left = c.server_roll;
        ::testing::internal::CaptureStdout();
        w.rig.send(c.digest ? digest(102, 77) : full(102, server, 3));
        ASSERT_TRUE(update(w.s));
        const std::string out = ::testing::internal::GetCapturedStdout();
        // Searched for anywhere in the output, because a snapshot that also mismatches prints
        // other lines.
        const std::size_t at = out.find("roll_comparison");
        if (c.line.empty()) {
            EXPECT_EQ(at, std::string::npos) << out;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << out;
        const std::string line = out.substr(at, out.find('\n', at) - at);
        // `rfind` with position 0 is a prefix test: it can match at the very start and nowhere
        // else.
        EXPECT_EQ(line.rfind(c.line, 0), 0u) << line;
        if (!c.digest) {
            // Checks the order within one line: the server's 4 ticks, then its mount code 3, then
            // the prediction's 0 ticks. Swapped sides would fail here although the prefix matched.
            EXPECT_NE(line.find("ticks_left: 4, direction: 0, cooldown_left: 0, buffer_left: 0 } }, Some(3)) "
                                "predicted=Some(RollState { ticks_left: 0,"),
                      std::string::npos)
                << line;
        }
    }
}

TEST(PredictionCheckTest, MismatchesOfFullStates) {
    struct Case {
        const char* name;
        float x;  // the server's x; NaN: the prediction's own
        bool negative_zero_prediction;
        std::uint16_t mount;
    };
    const Case cases[] = {
        {"one bit off in x", NAN, false, 0},
        {"-0.0 against 0.0", 0.0f, true, 0},
        {"another mount code", NAN, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walked w;
        MoveState server = w.predicted(102);
        // NaN marks the cases that keep the predicted x. It needs `isnan`, as NaN compares unequal
        // even to itself.
        if (std::isnan(c.x)) {
            // Moves x to the next representable float, the smallest difference there is. The mount
            // case skips this, so its state is identical and the code 5 alone must cause the
            // mismatch.
            if (c.mount == 0) server.position.x = std::nextafter(server.position.x, 1000.0f);
        } else {
            MoveState prediction = server;
            // `-0.0f == 0.0f` is true, so this case fails if the check ever compares floats by
            // value instead of by bits.
            prediction.position.x = -0.0f;
            w.s.predicted_states.insert_or_assign(102, prediction);
            server.position.x = c.x;
        }
        ::testing::internal::CaptureStdout();
        w.rig.send(full(102, server, c.mount));
        ASSERT_TRUE(update(w.s));
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("app prediction mismatch tick=102 cause=same_inputs_different_result predicted=MoveState { ", 0),
                  0u)
            << out;
        EXPECT_EQ(w.s.float_drift, 1u);
        const auto corrected = all_of<we::Corrected>(w.rig.take_events());
        ASSERT_EQ(corrected.size(), 1u);
        // The event names tick 100, the base held before this snapshot, not the snapshot's own
        // 102.
        EXPECT_EQ(corrected[0].tick, 100u);
        EXPECT_TRUE(same_state(*w.s.authoritative_state, server));
        EXPECT_EQ(w.s.authoritative_tick, 102u);
        // The lookup gives null when no code is logged at or before the tick, which counts as 0
        // here.
        const std::uint16_t* logged = w.s.mount_codes.at_or_before(102);
        EXPECT_EQ(logged != nullptr ? *logged : 0, c.mount) << "the server's code is logged";
        // Replayed from the server's state: the last input is stepped again from it.
        ASSERT_NE(w.s.predicted_states.find(103), nullptr);
        EXPECT_TRUE(same_state(*w.s.own_state, *w.s.predicted_states.find(103)));
    }
}

TEST(PredictionCheckTest, AWrongFingerprintLeavesTheSessionRecovering) {
    Walked w;
    const MoveState at_101 = w.predicted(101);
    const MoveState at_102 = w.predicted(102);
    // Flipping the lowest bit guarantees a hash that differs from the right one.
    w.rig.send(digest(101, replica::state_hash(at_101, 0) ^ 1));
    ASSERT_TRUE(update(w.s));
    EXPECT_TRUE(w.s.recovering);
    // A hash holds no state to adopt, so after a mismatch the base cannot move and a whole state
    // has to come first.
    EXPECT_EQ(w.s.authoritative_tick, 100u);
    EXPECT_EQ(w.s.float_drift, 1u);
    EXPECT_TRUE(all_of<we::Corrected>(w.rig.take_events()).empty());

    // The next step tells the world the client is recovering; the next adopted state ends it.
    ASSERT_TRUE(step_movement(w.s));
    // The step's input command is the last one queued, and its `resync` flag carries the recovery
    // to the world.
    EXPECT_TRUE(std::get<world_client::command::Input>(w.rig.take_commands().back()).resync);
    w.rig.send(full(102, at_102));
    ASSERT_TRUE(update(w.s));
    EXPECT_FALSE(w.s.recovering);
    EXPECT_EQ(w.s.float_drift, 1u) << "a match while recovering is no mismatch";
    const auto corrected = all_of<we::Corrected>(w.rig.take_events());
    // The correction is announced although the state for 102 equals the prediction: ending the
    // recovery is enough to cause it.
    ASSERT_EQ(corrected.size(), 1u);
    EXPECT_EQ(corrected[0].tick, 100u);
}

TEST(PredictionCheckTest, AMatchingFingerprintAdoptsThePrediction) {
    Walked w;
    const MoveState at_102 = w.predicted(102);
    w.rig.send(digest(102, replica::state_hash(at_102, 0)));
    ASSERT_TRUE(update(w.s));
    EXPECT_FALSE(w.s.recovering);
    EXPECT_EQ(w.s.compared, 1u);
    // The confirmed prediction itself becomes the authoritative state, as the snapshot brought
    // none.
    EXPECT_TRUE(same_state(*w.s.authoritative_state, at_102));
    // Without a prediction for its tick a fingerprint cannot be used.
    w.rig.send(digest(110, 7));
    // Predictions end at 103, so tick 110 has nothing to hash. The session starts recovering, and
    // `compared` stays at 1 because no comparison took place.
    ASSERT_TRUE(update(w.s));
    EXPECT_TRUE(w.s.recovering);
    EXPECT_EQ(w.s.compared, 1u);
}

TEST(PredictionCheckTest, SixMismatchesWriteFiveLines) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    make_ready(s, {100, 10, 100});
    MoveState server = *s.own_state;
    server.position.y = 10.5f;
    // Predictions are planted without inputs, so the replay after a mismatch has nothing to step
    // and leaves the later ones at y 10, against the server's 10.5. That makes all six ticks
    // mismatch.
    for (std::uint32_t t = 101; t <= 106; ++t) s.predicted_states.insert_or_assign(t, *s.own_state);
    ::testing::internal::CaptureStdout();
    // All six are queued first, and the single `update` below works through them.
    for (std::uint32_t t = 101; t <= 106; ++t) rig.send(full(t, server));
    ASSERT_TRUE(update(s));
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::size_t lines = 0;
    for (std::size_t at = out.find("app prediction mismatch"); at != std::string::npos;
         at = out.find("app prediction mismatch", at + 1)) {
        ++lines;
    }
    // The limit applies to the printed lines; both counters go on to six.
    EXPECT_EQ(lines, 5u);
    EXPECT_EQ(s.float_drift, 6u);
    EXPECT_EQ(s.compared, 6u);
}

TEST(PredictionCheckTest, AStandInMakesTheMismatchALateInput) {
    Walked w;
    MoveState server = w.predicted(102);
    server.position.z += 0.5f;
    auto sample = full(102, server);
    sample.sample.aux_flag = true;
    ::testing::internal::CaptureStdout();
    w.rig.send(sample);
    ASSERT_TRUE(update(w.s));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("cause=input_arrived_late"), std::string::npos);
    EXPECT_EQ(w.s.corrections_from_late_input, 1u);
    EXPECT_EQ(w.s.server_stand_in_inputs, 1u);
    // The 0.5 added to z is well beyond the 0.05 limit.
    EXPECT_EQ(w.s.corrections_over_5cm, 1u);
    // The mark is used up by the mismatch, so it cannot explain a later one.
    EXPECT_FALSE(w.s.stand_in_seen);
}

TEST(PredictionCheckTest, WhatIsNotCheckedChangesNothing) {
    struct Case {
        const char* name;
        client_ev::ReplicaSample sample;
    };
    Walked probe;
    // The state for 101 is sent under tick 102, where the character has walked on. If the part
    // numbers did not keep it from being checked, the comparison would show in the counters.
    const MoveState state = probe.predicted(101);
    client_ev::ReplicaSample skipped = full(102, state);
    skipped.sample.part_index = 1;
    skipped.sample.part_count = 2;
    const Case cases[] = {
        {"the skip flag", skipped},
        {"no own state", session_testing::snapshot(102)},
        {"not newer than the base", full(100, state)},
    };
    // A fresh walk per case keeps one snapshot's effects out of the next; the probe above merely
    // supplies a state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walked w;
        w.rig.send(c.sample);
        ASSERT_TRUE(update(w.s));
        // The last case sends tick 100 itself, so a snapshot for the same tick as the base is
        // ignored as well.
        EXPECT_EQ(w.s.authoritative_tick, 100u);
        EXPECT_EQ(w.s.compared, 0u);
        EXPECT_FALSE(w.s.new_own_state);
        EXPECT_EQ(w.s.input_history.size(), 3u);
    }
}

TEST(PredictionCheckTest, InvalidServerStatesAreRefused) {
    struct Case {
        const char* name;
        // In order: ticks left, direction, cooldown left, buffer left.
        RollState roll;
        float vertical_speed;
    };
    const Case cases[] = {
        {"a direction without a roll", {0, 100, 0, 0}, 0.0f},
        {"two roll timers", {3, 0, 4, 0}, 0.0f},
        {"an infinite speed", {}, INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walked w;
        MoveState server = w.predicted(102);
        server.roll = c.roll;
        server.vertical_speed = c.vertical_speed;
        ::testing::internal::CaptureStdout();
        w.rig.send(full(102, server));
        const auto result = update(w.s);
        ::testing::internal::GetCapturedStdout();
        ASSERT_FALSE(result);
        EXPECT_EQ(long_form(result.error()), kInvalidAuthoritativeMovementState);
        // The refusal comes before adoption: `update` returns the error and the base is still the
        // old one.
        EXPECT_EQ(w.s.authoritative_tick, 100u);
    }
}

// A roll the prediction did not have is recorded with the server's roll parameters.
TEST(PredictionCheckTest, AServerRollIsRecordedOnce) {
    Walked w;
    MoveState server = w.predicted(102);
    // Ten ticks of roll remain at the server while the prediction has none.
    server.roll = RollState{10, 0, 0, 0};
    ::testing::internal::CaptureStdout();
    w.rig.send(full(102, server));
    ASSERT_TRUE(update(w.s));
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(w.s.server_roll.recorded);
    // The tick kept is the snapshot's; the display code counts the roll's duration from it.
    EXPECT_EQ(w.s.server_roll.tick, 102u);
    EXPECT_EQ(w.s.server_roll.roll, session_testing::offline_mover().roll);
}

}  // namespace
}  // namespace qm::session
