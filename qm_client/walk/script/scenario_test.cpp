// test-labels: scenarios
#include "qm_client/walk/script/run.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/walk/script/scenario.hpp"
#include "qm_client/walk/script/testing/scenario_harness.hpp"
#include "tools/packgen/scenario_pack.hpp"

namespace qm::script {
namespace {

namespace sp = packgen::scenario_place;
using script_testing::field;
using script_testing::lines_with;
using script_testing::RunOptions;
using script_testing::ScenarioRun;

// Each script runs once for the test program; the cases read the same run.
const ScenarioRun& run_of(const std::string& name) {
    // The map is keyed by name alone, so it may hold only runs whose other options are the
    // defaults; cases that change the spawn or the scripted input call run_scenario themselves.
    // Later insertions leave a returned reference valid, because std::map does not move its nodes.
    static std::map<std::string, ScenarioRun> runs;
    auto it = runs.find(name);
    if (it == runs.end()) {
        RunOptions options;
        options.name = name;
        it = runs.emplace(name, script_testing::run_scenario(options)).first;
    }
    return it->second;
}

// A line without the key adds an empty string instead of being dropped, so the result has one
// entry per line and a missing field shows up as a mismatch when the lists are compared.
std::vector<std::string> fields_of(const std::vector<std::string>& lines, std::string_view key) {
    std::vector<std::string> out;
    for (const std::string& line : lines) out.push_back(field(line, key));
    return out;
}

// Gives the first line whose step equals the label. If a script wrote a label twice, the second
// line would be hidden here, and only the ordered comparison of all checkpoints would show it.
std::optional<std::string> checkpoint(const ScenarioRun& run, std::string_view label) {
    for (const std::string& line : lines_with(run, "m3c_script ")) {
        if (field(line, "step") == label) return line;
    }
    return std::nullopt;
}

// "(x,y,z)" read back.
std::array<float, 3> triple(const std::string& text) {
    // Starts at zero because sscanf leaves alone what it cannot read: "(1.5,2,x)" gives {1.5, 2,
    // 0}, and the empty text of a missing field gives three zeros.
    std::array<float, 3> out{};
    std::sscanf(text.c_str(), "(%f,%f,%f)", &out[0], &out[1], &out[2]);
    return out;
}

// An empty roll_cases is a demand too: the run must then write no m3c_roll line. The three door
// scripts expect one and the same hash, so a change that moves the end of one of them shows
// against the other two.
struct ScriptCase {
    const char* name;
    std::vector<std::string> checkpoints;
    std::vector<std::string> roll_cases;
    std::uint32_t state_hash;
};

// The labels of every checkpoint in the order of the script, the roll checks in theirs, and the
// final state's hash, which the default and the sanitizer builds must both give.
const std::vector<ScriptCase>& script_cases() {
    static const std::vector<ScriptCase> cases{
        {"door_walk", {"walked"}, {}, 510170130u},
        {"door_use", {"used"}, {}, 510170130u},
        {"ladder", {"start", "top", "bottom"}, {}, 3591749019u},
        {"roll_landing", {"start", "finished"}, {"fall_landing", "landing"}, 2248924769u},
        {"lift", {"start", "on_deck", "upper_stop", "bank_top"}, {}, 3267773412u},
        {"fly", {"start", "ceiling", "no_fly_edge", "landed"}, {}, 3540595642u},
        {"ferry", {"start", "on_deck", "far_stop", "walked_on_moving_deck", "near_stop", "pier"}, {}, 3688104741u},
        {"ferry_moving", {"waiting_on_pier", "on_moving_deck", "off_moving_deck", "pier"}, {}, 3423869114u},
        {"roll", {"start", "finished"}, {"level", "cooldown_rejected", "wall", "edge", "fall_landing"}, 243797509u},
        {"lift_moving", {"waiting_on_gangway", "on_moving_deck", "off_moving_deck", "landed"}, {}, 3408835243u},
        {"door",
         {"start", "blocked_outside", "inside", "blocked_inside", "outside", "moved_out_of_doorway"},
         {},
         510170130u},
    };
    return cases;
}

TEST(MovementScenarios, EveryScriptFinishesWithItsCheckpointsInOrder) {
    for (const ScriptCase& c : script_cases()) {
        SCOPED_TRACE(c.name);
        const ScenarioRun& run = run_of(c.name);
        // The checks in this loop are EXPECT, not ASSERT, so a script that fails still reports its
        // checkpoints and hash, and the scripts after it are still tried.
        EXPECT_EQ(run.failure, std::nullopt);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(fields_of(lines_with(run, "m3c_script "), "step"), c.checkpoints);
        EXPECT_EQ(fields_of(lines_with(run, "m3c_roll "), "case"), c.roll_cases);
        for (const std::string& line : lines_with(run, "m3c_script ")) EXPECT_EQ(field(line, "name"), c.name) << line;
        for (const std::string& line : lines_with(run, "m3c_roll ")) EXPECT_EQ(field(line, "name"), c.name) << line;
        EXPECT_EQ(run.state_hash, c.state_hash);
        // These runs set no scripted input, so there is no scripted run whose end could be
        // reported.
        EXPECT_TRUE(run.scripted_run_ended.empty());
    }
}

TEST(MovementScenarios, RollsMatchTheServerTuning) {
    const ScenarioRun& roll = run_of("roll");
    const auto lines = lines_with(roll, "m3c_roll ");
    // The lines are read by position, in the order script_cases gives for "roll": 0 level, 1
    // cooldown_rejected, 2 wall, 3 edge, 4 fall_landing. A wrong size must stop the test here,
    // before the indexing below reads past the end.
    ASSERT_EQ(lines.size(), 5u);
    const std::string& level = lines[0];
    EXPECT_NEAR(std::stod(field(level, "distance_m")), 5.0, 0.02);
    EXPECT_EQ(field(level, "cooldown_left"), "40");
    EXPECT_EQ(field(level, "mode"), "Walk");

    const std::string& cooldown = lines[1];
    // A press during the cooldown must neither start a roll nor restart the count. The count only
    // loses the one tick that passes, as in 40 before and 39 after.
    EXPECT_EQ(std::stoi(field(cooldown, "before")), std::stoi(field(cooldown, "after")) + 1);
    // The rejected press leaves the character where the level roll ended.
    EXPECT_EQ(std::stoul(field(cooldown, "tick")), std::stoul(field(level, "tick")) + 1);

    const auto wall = triple(field(lines[2], "position"));
    // The roll runs towards lower x and is cut short with the character's centre 0.4 m from the
    // wall face. That is why its distance must stay below the 5 m of the level roll.
    EXPECT_NEAR(wall[0], sp::kTowerWallFace + 0.4f, 0.02f);
    EXPECT_LT(std::stod(field(lines[2], "distance_m")), 5.0);

    // The edge roll is checked in the air: past the edge in z, in Fall mode and still above 11 m,
    // so the character has left the tower but is not yet down.
    const auto edge = triple(field(lines[3], "position"));
    EXPECT_EQ(field(lines[3], "mode"), "Fall");
    EXPECT_GT(edge[1], 11.0f);
    EXPECT_LT(edge[2], sp::kTowerEdgeZ);

    // The same 12 m fall is measured twice. Here it ends without a roll and so with 0 roll ticks;
    // in "roll_landing" below it ends in a roll of 16 ticks.
    EXPECT_EQ(field(lines[4], "rolled"), "false");
    EXPECT_EQ(field(lines[4], "fall_height_m"), "12");
    EXPECT_EQ(field(lines[4], "roll_ticks"), "0");

    const auto landing = lines_with(run_of("roll_landing"), "m3c_roll ");
    ASSERT_EQ(landing.size(), 2u);
    EXPECT_EQ(field(landing[0], "rolled"), "true");
    EXPECT_EQ(field(landing[0], "fall_height_m"), "12");
    EXPECT_EQ(field(landing[0], "roll_ticks"), "16");
    EXPECT_GT(std::stod(field(landing[0], "landing_speed")), 0.0);
    // A roll out of a landing must cover the same 5 m and leave the same 40 ticks of cooldown as
    // the level roll above.
    EXPECT_NEAR(std::stod(field(landing[1], "distance_m")), 5.0, 0.02);
    EXPECT_EQ(field(landing[1], "cooldown_left"), "40");
}

TEST(MovementScenarios, TheDoorBlocksUntilTheServerAnswersTheUsePress) {
    const ScenarioRun& door = run_of("door");
    const float face = sp::kDoorFace;
    // The door's slab fills x from face to back. A character held against it has its centre 0.4 m
    // away, at face - 0.4 outside or back + 0.4 inside, and the bounds below allow 0.02 m around
    // those points where the door does the stopping.
    const float back = sp::kDoorFace + sp::kDoorThickness;
    struct Expect {
        const char* label;
        float low;
        float high;
    };
    const Expect expects[] = {
        {"blocked_outside", face - 0.42f, face - 0.38f},
        {"inside", back + 0.4f, back + 2.0f},
        {"blocked_inside", back + 0.38f, back + 0.42f},
        {"outside", face - 8.0f, face - 0.4f},
        // Pushed out of the doorway by the door that shut on it, clear of the door's slab.
        {"moved_out_of_doorway", face - 0.42f, face - 0.39f},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.label);
        const std::optional<std::string> line = checkpoint(door, e.label);
        // ASSERT leaves the test if the label was never written; going on would dereference an
        // empty optional.
        ASSERT_TRUE(line.has_value());
        const float x = triple(field(*line, "position"))[0];
        EXPECT_GE(x, e.low);
        EXPECT_LE(x, e.high);
    }
    // Four presses near the door, each answered once: open, shut, open, shut.
    ASSERT_EQ(door.door_changes.size(), 4u);
    // The door starts shut, so the answers at even indexes open it and those at odd indexes shut
    // it.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(door.door_changes[i].closed, i % 2 == 1) << i;
    // The last one shut the door on the character standing in the doorway.
    const float shut_on = door.door_changes[3].at.x;
    // Within 0.4 m of the slab on either side the character overlaps the doorway, so these two
    // bounds prove that the door had something to push out. If the walk ended sooner or the answer
    // came sooner, the last checkpoint could pass without testing the push.
    EXPECT_GT(shut_on, face - 0.4f);
    EXPECT_LT(shut_on, back + 0.4f);
    const std::optional<std::string> out = checkpoint(door, "moved_out_of_doorway");
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(field(*out, "grounded"), "true");
    // The checkpoint has to come after the tick at which the shut door takes effect, otherwise its
    // position would not show the push.
    EXPECT_LT(door.door_changes[3].effect_tick, std::stoul(field(*out, "tick")));
    // Walking into the closed door alone moves nothing past it.
    const std::optional<std::string> walked = checkpoint(run_of("door_walk"), "walked");
    ASSERT_TRUE(walked.has_value());
    // "door_walk" has no door checkpoint but "walked", and its end must be the same 0.4 m stop as
    // "blocked_outside".
    EXPECT_NEAR(triple(field(*walked, "position"))[0], face - 0.4f, 0.02f);
}

TEST(MovementScenarios, DecksCarryTheCharacterWhileTheyRun) {
    // The platform and moving texts are compared as written in the line. They are separate facts:
    // platform tells what the character stands on, while platform_moving can be true with platform
    // "None", as just after stepping off a deck that still runs.
    struct Expect {
        const char* name;
        const char* label;
        const char* platform;
        const char* moving;
    };
    const Expect expects[] = {
        {"lift", "on_deck", "Some(2)", "false"},
        {"lift", "upper_stop", "Some(2)", "false"},
        {"lift", "bank_top", "None", "false"},
        {"lift_moving", "on_moving_deck", "Some(2)", "true"},
        {"lift_moving", "landed", "None", "false"},
        {"ferry", "on_deck", "Some(3)", "false"},
        {"ferry", "far_stop", "Some(3)", "false"},
        {"ferry", "walked_on_moving_deck", "Some(3)", "true"},
        {"ferry", "pier", "None", "false"},
        {"ferry_moving", "waiting_on_pier", "None", "false"},
        {"ferry_moving", "on_moving_deck", "Some(3)", "true"},
        // Stepped off onto the pier's arm while the deck still came in, then the deck stopped.
        {"ferry_moving", "off_moving_deck", "None", "true"},
        {"ferry_moving", "pier", "None", "false"},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(std::string(e.name) + " " + e.label);
        const std::optional<std::string> line = checkpoint(run_of(e.name), e.label);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(field(*line, "platform"), e.platform) << *line;
        EXPECT_EQ(field(*line, "platform_moving"), e.moving) << *line;
    }
    const std::optional<std::string> top = checkpoint(run_of("lift"), "bank_top");
    ASSERT_TRUE(top.has_value());
    // Standing on the bank puts y at the bank's own height, so a position is measured at the
    // character's feet.
    EXPECT_NEAR(triple(field(*top, "position"))[1], sp::kBankTop, 0.01f);
    const std::optional<std::string> far = checkpoint(run_of("ferry"), "far_stop");
    ASSERT_TRUE(far.has_value());
    // The distance is taken from the start of the script along x. It proves that the ferry carried
    // the character across, which the platform field alone would not show.
    EXPECT_GT(triple(field(*far, "from_start"))[0], 60.0f);
    // Off the deck means standing on the pier, not on the ground beside it.
    for (const char* label : {"off_moving_deck", "pier"}) {
        SCOPED_TRACE(label);
        const std::optional<std::string> line = checkpoint(run_of("ferry_moving"), label);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(field(*line, "grounded"), "true");
        EXPECT_NEAR(triple(field(*line, "position"))[1], sp::kFerryNear.y, 0.01f);
    }
}

TEST(MovementScenarios, TheLadderLeadsUpOntoItsBlockAndBackDown) {
    const ScenarioRun& ladder = run_of("ladder");
    struct Expect {
        const char* label;
        float y;
        float x_low;
        float x_high;
    };
    // The x of a character touching the climbing side of the ladder: the ladder stands out from
    // its face by its depth, and the centre stays 0.4 m in front of that.
    const float foot = sp::kLadderFace - sp::kLadderDepth - 0.4f;
    const Expect expects[] = {
        // Stepped over the top onto the block behind the ladder.
        {"top", sp::kLadderTop, sp::kLadderFace, sp::kLadderFace + 6.0f},
        // Climbed back down (a fall off the top would have carried it metres further back) and
        // stepped back from the ladder's foot.
        {"bottom", sp::kGround, foot - 3.0f, foot},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.label);
        const std::optional<std::string> line = checkpoint(ladder, e.label);
        ASSERT_TRUE(line.has_value());
        // Walk mode together with grounded shows that the climb is over at both checkpoints; a
        // character still on the ladder could have the right height by chance.
        EXPECT_EQ(field(*line, "mode"), "Walk");
        EXPECT_EQ(field(*line, "grounded"), "true");
        const auto at = triple(field(*line, "position"));
        EXPECT_NEAR(at[1], e.y, 0.01f);
        EXPECT_GE(at[0], e.x_low);
        EXPECT_LE(at[0], e.x_high);
    }
}

TEST(MovementScenarios, FlightStopsAtTheCeilingAndTheNoFlyEdge) {
    const ScenarioRun& fly = run_of("fly");
    const std::optional<std::string> ceiling = checkpoint(fly, "ceiling");
    const std::optional<std::string> edge = checkpoint(fly, "no_fly_edge");
    const std::optional<std::string> landed = checkpoint(fly, "landed");
    // All three are checked at once because each is dereferenced below.
    ASSERT_TRUE(ceiling && edge && landed);
    EXPECT_EQ(field(*ceiling, "mode"), "Fly");
    // Positions are at the feet, so the highest flight ends 1.8 m under the ceiling, where the top
    // of the body meets it.
    EXPECT_NEAR(triple(field(*ceiling, "position"))[1], sp::kFlightCeiling - 1.8f, 0.01f);
    // The edge is met from the side of higher z, and the centre stops 0.4 m before it, as it does
    // at a wall.
    EXPECT_NEAR(triple(field(*edge, "position"))[2], sp::kNoFlyEdgeZ + 0.4f, 0.02f);
    EXPECT_EQ(field(*landed, "grounded"), "true");
}

TEST(MovementScenarios, ARollAwayFromTheTowerSpawnFailsAtItsFirstCall) {
    RunOptions options;
    options.name = "roll";
    // Only x is moved, by 0.2 m, so that the refusal comes from a small offset and not from a
    // different place. The run is made directly, since the shared map would otherwise hand this
    // failure to the other "roll" cases.
    options.spawn = Position{sp::kTowerSpawn.x + 0.2f, sp::kTowerSpawn.y, sp::kTowerSpawn.z};
    const ScenarioRun run = script_testing::run_scenario(options);
    EXPECT_EQ(run.failure, std::string(kRollNeedsSpawn));
    // No line at all may be written, not even the "start" checkpoint, so the spawn is tested
    // before the first act.
    EXPECT_TRUE(lines_with(run, "m3c_").empty());
    // Only the session's own catch-up steps ran before the scenario's first call.
    EXPECT_EQ(run.steps_taken, 6u);
}

TEST(MovementScenarios, AnActThatNeverEndsStallsAfterFourMinutesOfTicks) {
    // Far from any platform, the lift never comes to board.
    RunOptions options;
    options.name = "lift";
    options.spawn = sp::kDoorSpawn;
    const ScenarioRun run = script_testing::run_scenario(options);
    EXPECT_EQ(run.failure, "script lift stalled in act 1");
    // At 20 ticks a second, 240 seconds are 4800 steps; with the 6 catch-up steps that makes 4806.
    // This is below the harness's limit of 12000, so it is the session that ends the run and not
    // the harness.
    EXPECT_EQ(run.steps_taken, 6u + 240u * 20u);
}

TEST(MovementScenarios, AWalkActGivesItsTicksOfForwardCommandsAndTheNextLabelTheSameCall) {
    const ScenarioRun& door = run_of("door");
    // After six catch-up steps: "start" and two seconds of walking, then the label and the use.
    ASSERT_GT(door.inputs.size(), 47u);
    std::size_t forward = 0;
    // Counts the unbroken stretch of full forward commands from index 6. Two seconds at 20 ticks
    // are 40 commands, at indexes 6 to 45, which leaves index 46 as the first one without forward.
    for (std::size_t i = 6; i < door.inputs.size() && door.inputs[i].forward == 127; ++i) ++forward;
    EXPECT_EQ(forward, 40u);
    EXPECT_EQ(door.inputs[46].forward, 0);
    const std::optional<std::string> start = checkpoint(door, "start");
    const std::optional<std::string> blocked = checkpoint(door, "blocked_outside");
    ASSERT_TRUE(start && blocked);
    // The two labels lie exactly the walk's 40 ticks apart, so writing a label uses up no tick of
    // its own.
    EXPECT_EQ(std::stoul(field(*blocked, "tick")), std::stoul(field(*start, "tick")) + 40);
}

TEST(ScriptedInput, WalksForwardAndJumpsOnItsBeat) {
    RunOptions options;
    options.name = "scripted";
    options.spawn = sp::kFlySpawn;
    // "scripted" names no built-in scenario, so without this flag the harness's check on the
    // scenario would fail.
    options.no_scenario = true;
    options.scripted_steps = 130;
    const ScenarioRun run = script_testing::run_scenario(options);
    EXPECT_EQ(run.failure, std::nullopt);
    EXPECT_EQ(run.steps_taken, 130u);
    ASSERT_EQ(run.inputs.size(), 130u);
    std::vector<std::size_t> jumps;
    for (std::size_t i = 0; i < run.inputs.size(); ++i) {
        if (run.inputs[i].jump) jumps.push_back(i);
        // The first six inputs are the catch-up steps, which the scripted input does not drive.
        if (i >= 6) {
            EXPECT_EQ(run.inputs[i].forward, 127) << i;
        }
    }
    // The beat is 60 steps, counted from the first scripted one at index 6. A run of 130 steps is
    // just long enough to hold the third jump, at 126; the next would fall at 186.
    EXPECT_EQ(jumps, (std::vector<std::size_t>{6, 66, 126}));
    EXPECT_TRUE(run.scripted_run_ended.empty());
}

TEST(ScriptedInput, AScenarioBesideItEndsTheRunOnceWithItsSteps) {
    RunOptions options;
    options.name = "door_walk";
    options.scripted_steps = 1000;
    const ScenarioRun run = script_testing::run_scenario(options);
    EXPECT_EQ(run.failure, std::nullopt);
    EXPECT_TRUE(run.finished);
    // One element means one event, and it carries the steps really taken rather than the 1000 that
    // were asked for.
    EXPECT_EQ(run.scripted_run_ended, std::vector<std::uint32_t>{run.steps_taken});
    EXPECT_EQ(fields_of(lines_with(run, "m3c_script "), "step"), std::vector<std::string>{"walked"});
}

TEST(BuiltinScenarios, NamesMatchExactlyAndCountTheirActs) {
    const std::map<std::string, std::uint64_t> counts{{"door_walk", 2}, {"door_use", 4}, {"ladder", 5},
                                                      {"roll_landing", 7}, {"lift", 8}, {"fly", 10},
                                                      {"ferry", 13}, {"ferry_moving", 14}, {"roll", 16},
                                                      {"lift_moving", 17}, {"door", 20}};
    for (const auto& [name, count] : counts) {
        SCOPED_TRACE(name);
        const auto scenario = builtin_scenario(name);
        ASSERT_TRUE(scenario.has_value());
        EXPECT_EQ(scenario->count, count);
        // count is stored beside the acts, and a scenario counts as finished when the act index
        // reaches count, so the two must agree or a script would end early or run past its acts.
        EXPECT_EQ(scenario->acts.size(), count);
    }
    // Matching is by exact text: a capital letter is enough to miss, and the empty name matches
    // nothing.
    EXPECT_FALSE(builtin_scenario("Roll").has_value());
    EXPECT_FALSE(builtin_scenario("").has_value());
    // The turn of "ferry_moving" is the f32 nearest to π / 6.
    EXPECT_EQ(builtin_scenario("ferry_moving")->acts[3].a, static_cast<float>(std::numbers::pi / 6.0));
}

}  // namespace
}  // namespace qm::script
