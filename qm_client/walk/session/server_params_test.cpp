// test-labels: session
#include "qm_client/walk/session/server_params.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_client/walk/session/update.hpp"

namespace qm::session {
namespace {

using session_testing::connected;
using session_testing::SessionRig;
using session_testing::snapshot;
namespace we = walk::world_event;

// A mover that check_server_mover accepts. The refusal cases spoil one value of it at a time, so a
// refusal can only come from that value.
Mover valid_mover() {
    Mover m;
    m.body = {0.4f, 1.8f, 0.4f, 0.3f, 0.05f, 0.70710677f, 9.81f, 5.0f, 1.0f};
    m.speeds = {6.0f, 6.0f, 3.0f, 2.5f, 14.0f};
    m.roll = {5.0f, 16, 40, 6};
    return m;
}

// Comparing the text pins which refusal was returned, not merely that the call failed.
std::string text_of(const Error& error) { return long_form(error); }

// The clock rate 2048 is in units of 1/4096, so the stored time scale is 2048 / 4096 = 0.5. Tick
// 500 ends up both as the last snapshot tick and, through the fresh-connection reset, as
// tick_origin.
TEST(ConnectedTest, WritesTheHandshakeAndTakesTheParameters) {
    SessionRig rig = SessionRig::make();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(handle_connected(*rig.session, connected(30, false, 500, 2048)));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "m4_handshake framing=1 schema=35 tick_hz=30 characters=60 radius_m=120 slot_bits=10 resumed=false\n");
    const Session& s = *rig.session;
    EXPECT_EQ(s.tick_hz, 30u);
    EXPECT_EQ(s.time_scale, 0.5f);
    EXPECT_EQ(s.last_snapshot_tick, 500u);
    EXPECT_EQ(s.own_character, 42u);
    EXPECT_EQ(s.tick_origin, 500u);
}

// The empty output and the empty event list together show that the zero rate is refused ahead of
// every visible effect.
TEST(ConnectedTest, TickRateZeroFailsBeforeTheHandshakeLine) {
    SessionRig rig = SessionRig::make();
    ::testing::internal::CaptureStdout();
    const auto result = handle_connected(*rig.session, connected(0));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_FALSE(result);
    EXPECT_EQ(text_of(result.error()), kUnsupportedTickRate);
    EXPECT_TRUE(rig.take_events().empty());
}

TEST(ConnectedTest, FreshSendsSessionResetThenPhaseResumedOnlyPhase) {
    for (const bool resumed : {false, true}) {
        SCOPED_TRACE(resumed);
        SessionRig rig = SessionRig::make();
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(handle_connected(*rig.session, connected(20, resumed)));
        ::testing::internal::GetCapturedStdout();
        const auto events = rig.take_events();
        // The rig holds no macro presses here, so no given-up steps add to the count: a fresh
        // connection sends the reset and the phase, a resumed one just the phase.
        ASSERT_EQ(events.size(), resumed ? 1u : 2u);
        if (!resumed) {
            EXPECT_TRUE(std::holds_alternative<we::SessionReset>(events[0]));
        }
        const auto* phase = std::get_if<we::Phase>(&events.back());
        ASSERT_NE(phase, nullptr);
        EXPECT_TRUE(std::holds_alternative<walk::phase::InWorld>(phase->phase));
        // Pins the position of Phase in the event variant; an alternative inserted ahead of it
        // would shift the index and fail here.
        EXPECT_EQ(events.back().index(), 44u);
    }
}

// A fresh connection forgets the connection's own state and keeps what outlives it; a
// resumed one forgets nothing.
TEST(ConnectedTest, FreshConnectionForgetsWhatItMust) {
    for (const bool resumed : {false, true}) {
        SCOPED_TRACE(resumed);
        SessionRig rig = SessionRig::make();
        Session& s = *rig.session;
        // Each field gets a value that differs from its cleared state, so that after the hello a
        // forgotten field can be told from a kept one.
        s.awaited_request = AwaitedRequest{5, 6};
        s.play_presses[1] = 2;
        s.macro_presses[5] = 6;
        s.numbered_presses[3] = 4;
        s.authoritative_state = MoveState{};
        s.own_state = MoveState{};
        s.input_history.push_back({7, {}});
        s.predicted_states.insert_or_assign(7, MoveState{});
        s.mount_codes.insert_or_assign(7, 3);
        s.speed_by_tick.insert_or_assign(7, SpeedEntry{50, true});
        s.switch_states[1] = 1;
        s.tree_stages[1] = {1, 2};
        s.pending_switches[pending_key(s, 9, 1)] = true;
        s.switch_cache.insert(1);
        s.riders[8] = Rider{};
        s.slots[3] = 9;
        s.observed[9] = Track{};
        s.compared = 11;
        s.press_counter = 77;
        // With a mover present, the hello's check also builds a tuning, which the last expectation
        // of this test relies on.
        s.server_mover = valid_mover();
        s.recovering = s.stand_in_seen = s.ready = s.primed = true;
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(handle_connected(s, connected(20, resumed, 0)));
        ::testing::internal::GetCapturedStdout();

        // One set of expectations serves both rounds: what a fresh connection drops has a value,
        // or is true, exactly when resumed, and a container is empty exactly when not resumed.
        EXPECT_EQ(s.awaited_request.has_value(), resumed);
        EXPECT_EQ(s.play_presses.empty(), !resumed);
        EXPECT_EQ(s.macro_presses.empty(), !resumed);
        EXPECT_EQ(s.numbered_presses.empty(), !resumed);
        EXPECT_EQ(s.authoritative_state.has_value(), resumed);
        EXPECT_EQ(s.input_history.empty(), !resumed);
        EXPECT_EQ(s.predicted_states.empty(), !resumed);
        EXPECT_EQ(s.mount_codes.empty(), !resumed);
        EXPECT_EQ(s.switch_states.empty(), !resumed);
        EXPECT_EQ(s.tree_stages.empty(), !resumed);
        EXPECT_EQ(s.pending_switches.empty(), !resumed);
        EXPECT_EQ(s.switch_cache.empty(), !resumed);
        EXPECT_EQ(s.riders.empty(), !resumed);
        EXPECT_EQ(s.slots.empty(), !resumed);
        EXPECT_EQ(s.recovering, resumed);
        EXPECT_EQ(s.stand_in_seen, resumed);
        EXPECT_EQ(s.ready, resumed);
        EXPECT_EQ(s.primed, resumed);
        // Kept by both.
        EXPECT_NE(s.speed_by_tick.find(7), nullptr);
        // own_state outlives the connection although authoritative_state, set to the same value
        // above, does not.
        EXPECT_TRUE(s.own_state.has_value());
        EXPECT_EQ(s.observed.size(), 1u);
        EXPECT_EQ(s.compared, 11u);
        EXPECT_EQ(s.press_counter, 77u);
        EXPECT_TRUE(s.server_mover.has_value());
        EXPECT_TRUE(s.tuning.has_value());
    }
}

TEST(CheckServerMoverTest, TimeScaleTickRateAndMover) {
    struct Case {
        const char* name;
        std::uint32_t tick_hz;
        float scale;
        bool mover_valid;
        std::string_view refusal;  // empty: accepted
        float ground_speed = 6.0f;
    };
    // The scale is accepted up to exactly 1: 4097 / 4096 is one wire unit above it and a float
    // holds it exactly, so the case tests the limit itself. For the ground speed, being finite is
    // what counts, since even the largest float passes and infinity does not.
    const Case cases[] = {
        {"scale 4096", 20, 4096 / 4096.0f, true, ""},
        {"scale 4097", 20, 4097 / 4096.0f, true, kInvalidWorldTimeScale},
        {"scale 0", 20, 0.0f, true, kInvalidWorldTimeScale},
        {"scale NaN", 20, std::numeric_limits<float>::quiet_NaN(), true, kInvalidWorldTimeScale},
        {"tick rate 0", 0, 1.0f, true, kInvalidWorldTickRate},
        {"broken mover", 20, 1.0f, false, kInvalidServerMover},
        {"a mover of 2000 m/s", 20, 1.0f, true, "", 2000.0f},
        {"a mover of the largest finite speed", 20, 1.0f, true, "", std::numeric_limits<float>::max()},
        {"a mover of infinite speed", 20, 1.0f, true, kInvalidServerMover, std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case, so a tuning built by an accepted case cannot be mistaken
        // for one left by a refused case.
        SessionRig rig = SessionRig::make();
        Session& s = *rig.session;
        s.tick_hz = c.tick_hz;
        s.time_scale = c.scale;
        s.server_mover = valid_mover();
        // A negative value in the body is what makes the mover broken; the rates of that case are
        // valid, so the refusal comes from make_tuning.
        if (!c.mover_valid) s.server_mover->body[1] = -1.0f;
        s.server_mover->speeds[0] = c.ground_speed;
        const auto result = check_server_mover(s);
        if (c.refusal.empty()) {
            ASSERT_TRUE(result);
            ASSERT_TRUE(s.tuning.has_value());
            // At scale 1 and 20 ticks a second this is 1 / 20 = 0.05 seconds of simulated time per
            // tick.
            EXPECT_EQ(s.tuning->tick_seconds, c.scale / static_cast<float>(c.tick_hz));
            EXPECT_EQ(s.tuning->speeds.ground, c.ground_speed);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(text_of(result.error()), c.refusal);
            EXPECT_FALSE(s.tuning.has_value());
        }
    }
}

// A missing mover is no error: the check succeeds and no tuning appears.
TEST(CheckServerMoverTest, WithoutMoverOnlyTheRatesAreChecked) {
    SessionRig rig = SessionRig::make();
    rig.session->tick_hz = 20;
    EXPECT_TRUE(check_server_mover(*rig.session));
    EXPECT_FALSE(rig.session->tuning.has_value());
}

TEST(SnapshotClockTest, ScaleChangeRebasesTheClockOnTheTickBefore) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    s.tick_hz = 20;
    s.clock_base_tick = 50;
    s.clock_base = 1000;
    s.last_snapshot_tick = 100;
    // The session still runs at scale 1, or 65536 units a tick. The base moves from tick 50 to
    // tick 100, the one before the snapshot, and gains 50 * 65536 = 3276800 units, giving 3277800.
    ASSERT_TRUE(take_snapshot_clock(s, snapshot(101, 2048).sample, {}));
    EXPECT_EQ(s.time_scale, 0.5f);
    EXPECT_EQ(s.clock_base_tick, 100u);
    EXPECT_EQ(s.clock_base, 1000u + 50u * 65536u);
    EXPECT_EQ(s.last_snapshot_tick, 101u);
    // Three ticks past the new base at half scale add 3 * 32768 = 98304 units.
    EXPECT_EQ(platform_clock(s, 103), 1000u + 50u * 65536u + 3u * 32768u);
    // Before the base the clock runs back, and never below 0.
    EXPECT_EQ(platform_clock(s, 99), 1000u + 50u * 65536u - 32768u);
    // With the base at 0, tick 90 lies ten ticks before it and would give -327680, which is
    // clamped to 0.
    s.clock_base = 0;
    EXPECT_EQ(platform_clock(s, 90), 0u);
}

TEST(SnapshotClockTest, OlderOrEqualSnapshotsNeverRescaleButAreReported) {
    // An equal tick, one just older, and one exactly half the 32-bit range away, whose signed
    // difference is the lowest int32 value and so not newer.
    for (const std::uint32_t tick : {100u, 99u, 100u - 0x80000000u}) {
        SCOPED_TRACE(tick);
        SessionRig rig = SessionRig::make();
        Session& s = *rig.session;
        s.tick_hz = 20;
        s.last_snapshot_tick = 100;
        // The snapshot carries scale 0.5, so an unchanged scale of 1 afterwards proves it was
        // ignored, while the event still carries its own tick and receive time.
        ASSERT_TRUE(take_snapshot_clock(s, snapshot(tick, 2048).sample, session::Clock::time_point(std::chrono::seconds(3))));
        EXPECT_EQ(s.time_scale, 1.0f);
        EXPECT_EQ(s.last_snapshot_tick, 100u);
        const auto events = rig.take_events();
        ASSERT_EQ(events.size(), 1u);
        const auto* reported = std::get_if<we::SnapshotTick>(&events[0]);
        ASSERT_NE(reported, nullptr);
        EXPECT_EQ(reported->tick, tick);
        EXPECT_EQ(reported->received, session::Clock::time_point(std::chrono::seconds(3)));
    }
}

TEST(SnapshotClockTest, NewerSnapshotAcrossTheWrapRescales) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    s.tick_hz = 20;
    // The last tick is 16 short of the wrap, so tick 5 is 21 ticks newer although its number is
    // smaller.
    s.last_snapshot_tick = 0xFFFFFFF0u;
    s.clock_base_tick = 0xFFFFFF00u;
    ASSERT_TRUE(take_snapshot_clock(s, snapshot(5, 1024).sample, {}));
    EXPECT_EQ(s.time_scale, 0.25f);
    EXPECT_EQ(s.clock_base_tick, 4u);
    // From 0xFFFFFF00 to tick 4 there are 0x104 = 260 ticks across the wrap, all counted at the
    // old scale of 1.
    EXPECT_EQ(s.clock_base, (0x100u + 4u) * 65536u);
}

TEST(SnapshotClockTest, InvalidSnapshotScaleEndsTheUpdate) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    s.tick_hz = 20;
    // A rate of 4097 gives a scale just above 1. The refusal from check_server_mover is passed on,
    // and the function returns before it reports the tick.
    const auto result = take_snapshot_clock(s, snapshot(1, 4097).sample, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(text_of(result.error()), kInvalidWorldTimeScale);
}

TEST(TickIncrementTest, RoundsAndNeverGivesZero) {
    EXPECT_EQ(tick_increment(1.0f), 65536u);
    EXPECT_EQ(tick_increment(0.5f), 32768u);
    // The smallest non-zero wire scale still gives 65536 / 4096 = 16 units, so wire scales convert
    // without rounding.
    EXPECT_EQ(tick_increment(1.0f / 4096.0f), 16u);
    // 1e-9 * 65536 rounds to 0 and is raised to 1, so the clock still advances with each tick.
    // Negative and NaN scales take the same branch.
    EXPECT_EQ(tick_increment(1e-9f), 1u);
    EXPECT_EQ(tick_increment(-1.0f), 1u);
    EXPECT_EQ(tick_increment(std::numeric_limits<float>::quiet_NaN()), 1u);
}

}  // namespace
}  // namespace qm::session
