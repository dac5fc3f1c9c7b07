// test-labels: move move_step
#include "qm_move/step.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "qm_move/primitives.hpp"
#include "qm_move/tables.hpp"
#include "qm_move/testing/sample_world.hpp"
#include "qm_move/tuning.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm::move {
namespace {

namespace pg = packgen;
using tile::ColliderKind;

// Heights in the tests are written relative to this level, so they follow the packed block if its
// ground height changes; the few literal heights, such as 11.7 or 20, do not.
constexpr float kGround = pg::kGroundHeight;
// Headings are 16-bit angles with 65536 units to a full turn. Zero points along +x and a quarter
// turn, 16384, along +z, which is why tests that walk or roll south watch position.z.
constexpr std::uint16_t kEast = 0;
constexpr std::uint16_t kSouth = 16384;


// Three worlds, one per water source: the block itself (water cells, a tree and a platform:
// Terrain); the block with a water-volume tank, a low step and a step under a low beam
// (Volumes); the block without its water, switches and platform (None, not dynamic).
class Step : public ::testing::Test {
  protected:
    // The worlds are built once for the whole suite and shared by its tests, so a test must treat
    // them as read-only. What varies from test to test is the state, the command and the tuning.
    static void SetUpTestSuite() {
        const pg::CollisionBlock block = pg::collision_block();
        block_ = &move_testing::sample_world();

        // The extra colliders go into a copy of the block, so the tests that use block_ never meet
        // them. The copy keeps the block's own water cells, so this world holds both kinds of
        // water.
        pg::CollisionBlock tank = block;
        auto& prisms = tank.tiles[4].prisms;
        // The tank covers x and z from 150 to 156 and its surface is 2.5 m above the ground. Tests
        // that enter it start at x = z = 153, the centre, well away from its sides.
        prisms.push_back(
            pg::box_prism(60, ColliderKind::water_volume, 150, 150, 156, 156, kGround, kGround + 2.5f));
        // The low step covers x 100 to 104 and z 120 to 124. It reaches 0.5 m below the ground, so
        // no gap is left under it, and its top is 0.25 m above.
        prisms.push_back(pg::box_prism(61, ColliderKind::solid, 100, 120, 104, 124, kGround - 0.5f,
                             kGround + 0.25f));
        prisms.push_back(pg::box_prism(62, ColliderKind::solid, 100, 130, 104, 134, kGround - 0.5f,
                             kGround + 0.25f));
        // The beam overhangs step 62 by 1 m on each side, so a body is already beneath it before
        // it touches the step. Headroom is 1.9 m over the ground but 1.9 - 0.25 = 1.65 m over the
        // step, too little for a body 1.8 m high.
        prisms.push_back(pg::box_prism(63, ColliderKind::solid, 99, 129, 105, 135, kGround + 1.9f,
                             kGround + 2.5f));
        tank_ = new CollisionWorld(move_testing::block_world(tank));

        // Everything that makes a world wet or dynamic is taken out of this copy: the pond's
        // cells, the platforms and the switch ids.
        pg::CollisionBlock dry = block;
        dry.tiles[7].water.reset();
        dry.continent.platforms.clear();
        for (tile::ServerTile& t : dry.tiles) {
            // Clearing the switch id leaves the collider itself in place, so the dry world keeps
            // the block's solid shapes and differs only in no longer being switched.
            for (tile::Prism& p : t.prisms) p.switch_id.reset();
            for (tile::Cylinder& c : t.cylinders) c.switch_id.reset();
        }
        dry_ = new CollisionWorld(move_testing::block_world(dry));
    }
    // Only the two worlds created with new are deleted. block_ points at the object that
    // sample_world() returns by reference, which the fixture does not own.
    static void TearDownTestSuite() {
        delete tank_;
        delete dry_;
    }

    // Tuning for 20 ticks a second. With the default gravity of 20 m/s² the speed changes by about
    // 1 m/s each tick, so a fall from rest covers about 0.05, 0.10 and 0.15 m in its first three
    // ticks. Many of the start heights below are chosen from this series.
    static MoveTuning tuning(float gravity = 20.0f) {
        Mover m;
        m.body = {0.4f, 1.8f, 0.5f, 0.3f, 0.2f, 0.7f, gravity, 6.0f, 1.0f};
        m.speeds = {5.0f, 2.0f, 3.0f, 2.0f, 8.0f};
        // Flight is allowed by default so that the flight tests can start; the one test that needs
        // a body that may not fly clears the flag on its own copy.
        m.may_fly = true;
        // The roll covers 3 m in 3 ticks, that is 1 m a tick.
        m.roll = RollParameters{3.0f, 3, 10, 4};
        auto t = make_tuning(m, 20, 4096);
        EXPECT_TRUE(t);
        return *t;
    }

    // The caller must pass a y that really is on a surface: the state claims to be grounded, and
    // nothing here checks it against a world.
    static MoveState standing(float x, float y, float z) {
        MoveState s;
        s.position = Position{x, y, z};
        s.grounded = true;
        s.mode = MoveMode::Walk;
        return s;
    }
    // Upward is positive, so a falling body has a negative vertical speed. The default of zero is
    // a body let go at rest, which gains its first speed from gravity in the tick that follows.
    static MoveState falling(float x, float y, float z, float vertical_speed = 0.0f) {
        MoveState s;
        s.position = Position{x, y, z};
        s.vertical_speed = vertical_speed;
        s.mode = MoveMode::Fall;
        return s;
    }
    static MoveState flying(float x, float y, float z) {
        MoveState s;
        s.position = Position{x, y, z};
        s.mode = MoveMode::Fly;
        return s;
    }

    static InputCommand idle() { return InputCommand{0, 0, 0, 0, 0}; }
    // 127 is full forward deflection. The value -128 is no stronger push backwards but makes the
    // command one that does not move, as the first command test shows.
    static InputCommand walk(std::uint16_t heading) { return InputCommand{heading, 0, 127, 0, 0}; }
    static InputCommand fly(std::uint16_t heading, std::int16_t pitch, std::int8_t forward,
                            std::int8_t vertical = 0) {
        InputCommand c{heading, pitch, forward, 0, vertical};
        // flag_b is the fly flag. It has to be set in every tick of a flight, because a tick
        // without it drops the body into a fall.
        c.flag_b = true;
        return c;
    }
    // With forward at zero the move vector is empty and the roll follows the heading; with a
    // deflection it follows the move vector.
    static InputCommand roll(std::uint16_t heading, std::int8_t forward) {
        InputCommand c{heading, 0, forward, 0, 0};
        c.roll = true;
        return c;
    }

    // Steps with `command` until `until` holds for the outcome, at most `limit` ticks.
    static std::optional<StepOutcome> step_until(const CollisionWorld& w, MoveState& state,
                                                 const InputCommand& command,
                                                 const MoveTuning& t,
                                                 const std::function<bool(const StepOutcome&)>& until,
                                                 int limit = 200) {
        // The state advances only past ticks that did not satisfy the condition. On success it is
        // therefore still the state from which the matching tick started, and callers compare the
        // outcome against it; when the limit runs out it is the state after the last tick.
        for (int i = 0; i < limit; ++i) {
            const StepOutcome out = step(w, state, command, t);
            if (until(out)) return out;
            state = out.state;
        }
        return std::nullopt;
    }

    // GoogleTest creates a new fixture object for each test, so the worlds have to be static to
    // outlive a single test.
    static const CollisionWorld* block_;
    static CollisionWorld* tank_;
    static CollisionWorld* dry_;
};

const CollisionWorld* Step::block_ = nullptr;
CollisionWorld* Step::tank_ = nullptr;
CollisionWorld* Step::dry_ = nullptr;

TEST_F(Step, WorldsCallForTheirWaterSource) {
    // The tank world still has the pond's water cells, so its result also shows that water volumes
    // take precedence over cells.
    EXPECT_EQ(water_source(*block_), WaterSource::Terrain);
    EXPECT_EQ(water_source(*tank_), WaterSource::Volumes);
    EXPECT_EQ(water_source(*dry_), WaterSource::None);
    EXPECT_TRUE(is_dynamic(*block_));
    EXPECT_FALSE(is_dynamic(*dry_));
}

TEST_F(Step, NoCommandReturnsTheStateBlockedAndLeavesTheRollAlone) {
    MoveState rolling = standing(100, kGround, 100);
    // One state for each counter of the roll: two ticks left to roll, three ticks of a buffered
    // press, five ticks of cooldown. An ordinary tick would change each of them, so an unchanged
    // state shows that the tick did not run.
    rolling.roll = RollState{2, 4096, 0, 0};
    MoveState buffered = falling(100, 14, 100, -3.0f);
    buffered.roll = RollState{0, 0, 0, 3};
    MoveState cooling = standing(100, kGround, 100);
    cooling.roll = RollState{0, 0, 5, 0};
    // Each command puts one signed field at its lowest value, which has no positive counterpart:
    // -32768 for the pitch, -128 for a deflection. The fields next to it are harmless, so one such
    // value is enough to reject the whole command.
    const InputCommand commands[] = {
        {0, -32768, 127, 0, 0}, {0, 0, -128, 0, 0}, {0, 0, 0, -128, 0}, {0, 0, 0, 0, -128}};
    for (const MoveState& state : {rolling, buffered, cooling}) {
        for (InputCommand c : commands) {
            // The roll button is pressed as well, to show that a rejected command neither starts a
            // roll nor buffers one.
            c.roll = true;
            SCOPED_TRACE(::testing::Message() << c.pitch << " " << int{c.forward} << " "
                                            << int{c.side} << " " << int{c.vertical});
            StepOutcome want;
            want.state = state;
            want.blocked = true;
            // The whole outcome is compared, so the contact count, the landing speed and the
            // roll-started mark must also keep their defaults.
            EXPECT_EQ(step(*block_, state, c, tuning()), want);
        }
    }
}

TEST_F(Step, StandingStillKeepsThePositionExactly) {
    struct Case {
        const char* name;
        const CollisionWorld* world;
        Position at;
    };
    const Case cases[] = {
        {"dry flat ground", dry_, {100.37f, kGround, 100.91f}},
        {"flat ground by the pond", block_, {100.37f, kGround, 100.91f}},
        {"flat ground beside the tank", tank_, {100.37f, kGround, 100.91f}},
        {"the ledge's top", block_, {-100.0f, kGround + pg::kLedgeHeight, 200.0f}},
        {"the ledge's ramp", block_, {-62.3f, 0.0f, 200.7f}},
        {"the low step's top", tank_, {102.0f, kGround + 0.25f, 122.0f}},
        {"the pond's dry bank", block_, {126.0f, kGround, 700.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Position at = c.at;
        // A height of zero in the table stands for "ask the terrain". The ramp has no constant for
        // its height at this spot, and a typed approximation would not match the exact comparison
        // below.
        if (at.y == 0.0f) at.y = terrain_sample(*c.world, at.x, at.z).height;
        MoveState s = standing(at.x, at.y, at.z);
        // Each tick starts from the previous result, so even a tiny drift per tick would show up.
        // The comparisons are exact on purpose: a body at rest must not creep.
        for (int tick = 0; tick < 5; ++tick) {
            const StepOutcome out = step(*c.world, s, idle(), tuning());
            EXPECT_EQ(out.state.position, at);
            EXPECT_EQ(out.state.vertical_speed, 0.0f);
            EXPECT_TRUE(out.state.grounded);
            EXPECT_EQ(out.state.mode, MoveMode::Walk);
            s = out.state;
        }
    }
}

TEST_F(Step, WalkingOffALedge) {
    const MoveTuning t = tuning();
    // 0.25 m: within snap distance, the walker stays on the ground below.
    MoveState low = standing(103.0f, kGround + 0.25f, 122.0f);
    // The walker starts 1 m from the step's east edge at x = 104 and leaves it after several
    // ticks. The condition picks the first tick in which the height drops at all, and that same
    // tick must already end on the ground.
    const auto down = step_until(*tank_, low, walk(kEast), t, [](const StepOutcome& o) {
        return o.state.position.y < kGround + 0.25f;
    });
    ASSERT_TRUE(down);
    EXPECT_EQ(down->state.position.y, kGround);
    EXPECT_TRUE(down->state.grounded);
    EXPECT_EQ(down->state.mode, MoveMode::Walk);
    EXPECT_EQ(down->state.vertical_speed, 0.0f);

    // The wall's top, 4 m up: the first tick past the edge falls at one tick of gravity.
    MoveState high = standing(205.0f, kGround + 4.0f, 300.5f);
    // Walking leaves the vertical speed at zero, so the first tick in the air ends at 0 -
    // gravity_step, about -1 m/s. No landing speed is reported because the body has only left the
    // ground.
    const auto off = step_until(*tank_, high, walk(kSouth), t, [](const StepOutcome& o) {
        return o.state.mode != MoveMode::Walk;
    });
    ASSERT_TRUE(off);
    EXPECT_EQ(off->state.mode, MoveMode::Fall);
    EXPECT_FALSE(off->state.grounded);
    EXPECT_EQ(off->state.vertical_speed, -t.gravity_step);
    EXPECT_FALSE(off->landing_speed);
}

TEST_F(Step, LandingSpeedOnlyOnWalkableGround) {
    const MoveTuning t = tuning();
    struct Case {
        const char* name;
        const CollisionWorld* world;
        MoveState start;
        bool walkable;
    };
    const Case cases[] = {
        {"flat ground", block_, falling(100.0f, kGround + 3.0f, 100.0f), true},
        {"the low step's top", tank_, falling(102.0f, kGround + 2.0f, 122.0f), true},
        {"the steep slope", tank_, falling(650.0f, 32.0f, 200.0f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveState s = c.start;
        float before = 0.0f;
        const auto landed = step_until(*c.world, s, idle(), t, [&](const StepOutcome& o) {
            // Gravity makes the speed nonzero in the first tick, so a later zero means that
            // something stopped the fall. The test does not wait for grounded, because the steep
            // slope stops the body without grounding it.
            if (o.state.vertical_speed == 0.0f) return true;
            before = o.state.vertical_speed;
            return false;
        });
        ASSERT_TRUE(landed);
        EXPECT_EQ(landed->state.grounded, c.walkable);
        if (c.walkable) {
            ASSERT_TRUE(landed->landing_speed);
            // The landing tick adds its own gravity step before it moves, so the impact is one
            // step faster than the last speed seen. From 3 m up ten ticks cover about 2.75 m; the
            // eleventh lands, with a last speed of -10 m/s and a landing speed of about 11.
            EXPECT_EQ(*landed->landing_speed, -(before - t.gravity_step));
            EXPECT_GT(*landed->landing_speed, 0.0f);
            EXPECT_EQ(landed->state.mode, MoveMode::Walk);
        } else {
            // On ground too steep to stand on, the fall's speed is gone but the body stays in the
            // Fall mode and reports no landing.
            EXPECT_FALSE(landed->landing_speed);
            EXPECT_EQ(landed->state.mode, MoveMode::Fall);
            // The next tick slides down the slope, towards -x.
            const StepOutcome next = step(*c.world, landed->state, idle(), t);
            EXPECT_LT(next.state.position.x, landed->state.position.x);
            EXPECT_LT(next.state.slide_velocity.x, 0.0f);
        }
    }
}

// A body falling into the tank stops at the end of the first sub-step that takes it deeper
// than swim_depth (below 11.5), so where it stops tells the sub-steps apart. In flight every
// sub-step into terrain too steep to enter is refused and counted.
TEST_F(Step, SubStepsCutTheMoveIntoPiecesOfAtMostTheSubStepLength) {
    struct Case {
        float speed;  // m/s; a tick moves a twentieth of it
        float start_y;
        std::uint32_t substeps;
    };
    const Case cases[] = {
        {6.0f, 11.7f, 1},   // 0.3 m: 11.4
        {12.0f, 11.7f, 2},  // 0.6 m: 11.4, where one sub-step would have ended at 11.1
        {15.0f, 11.9f, 3},  // 0.75 m, 2.5 sub-step lengths: 11.65, then 11.4; one would give 11.15
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        MoveTuning t = tuning();
        // The expected heights and counts in the table hold only for this sub-step length, so a
        // change in the tuning stops the test here.
        ASSERT_EQ(t.substep_length, 0.3f);
        // The tick subtracts gravity_step before moving, so the start speed is raised by the same
        // amount. For 6 m/s the body starts at -5, falls at -6 and moves 0.3 m.
        const MoveState faller = falling(153.0f, c.start_y, 153.0f, t.gravity_step - c.speed);
        const StepOutcome fell = step(*tank_, faller, idle(), t);
        EXPECT_EQ(fell.state.mode, MoveMode::Swim);
        EXPECT_NEAR(fell.state.position.y, 11.4f, 1e-5f);

        t.speeds.fly = c.speed;
        // The flyer hovers right at the foot of the steep slope and heads into it. No sub-step
        // gets in, so the position stays exactly the same and the contact count equals the number
        // of sub-steps.
        const MoveState at = flying(640.2f, 10.5f, 200.0f);
        const StepOutcome flown = step(*block_, at, fly(kEast, 0, 127), t);
        EXPECT_EQ(flown.contacts, c.substeps);
        EXPECT_EQ(flown.state.position, at.position);
        EXPECT_EQ(flown.state.mode, MoveMode::Fly);
    }
}

TEST_F(Step, AMoveOfTooManySubStepsEndsBlockedInItsStartingState) {
    const MoveTuning t = tuning();
    struct Case {
        const char* name;
        MoveState start;
        InputCommand command;
        MoveTuning tuning;
    };
    MoveTuning fast = t;
    // 5e4 m in sub-steps of 0.3 m would take about 167000 of them, well over the cap of 65536. The
    // fall in the first case, 5e5 m in one tick, would take about 1.7 million.
    fast.speeds.fly = 1e6f;  // 5e4 m a tick
    // The server may tune any finite speed; the cap keeps even the largest one to one tick's work.
    Mover largest;
    largest.body = {0.4f, 1.8f, 0.5f, 0.3f, 0.2f, 0.7f, 20.0f, 6.0f, 1.0f};
    // make_tuning must accept this mover, since the largest float is still finite; it is the step
    // that has to cope with the distance.
    largest.speeds.fill(std::numeric_limits<float>::max());
    largest.may_fly = true;
    const auto server_fast = make_tuning(largest, 20, 4096);
    ASSERT_TRUE(server_fast);
    const Case cases[] = {
        {"a fall at 1e7 m/s", falling(100.0f, 20.0f, 100.0f, -1e7f), idle(), t},
        {"a flight at 1e6 m/s", flying(100.0f, 20.0f, 100.0f), fly(kEast, 0, 127), fast},
        {"a flight at the largest speed", flying(100.0f, 20.0f, 100.0f), fly(kEast, 0, 127), *server_fast},
        {"a walk at the largest speed", standing(100.0f, kGround, 100.0f), walk(kEast), *server_fast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StepOutcome out = step(*block_, c.start, c.command, c.tuning);
        EXPECT_TRUE(out.blocked);
        // The whole state is compared, so a tick over the cap must not leave a trace of gravity or
        // of a partial move.
        EXPECT_EQ(out.state, c.start);
    }
    // Below the cap the fall runs: 3e5 m/s is 5e4 sub-steps, and the body lands.
    const StepOutcome out = step(*block_, falling(100.0f, 20.0f, 100.0f, -3e5f), idle(), t);
    EXPECT_FALSE(out.blocked);
    EXPECT_EQ(out.state.position.y, kGround);
    EXPECT_TRUE(out.state.grounded);
}

TEST_F(Step, AHeadThatWouldEndAboveALowCeilingKeepsTheStartState) {
    // Step 62 is 0.25 m high under beam 63, whose bottom is 1.9 m above the ground: the walker
    // fits beside the step but not on it.
    const MoveTuning t = tuning();
    MoveState walker = standing(99.2f, kGround, 132.0f);
    // The returned state equals walker because step_until stops advancing it at the blocked tick.
    // The walker may take free ticks first, so this compares against where that tick began and not
    // against x = 99.2.
    const auto blocked = step_until(*tank_, walker, walk(kEast), t,
                                    [](const StepOutcome& o) { return o.blocked; }, 5);
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->state, walker);

    // A flyer skimming the ground is lifted onto the step, does not fit, and its sub-step is
    // undone.
    MoveState flyer = flying(99.2f, kGround, 132.0f);
    const auto undone = step_until(*tank_, flyer, fly(kEast, 0, 127), t,
                                   [](const StepOutcome& o) { return o.contacts > 0; }, 5);
    ASSERT_TRUE(undone);
    // The body's leading edge is still short of the step's face at x = 100, and the height is that
    // of the ground, so neither the advance nor the lift has survived.
    EXPECT_LT(undone->state.position.x + t.body.radius, 100.0f);
    EXPECT_EQ(undone->state.position.y, kGround);
    EXPECT_EQ(undone->state.mode, MoveMode::Fly);
}

// A body entering water stops where the sub-step left it, at most at the floating level, top
// - swim_depth - 0.001; swimming up stops at that level.
TEST_F(Step, WaterHoldsTheBodyAtItsFloatingLevel) {
    const MoveTuning t = tuning();
    struct Case {
        const char* name;
        const CollisionWorld* world;
        MoveState start;
        float bottom, top;
    };
    const Case cases[] = {
        {"the tank", tank_, falling(153.0f, 16.0f, 153.0f), kGround, kGround + 2.5f},
        {"the pond", block_, falling(200.0f, 12.0f, 700.0f), pg::kWaterHeight - 3.0f,
         pg::kWaterHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the tank this is 2.5 - 1 - 0.001 = 1.499 m above the ground. The last millimetre
        // keeps the body just deeper than swim_depth, so it still counts as swimming when it
        // floats.
        const float level = c.top - t.body.swim_depth - 0.001f;
        MoveState s = c.start;
        const auto entered = step_until(*c.world, s, idle(), t, [](const StepOutcome& o) {
            return o.state.mode == MoveMode::Swim;
        });
        ASSERT_TRUE(entered);
        EXPECT_EQ(entered->state.vertical_speed, 0.0f);
        EXPECT_LE(entered->state.position.y, level);
        EXPECT_GT(entered->state.position.y, c.bottom);
        // Water takes away the fall's speed without a landing, so no landing speed is reported.
        EXPECT_FALSE(entered->landing_speed);
        // Without input it stays; swimming up it stops at the floating level.
        s = step(*c.world, entered->state, idle(), t).state;
        EXPECT_EQ(s.position, entered->state.position);
        // Forty ticks are two seconds of swimming up, enough to reach the surface from where the
        // fall ended. The result must equal the level exactly, so the rise is cut off there and
        // does not swing around it.
        for (int tick = 0; tick < 40; ++tick) {
            s = step(*c.world, s, InputCommand{0, 0, 0, 0, 127}, t).state;
        }
        EXPECT_EQ(s.position.y, level);
        EXPECT_EQ(s.vertical_speed, 0.0f);
        EXPECT_EQ(s.mode, MoveMode::Swim);
    }
}

TEST_F(Step, ARollMovesAtItsDistanceOverItsDurationThenCoolsDown) {
    const MoveTuning t = tuning();
    ASSERT_EQ(t.roll.duration_ticks, 3);
    // A roll tick moves the body as a plain walk at the roll's speed would.
    MoveTuning roll_speed = t;
    // 3 m over 3 ticks of 0.05 s is 20 m/s, the ground speed at which a walk covers the same metre
    // a tick.
    roll_speed.speeds.ground = t.roll.distance / (3.0f * t.tick_seconds);

    MoveState s = standing(100.0f, kGround, 100.0f);
    const std::uint8_t ticks_left[] = {2, 1, 0};
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        MoveState plain = s;
        // The comparison walk starts from the same place with its roll state cleared; otherwise it
        // would carry on the roll and the two results would agree for the wrong reason.
        plain.roll = RollState{};
        const StepOutcome as_walk = step(*block_, plain, walk(kSouth), roll_speed);
        // The first tick rolls along the facing: the move vector is zero.
        const StepOutcome rolled = step(*block_, s, roll(kSouth, 0), t);
        EXPECT_EQ(rolled.state.position, as_walk.state.position);
        EXPECT_EQ(rolled.state.roll.ticks_left, ticks_left[tick]);
        s = rolled.state;
    }
    EXPECT_NEAR(s.position.z, 103.0f, 1e-4f);
    // The cooldown starts at its full value in the tick that ends the roll and is first counted
    // down in the next one.
    EXPECT_EQ(s.roll, (RollState{0, 0, t.roll.cooldown_ticks, 0}));
    const StepOutcome after = step(*block_, s, roll(kSouth, 127), t);
    // A press during the cooldown on the ground is dropped: the counter goes down by one, no roll
    // starts and nothing is buffered.
    EXPECT_EQ(after.state.roll, (RollState{0, 0, static_cast<std::uint8_t>(t.roll.cooldown_ticks - 1), 0}));
}

TEST_F(Step, ARollAlongTheMoveVectorAndOneCutShortByALedge) {
    const MoveTuning t = tuning();
    // Facing east, moving south: the roll goes south.
    const StepOutcome started = step(*block_, standing(100.0f, kGround, 100.0f),
                                     InputCommand{kEast, 0, 0, 127, 0, false, true}, t);
    EXPECT_EQ(started.state.roll.direction, kSouth);
    EXPECT_GT(started.state.position.z, 100.0f);
    EXPECT_EQ(started.state.position.x, 100.0f);

    // Rolling off the wall's top ends the roll at once with the full cooldown.
    MoveState s = standing(205.0f, kGround + 4.0f, 300.2f);
    s = step(*tank_, s, roll(kSouth, 127), t).state;
    // The first roll tick must end on the wall's top with two ticks to go. Only then does the next
    // tick show a roll being cut short, and not one that ran out by itself.
    ASSERT_EQ(s.roll.ticks_left, 2);
    // The idle command carries neither the button nor a direction; the roll continues from its own
    // state.
    const StepOutcome off = step(*tank_, s, idle(), t);
    EXPECT_EQ(off.state.mode, MoveMode::Fall);
    EXPECT_EQ(off.state.roll, (RollState{0, 0, t.roll.cooldown_ticks, 0}));
}

TEST_F(Step, ADisabledRollDoesNothingAndEndsOneThatWasMoving) {
    MoveTuning t = tuning();
    // A distance of zero turns the roll off. A press then leaves the roll state empty and does not
    // even cost a cooldown.
    t.roll.distance = 0.0f;
    const MoveState still = standing(100.0f, kGround, 100.0f);
    StepOutcome out = step(*block_, still, roll(kEast, 0), t);
    EXPECT_EQ(out.state.position, still.position);
    EXPECT_EQ(out.state.roll, RollState{});

    MoveState rolling = still;
    // A roll already under way when it is disabled ends in that tick without moving the body, and
    // still pays the full cooldown.
    rolling.roll = RollState{2, kEast, 0, 0};
    out = step(*block_, rolling, idle(), t);
    EXPECT_EQ(out.state.position, still.position);
    EXPECT_EQ(out.state.roll, (RollState{0, 0, t.roll.cooldown_ticks, 0}));

    MoveState cooling = still;
    // An existing cooldown keeps running down while the roll is disabled, here from 4 to 3.
    cooling.roll = RollState{0, 0, 4, 0};
    out = step(*block_, cooling, roll(kEast, 0), t);
    EXPECT_EQ(out.state.roll, (RollState{0, 0, 3, 0}));
}

TEST_F(Step, ARollPressedWhileFallingStartsOnLanding) {
    const MoveTuning t = tuning();
    // 0.3 m up: the body lands on the third tick.
    MoveState s = falling(100.0f, kGround + 0.3f, 100.0f);
    StepOutcome out = step(*block_, s, roll(kEast, 0), t);
    EXPECT_EQ(out.state.mode, MoveMode::Fall);
    // The tick of the press already uses up one tick of the buffer, so it ends with buffer_ticks -
    // 1.
    EXPECT_EQ(out.state.roll, (RollState{0, 0, 0, static_cast<std::uint8_t>(t.roll.buffer_ticks - 1)}));
    out = step(*block_, out.state, idle(), t);
    EXPECT_EQ(out.state.roll.buffer_left, t.roll.buffer_ticks - 2);
    const Position before_landing = out.state.position;
    out = step(*block_, out.state, idle(), t);
    ASSERT_TRUE(out.landing_speed);
    EXPECT_TRUE(out.roll_started);
    // The landing tick only starts the roll: all its ticks are still ahead and the buffer is
    // cleared. The first rolled metre belongs to the following tick.
    EXPECT_EQ(out.state.roll, (RollState{t.roll.duration_ticks, kEast, 0, 0}));
    // The landing tick itself moves no faster.
    EXPECT_EQ(out.state.position.x, before_landing.x);
    out = step(*block_, out.state, idle(), t);
    EXPECT_GT(out.state.position.x, before_landing.x);

    // A press in the tick that lands starts the roll at once.
    out = step(*block_, falling(100.0f, kGround + 0.04f, 100.0f), roll(kEast, 0), t);
    EXPECT_TRUE(out.roll_started);
    EXPECT_EQ(out.state.roll.ticks_left, t.roll.duration_ticks);

    // Swimming does not buffer.
    MoveState swimmer;
    swimmer.position = Position{153.0f, kGround, 153.0f};
    swimmer.mode = MoveMode::Swim;
    out = step(*tank_, swimmer, roll(kEast, 0), t);
    EXPECT_EQ(out.state.roll, RollState{});
}

TEST_F(Step, FlightStartsOnlyBelowTheCeilingAndOutsideNoFlyAreas) {
    const MoveTuning t = tuning();
    const float ceiling = block_->flight_ceiling;
    // The subtraction may round, so adding the height again need not give the ceiling exactly. The
    // two loops move the value one float at a time until the sum matches, which the test of the
    // strict limit needs.
    float at_ceiling = ceiling - t.body.height;
    while (at_ceiling + t.body.height < ceiling) at_ceiling = std::nextafter(at_ceiling, 1e9f);
    while (at_ceiling + t.body.height > ceiling) at_ceiling = std::nextafter(at_ceiling, 0.0f);
    ASSERT_EQ(at_ceiling + t.body.height, ceiling);
    MoveTuning grounded_flyer = t;
    grounded_flyer.may_fly = false;
    struct Case {
        const char* name;
        MoveState start;
        MoveTuning tuning;
        bool flies;
    };
    const Case cases[] = {
        {"open ground", standing(100.0f, kGround, 100.0f), t, true},
        {"may not fly", standing(100.0f, kGround, 100.0f), grounded_flyer, false},
        {"head exactly at the ceiling", falling(100.0f, at_ceiling, 100.0f), t, false},
        {"head just below the ceiling",
         falling(100.0f, std::nextafter(at_ceiling, 0.0f), 100.0f), t, true},
        {"inside the no-fly area", standing(150.0f, kGround, -350.0f), t, false},
        {"touching the no-fly area", standing(150.0f, kGround, -299.7f), t, false},
        {"beside the no-fly area", standing(150.0f, kGround, -299.0f), t, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The command has no deflection, so the body would hover and the mode depends only on
        // whether flight may start. In the no-fly cases z = -299.7 is refused and -299.0 is not:
        // the body's width counts, not just its centre.
        const StepOutcome out = step(*block_, c.start, fly(kEast, 0, 0), c.tuning);
        EXPECT_EQ(out.state.mode == MoveMode::Fly, c.flies);
    }
}

TEST_F(Step, FlightHoversClimbsAndLands) {
    const MoveTuning t = tuning();
    // No input: the body hovers in place.
    const MoveState hovering = flying(100.0f, 20.0f, 100.0f);
    StepOutcome out = step(*block_, hovering, fly(kEast, 0, 0), t);
    // Hovering must leave the whole state untouched, so gravity adds no vertical speed while
    // flying.
    EXPECT_EQ(out.state, hovering);

    // Releasing the fly flag falls in that same tick.
    out = step(*block_, hovering, idle(), t);
    EXPECT_EQ(out.state.mode, MoveMode::Fall);
    EXPECT_EQ(out.state.vertical_speed, -t.gravity_step);
    EXPECT_LT(out.state.position.y, 20.0f);

    // Flying level over the low step lifts the body onto it and keeps flying.
    out = step(*tank_, flying(99.7f, kGround, 122.0f), fly(kEast, 0, 127), t);
    // The step under the open sky lifts a flyer by 0.25 m; under the beam the same lift is undone,
    // as the low-ceiling test shows.
    EXPECT_EQ(out.state.position.y, kGround + 0.25f);
    EXPECT_EQ(out.state.mode, MoveMode::Fly);

    // Descending onto walkable ground lands.
    MoveState s = flying(100.0f, kGround + 1.0f, 100.0f);
    const auto landed = step_until(*block_, s, fly(kEast, -16000, 127), t, [](const StepOutcome& o) {
        return o.state.mode != MoveMode::Fly;
    });
    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->state.mode, MoveMode::Walk);
    EXPECT_TRUE(landed->state.grounded);
    EXPECT_EQ(landed->state.position.y, kGround);
    EXPECT_FALSE(landed->landing_speed);

    // At the ceiling the head is held there while the body flies on.
    const float top = block_->flight_ceiling - t.body.height;
    out = step(*block_, flying(100.0f, top, 100.0f), fly(kEast, 8000, 127), t);
    // Only the upward part of the move is cut at the ceiling; the forward part still counts.
    EXPECT_EQ(out.state.position.y, top);
    EXPECT_GT(out.state.position.x, 100.0f);
}

TEST_F(Step, AClimberLetsGoWhenTheClimbFlagIsReleased) {
    const MoveTuning t = tuning();
    MoveState climber;
    climber.position = Position{222.0f, 12.0f, 299.7f};  // on the ladder of the block
    climber.mode = MoveMode::Climb;
    InputCommand hold = fly(kSouth, 0, 127);
    // flag_a is the climb flag. With both flags set the climb wins, so the fly flag takes effect
    // only once flag_a is released.
    hold.flag_a = true;
    struct Case {
        const char* name;
        InputCommand command;
        MoveMode mode;
    };
    const Case cases[] = {
        {"holding on, the fly flag makes no difference", hold, MoveMode::Climb},
        {"letting go with the fly flag flies at once", fly(kSouth, 0, 0), MoveMode::Fly},
        {"letting go falls", idle(), MoveMode::Fall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StepOutcome out = step(*block_, climber, c.command, t);
        EXPECT_EQ(out.state.mode, c.mode);
        if (c.mode == MoveMode::Fall) {
            // Letting go takes effect in the same tick, which already applies one full step of
            // gravity.
            EXPECT_EQ(out.state.vertical_speed, -t.gravity_step);
        }
        if (c.mode == MoveMode::Climb) {
            EXPECT_GT(out.state.position.y, 12.0f);
        }
    }
}

TEST_F(Step, FlightEndsInWater) {
    const MoveTuning t = tuning();
    struct Case {
        const char* name;
        const CollisionWorld* world;
        MoveState start;
    };
    const Case cases[] = {
        // 0.9 m above the depth at which the water holds a body
        {"the pond's terrain water", block_, flying(200.0f, 8.1f, 700.0f)},
        {"the tank's water volume", tank_, flying(153.0f, kGround + 1.6f, 153.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveState s = c.start;
        // The slide velocity is set to a nonzero value so that the check below can tell a value
        // carried through the change to swimming from one that was reset.
        s.slide_velocity = Vec2{0.5f, 0.0f};
        const StepOutcome wet = step(*c.world, s, fly(kEast, -16000, 127), t);
        EXPECT_EQ(wet.state.mode, MoveMode::Swim);
        EXPECT_FALSE(wet.state.grounded);
        EXPECT_EQ(wet.state.slide_velocity, s.slide_velocity);
        EXPECT_LT(wet.state.position.y, s.position.y);
    }
    // In the world without the pond's water the same dive ends on the bottom.
    MoveState s = flying(200.0f, 8.1f, 700.0f);
    const auto dry = step_until(*dry_, s, fly(kEast, -16000, 127), t,
                                [](const StepOutcome& o) { return o.state.mode != MoveMode::Fly; });
    ASSERT_TRUE(dry);
    EXPECT_EQ(dry->state.mode, MoveMode::Walk);
}

TEST_F(Step, ABodyAboveTheCeilingIsNotPulledDown) {
    const MoveTuning t = tuning();
    // The body is 1.8 m high, so feet 1 m under the ceiling put the head above it. The ceiling
    // limits a climb but does not force down a body that is already past it; level flight keeps
    // the height exactly.
    const float above = block_->flight_ceiling - 1.0f;  // the head 0.8 m past the ceiling
    const StepOutcome out = step(*block_, flying(100.0f, above, 100.0f), fly(kEast, 0, 127), t);
    EXPECT_EQ(out.state.position.y, above);
    EXPECT_GT(out.state.position.x, 100.0f);
    EXPECT_EQ(out.state.mode, MoveMode::Fly);
}

TEST_F(Step, LandingOnThePlatformSetsItsId) {
    const MoveTuning t = tuning();
    // The deck is 0.5 m above the ground, so the exact height check below tells a landing on the
    // platform from one on the terrain beneath.
    const float deck = kGround + 0.5f;
    struct Case {
        const char* name;
        MoveState start;
        InputCommand command;
    };
    // Falling and flying reach the ground by different ways through the step, and both must record
    // which platform the body stands on.
    const Case cases[] = {
        {"falling", falling(300.0f, deck + 1.0f, 300.0f), idle()},
        {"flying down", flying(300.0f, deck + 1.0f, 300.0f), fly(kEast, -32767, 127)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveState s = c.start;
        const auto landed = step_until(*block_, s, c.command, t, [](const StepOutcome& o) {
            return o.state.grounded;
        });
        ASSERT_TRUE(landed);
        EXPECT_EQ(landed->state.position.y, deck);
        EXPECT_EQ(landed->state.mode, MoveMode::Walk);
        EXPECT_EQ(landed->state.platform, pg::kPlatformId);
    }
}

}  // namespace
}  // namespace qm::move
