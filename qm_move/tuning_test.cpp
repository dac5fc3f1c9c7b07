// test-labels: move
#include "qm_move/tuning.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

#include "qm_move/tables.hpp"
#include "qm_move/text.hpp"
#include "qm_move/trig.hpp"

namespace qm::move {
namespace {

// Comparing bit patterns is stricter than comparing floats: it tells -0.0 from 0.0, which ==
// treats as equal.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Mixes one word into the running hash, lowest byte first. The bytes come from shifts, so the
// result does not depend on the host's byte order, and the unsigned multiplication wraps modulo
// 2^64 by definition.
std::uint64_t fnv(std::uint64_t h, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        h ^= (word >> (8 * i)) & 0xffu;
        h *= 1099511628211ull;
    }
    return h;
}

// The order is part of the fingerprint: entries by rising index, sine before cosine. Changing it,
// or the start value, invalidates the expected hashes even when the table is right.
std::uint64_t table_hash(std::span<const SinCos, kTableEntries> table) {
    std::uint64_t h = 1469598103934665603ull;
    for (const SinCos& e : table) h = fnv(fnv(h, bits(e.sin)), bits(e.cos));
    return h;
}

// Fingerprints and entries printed by musl 1.2.3's sincosf and atan2f over the same inputs.
TEST(MoveTables, HeadingAndPitchTablesMatchTheReferenceBitForBit) {
    // A hash covers every entry but cannot say which one differs; the single entries checked below
    // help to locate a mismatch.
    EXPECT_EQ(table_hash(heading_table()), 0xee56d5a2ebeb5ec7ull);
    EXPECT_EQ(table_hash(pitch_table()), 0xc61e7a248b5c0513ull);

    struct Entry {
        int index;
        std::uint32_t sin, cos;
    };
    // Heading units are 1/65536 of a turn, so 16384 is a quarter turn. Its cosine is about
    // -4.37e-8 and not zero, because the float nearest pi/2 lies slightly above the real value.
    // Rounding these entries to neat zeros would break the match.
    const Entry headings[] = {{0, 0x00000000, 0x3f800000},     {1, 0x38c90fdb, 0x3f800000},
                              {8192, 0x3f3504f3, 0x3f3504f3},  {16384, 0x3f800000, 0xb33bbd2e},
                              {32768, 0xb3bbbd2e, 0xbf800000}, {49152, 0xbf800000, 0x324cde2e},
                              {65535, 0xb8c8a221, 0x3f800000}, {12345, 0x3f6d0b85, 0x3ec15894}};
    for (const Entry& e : headings) {
        SCOPED_TRACE(e.index);
        const SinCos got = heading_table()[static_cast<std::size_t>(e.index)];
        EXPECT_EQ(bits(got.sin), e.sin);
        EXPECT_EQ(bits(got.cos), e.cos);
    }
    // Pitch has another scale than heading: 32767 units make a quarter turn, so one unit is about
    // 4.79e-5 radians. Index -32768 lies one unit beyond straight down, which makes its cosine
    // negative. The table holds that entry although decode_command refuses the pitch.
    const Entry pitches[] = {{32767, 0x3f800000, 0xb33bbd2e},  {-32767, 0xbf800000, 0xb33bbd2e},
                             {-32768, 0xbf800000, 0xb8492eef}, {1, 0x3849116d, 0x3f800000},
                             {-1, 0xb849116d, 0x3f800000},     {16000, 0x3f31a938, 0x3f385105}};
    for (const Entry& e : pitches) {
        SCOPED_TRACE(e.index);
        // The same cast as in direction_3d: -1 reads entry 65535 and -32767 reads entry 32769.
        const SinCos got = pitch_table()[static_cast<std::uint16_t>(e.index)];
        EXPECT_EQ(bits(got.sin), e.sin);
        EXPECT_EQ(bits(got.cos), e.cos);
    }
}

// Both threads must see the same address, as must a later call. Each lambda writes only its own
// pointer, and the joins come before the comparison, so the test adds no data race itself.
TEST(MoveTables, TablesBuiltFromTwoThreadsAreOneTable) {
    const SinCos* a = nullptr;
    const SinCos* b = nullptr;
    std::thread t1([&] { a = pitch_table().data(); });
    std::thread t2([&] { b = pitch_table().data(); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, pitch_table().data());
}

TEST(MoveTrig, Atan2MatchesTheReference) {
    struct Case {
        std::uint32_t y, x, result;
    };
    // Inputs and results are bit patterns, so signed zeros and tiny values are exact. With x = -1,
    // y = 0.0 gives pi while y = -0.0 gives -pi. The pattern 0x0da24260 is about 1e-30: over 1 it
    // comes back unchanged, and as x under y = -1 it leaves the result at -pi/2.
    const Case cases[] = {
        {0x3f800000, 0x00000000, 0x3fc90fdb}, {0x00000000, 0x3f800000, 0x00000000},
        {0xbf800000, 0x00000000, 0xbfc90fdb}, {0x00000000, 0xbf800000, 0x40490fdb},
        {0x3f800000, 0x3f800000, 0x3f490fdb}, {0xbf800000, 0xbf800000, 0xc016cbe4},
        {0x3e99999a, 0xbf333333, 0x402f261b}, {0xbe800000, 0x3f666666, 0xbe8ab98c},
        {0x0da24260, 0x3f800000, 0x0da24260}, {0xbf800000, 0x0da24260, 0xbfc90fdb},
        {0x3f000000, 0x40000000, 0x3e7adbb0}, {0x40400000, 0xbdcccccd, 0x3fcd53b7},
        {0x80000000, 0xbf800000, 0xc0490fdb}, {0x00000000, 0x00000000, 0x00000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.y << " " << c.x);
        EXPECT_EQ(bits(atan2(std::bit_cast<float>(c.y), std::bit_cast<float>(c.x))), c.result);
    }
    std::uint64_t h = 1469598103934665603ull;
    // Covers 401 by 401 points in all four quadrants, on both axes and at the origin. The
    // different divisors, 37 and 53, keep the ratios from repeating the plain i/j fractions. An
    // integer zero converts to +0.0, so negative zero is tested only in the list above.
    for (int i = -200; i <= 200; ++i) {
        for (int j = -200; j <= 200; ++j) {
            const float y = static_cast<float>(i) / 37.0f;
            const float x = static_cast<float>(j) / 53.0f;
            h = fnv(h, bits(atan2(y, x)));
        }
    }
    EXPECT_EQ(h, 0xf38e41c31c1cbf43ull);
}

TEST(MoveInput, AxisBytesReadThroughTheTable) {
    const auto& axis = axis_table();
    // The index is the axis byte read as unsigned: 127 is full forward, 129 is -127 and 255 is -1.
    // One unit is 1/127, so both ends reach exactly 1 in magnitude.
    EXPECT_EQ(axis[127], 1.0f);
    EXPECT_EQ(axis[129], -1.0f);
    EXPECT_EQ(axis[1], 0.007874016f);
    EXPECT_EQ(axis[0], 0.0f);
    EXPECT_EQ(axis[255], -1.0f / 127.0f);
}

// Each marker appears alone, so dropping any one of the four checks in decode_command fails a
// case. The extremes case holds the values next to the markers, which must still decode.
TEST(MoveInput, NoCommandWhenPitchOrAnyAxisIsItsMarker) {
    struct Case {
        const char* name;
        InputCommand command;
        bool moves;
    };
    const Case cases[] = {
        {"plain", InputCommand{0, 0, 127, 0, 0}, true},
        {"pitch marker", InputCommand{0, -32768, 127, 0, 0}, false},
        {"forward marker", InputCommand{0, 0, -128, 0, 0}, false},
        {"side marker", InputCommand{0, 0, 0, -128, 0}, false},
        {"vertical marker", InputCommand{0, 0, 0, 0, -128}, false},
        {"extremes", InputCommand{65535, -32767, -127, -127, -127}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_command(c.command).has_value(), c.moves);
    }
}

TEST(MoveInput, DecodedMoveFollowsHeadingAndKeepsFlags) {
    // The flags are jump, roll, flag_a and flag_b, in that order. They alternate so that swapping
    // two neighbours shows up in the checks below.
    InputCommand c{0, 1234, 127, 0, 0, true, false, true, false};
    auto in = decode_command(c);
    ASSERT_TRUE(in);
    // Exact equality holds because heading 0 has a sine of exactly 0 and a cosine of exactly 1.
    EXPECT_EQ(in->move_x, 1.0f);
    EXPECT_EQ(in->move_z, 0.0f);
    EXPECT_EQ(in->pitch, 1234);
    EXPECT_EQ(in->has_pitch, 1);
    EXPECT_EQ(in->jump, 1);
    EXPECT_EQ(in->roll, 0);
    EXPECT_EQ(in->climb, 1);
    EXPECT_EQ(in->fly, 0);
    EXPECT_EQ(in->rolling, 0);

    // A quarter turn moves along +z.
    in = decode_command(InputCommand{16384, 0, 127, 0, 0});
    ASSERT_TRUE(in);
    EXPECT_EQ(in->move_z, 1.0f);
    // The table's cosine at 16384 is about -4.37e-8, so move_x is tiny but not zero.
    EXPECT_LT(std::fabs(in->move_x), 1e-7f);

    // Forward and side together are not clamped here.
    in = decode_command(InputCommand{0, 0, 127, 127, 0});
    ASSERT_TRUE(in);
    EXPECT_EQ(in->move_x * in->move_x + in->move_z * in->move_z, 2.0f);
    EXPECT_EQ(in->move_z, 1.0f);  // side is the facing turned from +x toward +z

    // forward + vertical = 1.5 clamps to 1; -1.5 to -1.
    in = decode_command(InputCommand{0, 0, 127, 0, 64});
    ASSERT_TRUE(in);
    EXPECT_EQ(in->climb_axis, 1.0f);
    in = decode_command(InputCommand{0, 0, -127, 0, -64});
    ASSERT_TRUE(in);
    EXPECT_EQ(in->climb_axis, -1.0f);
}

// A tolerance of 0 demands the exact float. The two vertical cases need 1e-7 because the cosine at
// pitch 32767 or -32767 leaves about -4.37e-8 in x. Forward and rise together sum to (1, 1, 0),
// which is divided by the square root of 2.
TEST(MoveInput, ThreeDimensionalDirectionFollowsPitchAndIsClamped) {
    struct Case {
        const char* name;
        InputCommand command;
        float x, y, z;
        float tolerance;
    };
    const Case cases[] = {
        {"level", InputCommand{0, 0, 127, 0, 0}, 1.0f, 0.0f, 0.0f, 0.0f},
        {"straight up", InputCommand{0, 32767, 127, 0, 0}, 0.0f, 1.0f, 0.0f, 1e-7f},
        {"straight down", InputCommand{0, -32767, 127, 0, 0}, 0.0f, -1.0f, 0.0f, 1e-7f},
        {"forward and rise", InputCommand{0, 0, 127, 0, 127}, 0.70710677f, 0.70710677f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto in = decode_command(c.command);
        ASSERT_TRUE(in);
        const Vec3 d = direction_3d(*in);
        EXPECT_NEAR(d.x, c.x, c.tolerance);
        EXPECT_NEAR(d.y, c.y, c.tolerance);
        EXPECT_NEAR(d.z, c.z, c.tolerance);
    }
}

TEST(MoveInput, RollDirectionWrapsAndFallsBackToHeading) {
    struct Case {
        const char* name;
        float x, z;
        std::uint16_t heading, expected;
    };
    // Moving cases pass heading 9, which differs from every expected result, so a wrong fallback
    // is noticed. In the last case the angle is about -0.0001 radians; times 10430.378 that is
    // -1.04, which rounds to -1 and wraps to 65535.
    const Case cases[] = {
        {"no move keeps heading", 0.0f, 0.0f, 4321, 4321},
        {"along +x", 1.0f, 0.0f, 9, 0},
        {"along +z", 0.0f, 1.0f, 9, 16384},
        {"along -z wraps", 0.0f, -1.0f, 9, 49152},
        {"along -x", -1.0f, 0.0f, 9, 32768},
        {"long vector normalised", 3.0f, 3.0f, 9, 8192},
        {"just below +x wraps high", 1.0f, -1e-4f, 9, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(roll_direction(c.x, c.z, c.heading), c.expected);
    }
}

// A mover that make_tuning accepts, from which the tests change single values. Body entries are
// positional: 0 is the radius, 1 the height, 2 the step height, 3 the snap distance, 6 gravity and
// 8 the swim depth. Speeds run ground, air, swim, climb, fly.
Mover good_mover() {
    Mover m;
    m.body = {0.4f, 1.8f, 0.5f, 0.3f, 0.2f, 0.7f, 20.0f, 6.0f, 1.0f};
    m.speeds = {5.0f, 2.0f, 3.0f, 2.0f, 8.0f};
    m.may_fly = true;
    m.roll = RollParameters{3.0f, 6, 10, 4};
    return m;
}

TEST(MoveTuning, DerivedFromMoverAndTick) {
    // A time scale of 4096 is 1.0, so 20 Hz gives steps of 0.05 s, and gravity 20 takes 1 m/s per
    // step.
    auto t = make_tuning(good_mover(), 20, 4096);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->tick_seconds, 0.05f);
    EXPECT_EQ(t->gravity_step, 20.0f * 0.05f);
    EXPECT_EQ(t->substep_length, 0.3f);
    EXPECT_EQ(t->body.swim_depth, 1.0f);
    EXPECT_EQ(t->speeds.fly, 8.0f);
    EXPECT_TRUE(t->may_fly);
    EXPECT_EQ(t->roll, good_mover().roll);

    Mover thin = good_mover();
    // With this radius 0.75 * 0.2 = 0.15 falls below the 0.3 cap, so the other side of the minimum
    // is tested. Time scale 2048 is one half and halves the step to 0.025 s.
    thin.body[0] = 0.2f;
    t = make_tuning(thin, 20, 2048);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->substep_length, 0.75f * 0.2f);
    EXPECT_EQ(t->tick_seconds, 0.5f / 20.0f);
}

TEST(MoveTuning, RefusesBadMoversAndTicks) {
    struct Case {
        const char* name;
        int body_index;  // -1: body untouched
        float body_value;
        int speed_index;
        float speed_value;
        std::uint16_t rate, scale;
        bool ok;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each refused row spoils one input of the good mover. Equality with the height is refused, so
    // those limits are strict. 1.0000001f is the next float above 1. Negative zero passes as zero
    // does. The last row gives a step of about 3.7e-9 s, still above zero and accepted.
    const Case cases[] = {
        {"good", -1, 0, -1, 0, 20, 4096, true},
        {"step height equal to height", 2, 1.8f, -1, 0, 20, 4096, false},
        {"swim depth equal to height", 8, 1.8f, -1, 0, 20, 4096, false},
        {"steep step above step", 4, 0.6f, -1, 0, 20, 4096, false},
        {"upness zero", 5, 0.0f, -1, 0, 20, 4096, false},
        {"upness above one", 5, 1.0000001f, -1, 0, 20, 4096, false},
        {"NaN radius", 0, nan, -1, 0, 20, 4096, false},
        {"infinite gravity", 6, inf, -1, 0, 20, 4096, false},
        {"negative zero snap", 3, -0.0f, -1, 0, 20, 4096, true},
        {"negative speed", -1, 0, 1, -1.0f, 20, 4096, false},
        {"negative zero speed", -1, 0, 1, -0.0f, 20, 4096, true},
        {"NaN speed", -1, 0, 4, nan, 20, 4096, false},
        {"speed above 1000 m/s", -1, 0, 0, 2000.0f, 20, 4096, true},
        {"largest finite speed", -1, 0, 4, std::numeric_limits<float>::max(), 20, 4096, true},
        {"infinite speed", -1, 0, 4, inf, 20, 4096, false},
        {"zero tick rate", -1, 0, -1, 0, 0, 4096, false},
        {"zero time scale", -1, 0, -1, 0, 20, 0, false},
        {"time scale above one", -1, 0, -1, 0, 20, 4097, false},
        {"smallest time scale", -1, 0, -1, 0, 65535, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mover m = good_mover();
        if (c.body_index >= 0) m.body[static_cast<std::size_t>(c.body_index)] = c.body_value;
        if (c.speed_index >= 0) {
            m.speeds[static_cast<std::size_t>(c.speed_index)] = c.speed_value;
        }
        const auto t = make_tuning(m, c.rate, c.scale);
        EXPECT_EQ(t.has_value(), c.ok);
        if (!t) {
            // The message is the same whichever input was bad.
            EXPECT_EQ(t.error(), "invalid server mover parameters");
        }
    }
}

TEST(MoveText, DebugForms) {
    MoveState s;
    s.position = Position{1.0f, 2.5f, -3.0f};
    s.mode = MoveMode::Swim;
    // Set here and left empty in the second state, so both printed forms, Some(7) and None, are
    // covered.
    s.platform = 7;
    s.roll = RollState{2, 16384, 0, 0};
    EXPECT_EQ(to_string(s),
              "MoveState { position: [1.0, 2.5, -3.0], vertical_speed: 0.0, grounded: false, "
              "mode: Swim, slide_velocity: [0.0, 0.0], platform: Some(7), roll: RollState { "
              "ticks_left: 2, direction: 16384, cooldown_left: 0, buffer_left: 0 } }");
    State server;
    server.grounded = true;
    EXPECT_EQ(to_string(server),
              "State { position: [0.0, 0.0, 0.0], vertical_speed: 0.0, grounded: true, mode: "
              "Walk, slide_velocity: [0.0, 0.0], platform: None, roll: RollState { ticks_left: "
              "0, direction: 0, cooldown_left: 0, buffer_left: 0 } }");
    EXPECT_EQ(to_string(TileKey{-1, 2}), "TileKey { x: -1, z: 2 }");
    ContentStamp stamp;
    stamp.bytes[0] = 255;
    const std::string text = to_string(stamp);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(text.rfind("ContentStamp([255, 0, ", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 5), ", 0])");
}

}  // namespace
}  // namespace qm::move
