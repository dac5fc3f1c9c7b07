// test-labels: prediction verification
#include "qm_client/walk/session/movement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qm_client/walk/session/prediction.hpp"
#include "qm_client/walk/session/server_params.hpp"
#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/session/update.hpp"
#include "qm_formats/mounts.hpp"
#include "tools/packgen/mounts_writer.hpp"

namespace qm::session {
namespace {

using session_testing::all_of;
using session_testing::kNorth;
using session_testing::make_ready;
using session_testing::SessionRig;
using session_testing::walking;
namespace cmd = world_client::command;
namespace we = walk::world_event;

// Headings split a full turn into 65536 parts counted from +x towards +z, so 16384 is a quarter
// turn.
constexpr std::uint16_t kEast = 0;  // +x

// Keeps the input commands in the order they were sent and leaves out presses, so index i is the
// input of the i-th step even when a press went out before it.
std::vector<cmd::Input> inputs_of(const std::vector<world_client::WorldCommand>& commands) {
    std::vector<cmd::Input> out;
    for (const auto& c : commands) {
        if (const auto* i = std::get_if<cmd::Input>(&c)) out.push_back(*i);
    }
    return out;
}

// The input stays in the host link until it is overwritten, so one call drives each later step of
// a loop.
void hold(SessionRig& rig, const InputCommand& input) { rig.host_link->lock()->input = input; }

// The three requirements are met one at a time, which pins the order of the checks: own state,
// then world, then the server's mover. A step that fails one of them returns before it is counted,
// so steps_taken is still 0 at the end.
TEST(StepMovementTest, NeedsAStateAWorldAndAMover) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    EXPECT_EQ(long_form(step_movement(s).error()), kMovementBeforeWorldEntry);
    s.own_state = MoveState{};
    EXPECT_EQ(long_form(step_movement(s).error()), kMovementBeforeCollisionLoad);
    s.world = session_testing::block_world();
    EXPECT_EQ(long_form(step_movement(s).error()), kMovementBeforeServerParameters);
    EXPECT_EQ(s.steps_taken, 0u);
}

// One walking input is held for three steps from tick 100, and each trace of a step is then
// checked: the tick counters, the input history, the stored prediction, the command sent and the
// events.
TEST(StepMovementTest, EachStepRecordsSendsAndReports) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    make_ready(s, {100, 10, 100});
    // Events from the setup are thrown away here, so the counts below belong to the three steps.
    rig.take_events();
    hold(rig, walking(kEast));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(step_movement(s));
    EXPECT_EQ(s.predicted_tick, 103u);
    EXPECT_EQ(s.steps_taken, 3u);
    // The first step goes from tick 100 to 101, so 101 is the first tick with an input of its own.
    EXPECT_EQ(s.first_input, std::optional<std::uint32_t>(101));
    ASSERT_EQ(s.input_history.size(), 3u);
    EXPECT_EQ(s.input_history.back().tick, 103u);
    ASSERT_NE(s.predicted_states.find(103), nullptr);
    // The state stored for the newest tick has to equal the live one bit for bit, because a later
    // snapshot of tick 103 is compared with the stored copy.
    EXPECT_TRUE(same_state(*s.predicted_states.find(103), *s.own_state));
    // Three ticks of 0.3 m each make 0.9 m; the tolerance takes up float rounding.
    EXPECT_NEAR(s.own_state->position.x, 100.9f, 1e-4f);
    const auto inputs = inputs_of(rig.take_commands());
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[2].tick, 103u);
    EXPECT_FALSE(inputs[2].resync);
    const auto events = rig.take_events();
    EXPECT_EQ(all_of<we::DynamicView>(events).size(), 3u);
    const auto reports = all_of<we::OwnMovement>(events);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports.back().predicted_tick, 103u);
    // No snapshot arrives in this test, so all three inputs are still open and no step is
    // acknowledged.
    EXPECT_EQ(reports.back().unanswered_inputs, 3u);
    EXPECT_EQ(reports.back().acknowledged_steps, 0u);
    // Flat ground all round: the circle of heights is level with the feet.
    for (const float h : reports.back().ground) EXPECT_EQ(h, 0.0f);
}

// The limit is tested from both sides: sixty open inputs are still predicted normally, and the
// step after them drops the prediction and starts again from the last authoritative state at tick
// 100.
TEST(StepMovementTest, SixtyUnansweredInputsRestartFromTheServersState) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    make_ready(s, {100, 10, 100});
    hold(rig, walking(kEast));
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(step_movement(s));
    // Sixty steps fill the history without a restart, so no resync line may have been written yet.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(s.input_history.size(), 60u);
    EXPECT_FALSE(s.recovering);

    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(step_movement(s));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "walk resync count=1 from_tick=100 after_unanswered_inputs=60\n");
    EXPECT_EQ(s.resync_count, 1u);
    EXPECT_TRUE(s.recovering);
    // The sixty old inputs are gone, and the one left is that of the step just taken.
    EXPECT_EQ(s.input_history.size(), 1u);
    EXPECT_EQ(s.predicted_tick, 101u);
    // One tick of walking from x = 100 gives 100.3. Had the step gone on from the old prediction,
    // x would be about 118.3.
    EXPECT_NEAR(s.own_state->position.x, 100.3f, 1e-4f);
    const auto inputs = inputs_of(rig.take_commands());
    ASSERT_EQ(inputs.size(), 61u);
    // The command sent with the restart carries the resync mark, which tells this input apart from
    // the sixty before it.
    EXPECT_TRUE(inputs.back().resync);
}

// Two roll presses are queued before three steps. They are spread over the first two, while the
// jump from the sticky flags goes into the first step alone.
TEST(StepMovementTest, RollPressesAreUsedOnePerStep) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    make_ready(s, {100, 10, 100});
    {
        auto link = rig.host_link->lock();
        link->input = walking(kEast);
        link->press_count = 2;
        link->sticky_flags = 1;
    }
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(step_movement(s));
    const auto inputs = inputs_of(rig.take_commands());
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_TRUE(inputs[0].command.roll);
    EXPECT_TRUE(inputs[1].command.roll);
    EXPECT_FALSE(inputs[2].command.roll);
    EXPECT_TRUE(inputs[0].command.jump);
    EXPECT_FALSE(inputs[1].command.jump);
    // Both presses were used up, so a fourth step would find none waiting.
    EXPECT_EQ(rig.host_link->lock()->press_count, 0u);
}

// While catch-up steps are owed, a step sends the held heading and nothing else. Movement, pitch,
// roll, jump and the mount press are held back, and the presses stay in the link for the first
// ordinary step.
TEST(StepMovementTest, CatchUpStepsCarryOnlyTheHeading) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    make_ready(s, {100, 10, 100});
    s.catch_up_steps = 2;
    {
        auto link = rig.host_link->lock();
        link->input = walking(1234);
        link->input.pitch = 99;
        link->press_count = 1;
        link->sticky_flags = 1;
        link->one_shot = 1;
    }
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(step_movement(s));
    auto inputs = inputs_of(rig.take_commands());
    ASSERT_EQ(inputs.size(), 2u);
    // The expected command has its first field set and the rest at their defaults, so a pitch of
    // 99 or a walking byte that slipped through would fail the comparison.
    for (const auto& input : inputs) EXPECT_EQ(input.command, InputCommand{1234});
    {
        auto link = rig.host_link->lock();
        // Catch-up steps must not consume presses, or what the player pressed during the catch-up
        // would be lost.
        EXPECT_EQ(link->press_count, 1u);
        EXPECT_EQ(link->sticky_flags, 1);
        EXPECT_EQ(link->one_shot, 1);
    }
    // Without a movement byte the character stands still, so x is exactly the starting value and
    // needs no tolerance.
    EXPECT_EQ(s.own_state->position.x, 100.0f);
    // The two owed steps are done, so this third one is ordinary and picks up what was kept: the
    // press goes out first, then the input with its roll.
    ASSERT_TRUE(step_movement(s));
    const auto commands = rig.take_commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(std::get<cmd::Press>(commands[0]).press.action, 54u);
    EXPECT_TRUE(std::holds_alternative<wire::press_target::None>(std::get<cmd::Press>(commands[0]).press.target));
    EXPECT_TRUE(std::get<cmd::Input>(commands[1]).command.roll);
}

// Both kinds of press are raised before one step. They draw their numbers from the same counter,
// so no two presses share a number whatever their action.
TEST(StepMovementTest, UseAndMountPressesAreNumberedFromTheOneCounter) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    make_ready(s, {100, 10, 100});
    s.press_counter = 40;
    {
        auto link = rig.host_link->lock();
        link->one_shot = 1;
        link->toggle = 1;
    }
    ASSERT_TRUE(step_movement(s));
    const auto commands = rig.take_commands();
    // Two presses and then the step's input: the presses go out ahead of the input.
    ASSERT_EQ(commands.size(), 3u);
    const auto& mount = std::get<cmd::Press>(commands[0]).press;
    const auto& use = std::get<cmd::Press>(commands[1]).press;
    EXPECT_EQ(mount.action, 54u);
    // The counter is raised before it is used: from 40 the first press gets 41 and the second 42.
    EXPECT_EQ(mount.press, 41u);
    // The press carries the tick the step starts from, 100, while the step itself leads to 101.
    EXPECT_EQ(mount.tick, 100u);
    EXPECT_EQ(use.action, 33u);
    EXPECT_EQ(use.press, 42u);

    // At the highest 32-bit value the next number would wrap to 0, so the step fails with an error
    // and no number is given out twice.
    s.press_counter = 0xFFFFFFFFu;
    rig.host_link->lock()->toggle = 1;
    EXPECT_EQ(long_form(step_movement(s).error()), kPressNumberExhausted);
}

// Free flight is for sessions without a world id for their character, and ends on landing.
TEST(StepMovementTest, FlyToggleNeedsAnOfflineCharacter) {
    // 42 stands for a character with a world id and 0 for one without. The same switch is pressed
    // in both runs, and just the second may take off.
    for (const std::uint64_t own : {std::uint64_t{42}, std::uint64_t{0}}) {
        SCOPED_TRACE(own);
        SessionRig rig = SessionRig::make();
        Session& s = *rig.session;
        make_ready(s, {100, 10, 100});
        s.own_character = own;
        {
            auto link = rig.host_link->lock();
            link->flight_switch = 1;
            link->input.vertical = 127;
        }
        ASSERT_TRUE(step_movement(s));
        const auto inputs = inputs_of(rig.take_commands());
        // The flight byte is settled before the command is sent, so the server gets 0 from the
        // online session although the switch was pressed.
        EXPECT_EQ(inputs[0].command.flag_b, own == 0);
        EXPECT_EQ(s.free_flight, own == 0);
        EXPECT_EQ(s.own_state->mode, own == 0 ? MoveMode::Fly : MoveMode::Walk);
        // The switch is used up in both runs. A refused press left standing would be tried again
        // at each later step.
        EXPECT_EQ(rig.host_link->lock()->flight_switch, 0);
    }
}

// A cell report needs two things at once: the character is on the ground, and the step ends in
// another cell than it began. Each of the last two cases takes away one of them.
TEST(StepMovementTest, GroundCellOnlyWhenWalkingIntoAnotherCell) {
    struct Case {
        const char* name;
        Position from;
        bool grounded;
        bool sends;
    };
    // At 0.02 m a tick, x goes from 511.99 to 512.01 and crosses the tile edge at 512, while from
    // 100.0 it reaches 100.02 and stays in its cell.
    const Case cases[] = {
        {"across the tile edge", {511.99f, 10, 100}, true, true},
        {"within one cell", {100.0f, 10, 100}, true, false},
        {"falling across the edge", {511.99f, 15, 100}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig = SessionRig::make();
        Session& s = *rig.session;
        make_ready(s, c.from);
        s.server_mover->speeds[0] = 0.4f;  // 0.02 m a tick
        // The changed speed is passed through the mover check before a step uses it.
        ASSERT_TRUE(check_server_mover(s));
        // The flag and the mode are changed together so that the state describes one thing, a fall
        // that starts 5 m above the ground.
        if (!c.grounded) {
            s.own_state->grounded = false;
            s.own_state->mode = MoveMode::Fall;
        }
        rig.take_events();
        hold(rig, walking(kEast));
        ASSERT_TRUE(step_movement(s));
        const auto cells = all_of<we::GroundCell>(rig.take_events());
        if (!c.sends) {
            EXPECT_TRUE(cells.empty());
            continue;
        }
        EXPECT_NEAR(s.own_state->position.x, 512.01f, 1e-3f);
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells[0].own_character, 42u);
        EXPECT_EQ(cells[0].tick, 101u);
        EXPECT_EQ(cells[0].tile_x, 1);
        EXPECT_EQ(cells[0].tile_z, 0);
        // A tile has 256 cells of 2 m a side, numbered by column plus 256 times row. x = 512.01
        // lies in column 0 of tile 1, and z = 100 in row 50, which gives 12800.
        EXPECT_EQ(cells[0].cell, 0u + 256u * 50u);
        EXPECT_EQ(cells[0].direction, 0);
        // The speed is sent in hundredths of a metre a second, so 0.4 becomes 40.
        EXPECT_EQ(cells[0].speed, 40u);
    }
}

TEST(StepMovementTest, DynamicViewShowsTheSwitchesAndThePlatform) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    // This spot is on top of the door switch's member, which is why under_feet is expected below.
    make_ready(s, {281, 10, 298.5f});
    rig.take_events();
    ASSERT_TRUE(step_movement(s));
    const auto views = all_of<we::DynamicView>(rig.take_events());
    ASSERT_EQ(views.size(), 1u);
    // The switch is reported twice over: by id in the list of those that are off, and as a member
    // with its own flags.
    EXPECT_EQ(views[0].off, std::vector<std::uint64_t>{session_testing::kDoorSwitch});
    ASSERT_EQ(views[0].members.size(), 1u);
    EXPECT_EQ(views[0].members[0].id, session_testing::kDoorSwitch);
    EXPECT_TRUE(views[0].members[0].off);
    EXPECT_TRUE(views[0].members[0].under_feet);
    ASSERT_EQ(views[0].platforms.size(), 1u);
    EXPECT_EQ(views[0].platforms[0].id, 1u);
    EXPECT_EQ(views[0].platforms[0].x, 300.0);
}

// Offline, every step is answered by the session itself with the state it predicted.
TEST(StepMovementTest, SelfAcknowledgedStepsAllMatch) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    // With the loopback set to the session's own inbox, the answers to its steps arrive where
    // update reads server messages, and so pass through the ordinary snapshot path.
    s.loopback = rig.inbox;
    make_ready(s, {100, 10, 100});
    // A heading off the axes changes x and z by uneven amounts, so the bitwise comparison has real
    // rounding to agree on.
    hold(rig, walking(kNorth + 3000));
    // Each round queues five answers and then takes them in, so steps are predicted both before
    // and after an acknowledgement: 4 times 5 is 20 in all.
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(step_movement(s));
        ASSERT_TRUE(update(s));
    }
    EXPECT_EQ(s.compared, 20u);
    EXPECT_EQ(s.float_drift, 0u);
    EXPECT_EQ(s.corrections_from_late_input, 0u);
    EXPECT_TRUE(s.input_history.empty());
    // Twenty ticks after the start at 100, the newest answer has caught up with the prediction.
    EXPECT_EQ(s.authoritative_tick, 120u);
    EXPECT_TRUE(same_state(*s.authoritative_state, *s.own_state));
    EXPECT_EQ(s.buffer_hint, 2);
    const auto events = rig.take_events();
    EXPECT_TRUE(all_of<we::Corrected>(events).empty());
    EXPECT_EQ(all_of<we::OwnMovement>(events).back().acknowledged_steps, 20u);
}

// A mount table may give any finite speed: the tick ridden at it is stepped, and one too fast
// for the step's sub-step cap ends where it started, in one tick's bounded work.
TEST(StepMovementTest, AMountOfAnyFiniteSpeedIsSteppedWithinOneTick) {
    constexpr std::uint16_t kFast = 9;
    struct Case {
        const char* name;
        float ground_speed;
        bool moves;
    };
    const Case cases[] = {
        {"2000 m/s", 2000.0f, true},
        {"the largest finite speed", std::numeric_limits<float>::max(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        formats::Mount mount = packgen::sample_mount(false);
        mount.speeds[0] = c.ground_speed;
        // The table is written and read back, which shows that the reader accepts both speeds and
        // that the session gets a table of the form it would load.
        auto table = formats::read_mounts(packgen::write_mounts(formats::MountTable{{kFast, mount}}));
        ASSERT_TRUE(table.has_value()) << table.error();
        SessionRig rig = SessionRig::make();
        Session& s = *rig.session;
        make_ready(s, {100, 10, 100});
        s.mounts = std::move(*table);
        // The world mounts the own character at the next tick.
        rig.send(session_testing::world_frame(wire::event::KeyedWords{42, 101, kFast}));
        // The mount change has to be taken in before the step, because it applies from tick 101,
        // the tick that step predicts.
        ASSERT_TRUE(update(s));
        rig.take_events();
        hold(rig, walking(kEast));
        const Position from = s.own_state->position;
        ASSERT_TRUE(step_movement(s));
        EXPECT_EQ(s.predicted_tick, 101u);
        const Position& to = s.own_state->position;
        // The largest float times a tick's length must not leave an infinity or a NaN in the
        // state.
        EXPECT_TRUE(std::isfinite(to.x) && std::isfinite(to.y) && std::isfinite(to.z));
        if (c.moves) {
            // Far past what a walk or a horse makes of one tick.
            EXPECT_GT(to.x - from.x, 10.0f);
        } else {
            // The step ends exactly where it began, so x and z are compared without a tolerance;
            // the height is left out.
            EXPECT_EQ(to.x, from.x);
            EXPECT_EQ(to.z, from.z);
        }
    }
}

}  // namespace
}  // namespace qm::session
