// test-labels: play_records
#include "qm_proto/play/movement_records.hpp"

#include <gtest/gtest.h>

#include "qm_core/mover_body.hpp"

#include <cmath>
#include <limits>
#include <string>

namespace qm {
namespace {

// The JSON twin of the numbers in good_mover: the same nine values in the same order. The tests
// compare a read of this text with that struct, so change both together.
constexpr const char* kBody = "[0.4, 1.8, 0.5, 0.3, 0.2, 0.7, 9.81, 1.0, 1.6]";
constexpr const char* kSpeeds = "[5, 2, 3, 1.5, 12]";

// Builds the object form of a mover from the two required keys plus any extra ones. The comma is
// added only when there is more to follow, since a trailing comma would not be valid JSON.
std::string mover(const std::string& more) {
    return std::string(R"({"body":)") + kBody + R"(,"speeds":)" + kSpeeds +
           (more.empty() ? "" : ",") + more + "}";
}

// A mover that passes check_mover. The optional fields keep their defaults, so its roll is all
// zero and can_roll is false for it.
Mover good_mover() {
    Mover m;
    m.body = {0.4f, 1.8f, 0.5f, 0.3f, 0.2f, 0.7f, 9.81f, 1.0f, 1.6f};
    m.speeds = {5.0f, 2.0f, 3.0f, 1.5f, 12.0f};
    return m;
}

TEST(Mover, BodyAndSpeedsAloneTakeTheDefaults) {
    const auto object = json::read<Mover>(mover(""));
    // The same mover in the array form, where fields go by position. Two elements are enough
    // because the other four fields are marked kDefault.
    const auto array = json::read<Mover>(std::string("[") + kBody + "," + kSpeeds + "]");
    ASSERT_TRUE(object) << object.error().message;
    ASSERT_TRUE(array) << array.error().message;
    EXPECT_EQ(*object, good_mover());
    EXPECT_EQ(*array, *object);
    EXPECT_FALSE(object->may_fly);
    EXPECT_EQ(object->roll, RollParameters{});
    EXPECT_FALSE(can_roll(object->roll));

    const auto full = json::read<Mover>(mover(
        R"("may_fly":true,"roll":{"distance":4,"duration_ticks":6,"cooldown_ticks":20,"buffer_ticks":3},"roll_landing_divisor":2,"roll_double_click_seconds":0.25)"));
    ASSERT_TRUE(full) << full.error().message;
    EXPECT_TRUE(full->may_fly);
    // The extra parentheses keep the preprocessor from splitting the braced list into several
    // macro arguments at its commas.
    EXPECT_EQ(full->roll, (RollParameters{4.0f, 6, 20, 3}));
    EXPECT_TRUE(can_roll(full->roll));
    EXPECT_EQ(full->roll_landing_divisor, 2);
    EXPECT_EQ(full->roll_double_click_seconds, 0.25f);
}

TEST(Mover, RefusesUnknownKeysAndWrongShapes) {
    const auto extra = json::read<Mover>(mover(R"("swim_speed":1.0)"));
    ASSERT_FALSE(extra);
    EXPECT_NE(extra.error().message.find("unknown field `swim_speed`"), std::string::npos)
        << extra.error().message;
    // Each text departs from a readable mover in one way: speeds as an object, a body of 8 or 10
    // numbers, speeds left out. A roll may be absent but not null, and when present it needs all
    // four fields. 256 does not fit the 8-bit duration_ticks, nor -1 the unsigned divisor.
    for (
        const std::string& bad : {
            mover(R"("note":null)"),
            std::string(R"({"body":[1,1,0,0,0,1,0,0,0.5],"speeds":{"walk":5}})"),
            std::string(R"({"body":[1,1,0,0,0,1,0,0],"speeds":[1,1,1,1,1]})"),
            std::string(R"({"body":[1,1,0,0,0,1,0,0,0.5,0],"speeds":[1,1,1,1,1]})"),
            std::string(R"({"body":[1,1,0,0,0,1,0,0,0.5]})"),
            mover(R"("roll":null)"),
            mover(R"("roll":{"distance":4,"duration_ticks":6,"cooldown_ticks":20})"),
            mover(
                R"("roll":{"distance":4,"duration_ticks":6,"cooldown_ticks":20,"buffer_ticks":3,"x":0})"),
            mover(
                R"("roll":{"distance":4,"duration_ticks":256,"cooldown_ticks":0,"buffer_ticks":0})"),
            mover(R"("roll_landing_divisor":-1)"),
            std::string("[") + kBody + "]",
        }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(json::read<Mover>(bad));
    }
}

// Changes one number of a passing mover per case, so a wrong verdict points at that number alone.
TEST(Mover, SessionCheck) {
    struct Case {
        const char* what;
        int index;  // into body, or 100 + index into speeds
        float value;
        bool passes;
    };
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    // The limits are relative to good_mover, where element 1 is 1.8, element 2 is 0.5 and element
    // 4 is 0.2. So 0.5 in element 4 just passes and 0.51 fails, while setting element 2 to zero
    // fails because 0.2 is then above it. Speeds need only be finite and not negative, which is
    // why even the largest float passes.
    const Case cases[] = {
        {"as sent", 0, 0.4f, true},
        {"radius zero", 0, 0.0f, false},
        {"radius not finite", 0, inf, false},
        {"element 1 zero", 1, 0.0f, false},
        {"element 2 equals element 1", 2, 1.8f, false},
        {"element 2 zero, element 4 above it", 2, 0.0f, false},
        {"element 3 zero", 3, 0.0f, true},
        {"element 3 negative", 3, -0.1f, false},
        {"element 4 equals element 2", 4, 0.5f, true},
        {"element 4 above element 2", 4, 0.51f, false},
        {"element 5 one", 5, 1.0f, true},
        {"element 5 above one", 5, 1.01f, false},
        {"element 5 zero", 5, 0.0f, false},
        {"gravity zero", 6, 0.0f, true},
        {"gravity not a number", 6, nan, false},
        {"element 7 negative", 7, -1.0f, false},
        {"element 8 equals element 1", 8, 1.8f, false},
        {"element 8 zero", 8, 0.0f, false},
        {"speed -0.0", 100, -0.0f, true},
        {"speed zero", 104, 0.0f, true},
        {"speed -0.5", 100, -0.5f, false},
        {"speed infinite", 103, inf, false},
        {"speed not a number", 102, nan, false},
        {"speed of 1,000", 101, 1000.0f, true},
        {"speed past the mount ceiling", 101, 1000.001f, true},
        {"largest finite speed", 104, std::numeric_limits<float>::max(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mover m = good_mover();
        if (c.index >= 100) {
            // Index 104, for example, becomes speeds[4], the last of the five.
            m.speeds[static_cast<std::size_t>(c.index - 100)] = c.value;
        } else {
            m.body[static_cast<std::size_t>(c.index)] = c.value;
        }
        const auto r = check_mover(m);
        EXPECT_EQ(r.has_value(), c.passes);
        if (!r) {
            // The text is spelled out here instead of using kInvalidServerMover, so a change to
            // the constant's wording fails the test.
            EXPECT_EQ(r.error(), "invalid server mover parameters");
        }
    }

    // -0.0 read from the text passes too; the roll tuning is no part of the check.
    const auto read = json::read<Mover>(std::string(R"({"body":)") + kBody +
                                        R"(,"speeds":[-0.0,2,3,1.5,12],"roll":[4,0,0,0]})");
    ASSERT_TRUE(read) << read.error().message;
    // The sign bit is tested because -0.0 == 0.0 is true, so a plain comparison would not show
    // that the sign survived reading.
    EXPECT_TRUE(std::signbit(read->speeds[0]));
    EXPECT_TRUE(check_mover(*read));
    // The distance of 4 is fine, but duration_ticks is 0, and can_roll needs both to be above
    // zero.
    EXPECT_FALSE(can_roll(read->roll));
}

TEST(MoveState, OptionalPlatformAndDefaultRoll) {
    const auto s = json::read<MoveState>(
        R"({"position":[1,2,3],"vertical_speed":-4.5,"grounded":false,"mode":"fall","slide_velocity":[0.5,-1]})");
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(*s, (MoveState{Position{1, 2, 3}, -4.5f, false, MoveMode::Fall, Vec2{0.5f, -1.0f},
                             std::nullopt, RollState{}}));
    // A platform of null must read the same as a missing one.
    const auto nulled = json::read<MoveState>(
        R"({"position":[1,2,3],"vertical_speed":-4.5,"grounded":false,"mode":"fall","slide_velocity":[0.5,-1],"platform":null})");
    ASSERT_TRUE(nulled) << nulled.error().message;
    EXPECT_EQ(*nulled, *s);

    // In the array form the platform has to hold its place, here as null. Only the seventh
    // element, the roll, may be left off.
    const auto six = json::read<MoveState>(R"([[1,2,3], -4.5, false, "fall", [0.5,-1], null])");
    ASSERT_TRUE(six) << six.error().message;
    EXPECT_EQ(*six, *s);
    // Covers the second spelling of a mode, an object with the mode as its single key and null as
    // its value. The platform is the largest 64-bit unsigned number, which would lose digits if it
    // passed through a double, and 65535 is the largest direction that is accepted.
    const auto seven = json::read<MoveState>(
        R"([[0,0,0], 0, true, {"swim":null}, [0,0], 18446744073709551615, [3, 65535, 0, 0]])");
    ASSERT_TRUE(seven) << seven.error().message;
    EXPECT_EQ(seven->mode, MoveMode::Swim);
    EXPECT_EQ(seven->platform, 18446744073709551615ull);
    EXPECT_EQ(seven->roll, (RollState{3, 65535, 0, 0}));
}

TEST(MoveState, WrittenFormReadsBack) {
    // The fractions are sums of powers of two, so they are exact as floats and the comparison
    // after the round trip can be exact.
    const MoveState s{
        Position{1.5f, -2.0f, 3.25f}, 0.5f, true, MoveMode::Climb, Vec2{0.25f, -1.0f}, 42u,
        RollState{2, 16384, 0, 0}};
    const std::string text = json::write(s);
    // Pins the exact text: keys in the order of the record's fields, no spaces, and whole floats
    // with a decimal point (-2.0) while integers have none (42).
    EXPECT_EQ(
        text,
        R"({"position":[1.5,-2.0,3.25],"vertical_speed":0.5,"grounded":true,"mode":"climb",)"
        R"("slide_velocity":[0.25,-1.0],"platform":42,"roll":{"ticks_left":2,"direction":16384,)"
        R"("cooldown_left":0,"buffer_left":0}})");
    const auto back = json::read<MoveState>(text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, s);
}

TEST(MoveState, Refusals) {
    struct Case {
        const char* text;
        const char* why;
    };
    // Each reason is a piece of the message, not the whole of it. Five elements fail because the
    // platform is missing, yet the message names all 7 fields. Mode names are case-sensitive, so
    // "Walk" is refused. A null stands for no platform but not for a default roll.
    const Case cases[] = {
        {R"([[1,2,3], -4.5, false, "fall", [0.5,-1]])", "struct MoveState with 7 elements"},
        {R"([[1,2,3], 0, true, "walk", [0,0], null, null])", "struct RollState"},
        {R"([[1,2,3], 0, true, "Walk", [0,0], null])", "`walk`, `fall`, `swim`, `climb`, `fly`"},
        {R"([[1,2,3], 0, true, {"swim":null,"fly":null}, [0,0], null])", "single key"},
        {R"([[1,2,3], 0, true, {"swim":{}}, [0,0], null])", "unit variant"},
        {R"([[1,2,3], 0, true, "walk", [0,0,0], null])", "length"},
        {R"([[1,2,3], 0, true, "walk", {"x":0,"z":0}, null])", "array"},
        {R"([[1,2,3], 0, true, "walk", [0,0], -1])", "-1"},
        {R"([[1,2,3], 0, true, "walk", [0,0], null, [0, 65536, 0, 0]])", "65536"},
        {R"([[1,2,3], 0, true, "walk", [0,0], null, [0, 0, 0]])",
         "struct RollState with 4 elements"},
        {R"([[1,2,3], 0, true, "walk", [0,0], null, {"ticks_left":0,"direction":0,"cooldown_left":0,"buffer_left":0,"x":0}])",
         "unknown field `x`"},
        {R"({"position":[1,2,3],"vertical_speed":0,"grounded":true,"mode":"walk","slide_velocity":[0,0],"speed":1})",
         "unknown field `speed`"},
        {R"({"position":[1,2,3],"vertical_speed":0,"grounded":true,"slide_velocity":[0,0]})",
         "missing field `mode`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = json::read<MoveState>(c.text);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find(c.why), std::string::npos) << r.error().message;
    }
}

}  // namespace
}  // namespace qm
