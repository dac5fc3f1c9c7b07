// test-labels: core
#include "qm_core/tiles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>

namespace qm {
namespace {

// Held as 64-bit values so that the products with 51200 and the step past the maximum do not
// overflow.
constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();

TEST(TileOfPosition, FindsTileAndCell) {
    struct Case {
        std::int64_t x, z;
        TileKey tile;
        std::uint16_t cell;
    };
    // Rows sit on tile and cell edges. In the row with x = -51201, flooring gives tile -2 with
    // 51199 left, which is column 255, and z is 400 into tile 3, which is row 2. The last two rows
    // are the lowest and highest positions that an i32 tile can cover along one axis.
    const Case cases[] = {
        {0, 0, {0, 0}, 0},
        {-1, -1, {-1, -1}, 65535},
        {51199, 199, {0, 0}, 255},
        {200, 200, {0, 0}, 257},
        {199, 199, {0, 0}, 0},
        {51200, -51200, {1, -1}, 0},
        {-51201, 51200 * 3 + 400, {-2, 3}, 255 + 2 * 256},
        {0, kI32Min * 51200, {0, std::numeric_limits<std::int32_t>::min()}, 0},
        {kI32Max * 51200 + 51199, 0, {std::numeric_limits<std::int32_t>::max(), 0}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.z);
        const auto got = tiles::tile_of_position(c.x, c.z);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->first, c.tile);
        EXPECT_EQ(got->second, c.cell);
    }
}

TEST(TileOfPosition, RefusesTilesOutsideI32) {
    constexpr auto i64 = std::numeric_limits<std::int64_t>::max();
    // One axis leaves the range at a time while the other stays at 0, so each bound is tested
    // alone. The first three rows are one centimetre past the last accepted position, and the last
    // two are the ends of the i64 range.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, kI32Min * 51200 - 1},
        {kI32Min * 51200 - 1, 0},
        {(kI32Max + 1) * 51200, 0},
        {0, i64},
        {-i64 - 1, 0},
    };
    for (const auto& [x, z] : cases) {
        SCOPED_TRACE(::testing::Message() << x << ", " << z);
        EXPECT_FALSE(tiles::tile_of_position(x, z).has_value());
    }
}

TEST(KickDirection, PicksCompassSteps) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float tiny = std::numeric_limits<float>::denorm_min();
    struct Case {
        float dx, dz;
        std::optional<std::uint8_t> step;
    };
    // 0.41 and 0.42 fall on either side of the 22.5 degree limit: 0.41^2 + 2 * 0.41 is 0.9881,
    // within 1, but 0.42 gives 1.0164. The rows with `tiny` would square to zero in float
    // arithmetic; taken exactly, 1 against 1 + 2 is a diagonal and 9 against 1 + 6 is an axis. The
    // 1e30 rows have exponents too far apart to shift and take the early answer.
    const Case cases[] = {
        {1, 0, 0},
        {1, 0.41f, 0},
        {1, 0.42f, 1},
        {1, 1, 1},
        {0, -1, 6},
        {-1, -1, 5},
        {-1, 1, 3},
        {1, -1, 7},
        {-1, 0.3f, 4},
        {0.3f, 1, 2},
        {-0.0f, 2, 2},
        {1e30f, 1e-30f, 0},
        {1e-30f, -1e30f, 6},
        {tiny, tiny, 1},
        {3 * tiny, tiny, 0},
        {0, 0, std::nullopt},
        {-0.0f, 0, std::nullopt},
        {nan, 1, std::nullopt},
        {1, nan, std::nullopt},
        {inf, 0, std::nullopt},
        {1, -inf, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dz);
        EXPECT_EQ(tiles::kick_direction(c.dx, c.dz), c.step);
    }
}

// The boundary is m / M = sqrt(2) - 1, where rounding in a float comparison would misjudge
// values one ulp either side; the exact comparison must agree with a wide reference.
TEST(KickDirection, BoundaryIsExact) {
    const long double limit = std::sqrt(2.0L) - 1.0L;
    float m = static_cast<float>(limit);
    // Starts six floats below the limit; the twelve steps that follow cross it, so both answers
    // are exercised.
    for (int i = 0; i < 6; ++i) m = std::nextafter(m, 0.0f);
    for (int i = 0; i < 12; ++i, m = std::nextafter(m, 1.0f)) {
        // Different magnitudes give different rounding in `m * big` and different exponents. At
        // 1e-20f the squares would fall into the subnormal range of a float.
        for (float big : {1.0f, 3.0f, 1024.0f, 1e-20f}) {
            const float small = m * big;  // the reference below sees the rounded value
            const long double M = big, s = small;
            const bool axis = M * M >= s * s + 2 * s * M;
            SCOPED_TRACE(::testing::Message() << big << " / " << small);
            EXPECT_EQ(tiles::kick_direction(big, small),
                      axis ? std::optional<std::uint8_t>{0} : std::optional<std::uint8_t>{1});
            // Swapping and negating the components sends the same ratio through the z-axis branch:
            // step 6 on the axis, step 5 on the diagonal between -x and -z.
            EXPECT_EQ(tiles::kick_direction(-small, -big),
                      axis ? std::optional<std::uint8_t>{6} : std::optional<std::uint8_t>{5});
        }
    }
}

TEST(KickSpeed, RoundsAndSaturates) {
    struct Case {
        float dx, dz, step;
        std::uint32_t speed;
    };
    // The first row is a 3-4-5 triangle: 0.05 metres in 0.05 seconds is 100 hundredths per second.
    // With components -3 and -4 the length is still positive, so only a negative step can make the
    // speed negative. Squaring 1e30f overflows to infinity, which saturates.
    const Case cases[] = {
        {0.03f, 0.04f, 0.05f, 100},
        {0, 0, 0.05f, 0},
        {0.005f, 0, 1, 1},  // 0.5 rounds away from zero
        {0.0049f, 0, 1, 0},
        {-3, -4, 1, 500},
        {1e30f, 0, 1, 4294967295u},
        {1, 0, 0, 4294967295u},  // a zero step is infinite speed
        {0, 0, 0, 0},            // 0 / 0 is not a number
        {1, 0, -1, 0},           // negative speed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dz << " over " << c.step);
        EXPECT_EQ(tiles::kick_speed(c.dx, c.dz, c.step), c.speed);
    }
}

TEST(SimulationStep, ChecksRateThenScaleThenStep) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::uint32_t rate;
        float scale;
        std::expected<float, StepError> result;
    };
    // The rows with rate 0 include a NaN scale, which fixes that the rate is judged first. In the
    // last row the scale is valid, but dividing the smallest subnormal by 20 rounds to zero.
    const Case cases[] = {
        {20, 1, 0.05f},
        {60, 0.5f, 0.5f / 60.0f},
        {0, 1, std::unexpected(StepError::InvalidTickRate)},
        {0, nan, std::unexpected(StepError::InvalidTickRate)},
        {20, 0, std::unexpected(StepError::InvalidTimeScale)},
        {20, -1, std::unexpected(StepError::InvalidTimeScale)},
        {20, 1.5f, std::unexpected(StepError::InvalidTimeScale)},
        {20, nan, std::unexpected(StepError::InvalidTimeScale)},
        {20, inf, std::unexpected(StepError::InvalidTimeScale)},
        {20, std::numeric_limits<float>::denorm_min(),
         std::unexpected(StepError::UnrepresentableStep)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " at " << c.scale);
        EXPECT_EQ(simulation_step(c.rate, c.scale), c.result);
    }
}

TEST(SmallValues, ErrorTextsAndDisplayForms) {
    EXPECT_EQ(error_text(StepError::InvalidTickRate), "tick rate must be nonzero");
    EXPECT_EQ(error_text(StepError::InvalidTimeScale),
              "time scale must be finite and greater than zero through one");
    EXPECT_EQ(error_text(StepError::UnrepresentableStep),
              "scaled simulation step must be finite and positive");
    EXPECT_EQ(error_text(EntityIdError::InvalidPayload), "entity id payload must be in 1..=2^63-1");
    EXPECT_EQ(error_text(EntityIdError::Exhausted), "entity id allocation is exhausted");
    EXPECT_EQ(to_string(Position{1, 2, 3}), "Position { x: 1.0, y: 2.0, z: 3.0 }");
    // 1e+20 already reads as a float, so it gets no ".0", unlike the whole numbers in the line
    // before.
    EXPECT_EQ(to_string(Vec2{-0.5f, 1e20f}), "Vec2 { x: -0.5, z: 1e+20 }");
    std::ostringstream out;
    // Streams a struct and an error, so that both kinds of operator<< are compared with their text
    // functions.
    out << Vec2{1.25f, 0} << " " << StepError::InvalidTickRate;
    EXPECT_EQ(out.str(), "Vec2 { x: 1.25, z: 0.0 } tick rate must be nonzero");
}

class KickedAmount : public ::testing::Test {
  protected:
    static constexpr std::uint32_t kDuration = 40;
    static constexpr std::uint32_t kNow = 1000;

    // With strength 255 this amount moves 1024 * 255 / 256 = 1020 in whole shares, 510 ahead and
    // 255 to each side, the numbers used in the tests below.
    LitterCell cell{{0, 0, 0}, 1024, 0};
    std::array<LitterCell, 8> neighbours{};  // open, empty, unkicked

    std::uint16_t amount() const {
        // value() throws on a refusal, so the zero-duration test calls the function directly.
        return tiles::kicked_amount(cell, neighbours, kNow, kDuration).value();
    }
};

TEST_F(KickedAmount, AZeroDurationIsRefused) {
    cell.kick = {kNow, 255, 0};
    EXPECT_EQ(tiles::kicked_amount(cell, neighbours, kNow, 0),
              std::unexpected(tiles::kZeroKickDuration));
    cell.state = 1;  // refused before the state is looked at
    EXPECT_EQ(tiles::kicked_amount(cell, neighbours, kNow, 0),
              std::unexpected(tiles::kZeroKickDuration));
}

TEST_F(KickedAmount, ClosedCellShowsNothing) {
    cell.state = 1;
    // Direction 4 is -x, so the neighbours at steps 0, 1 and 7 would send litter into an open
    // cell; the zero comes from the cell's own state.
    for (auto& n : neighbours) n = {{kNow, 255, 4}, 60000, 0};
    EXPECT_EQ(amount(), 0);
    cell.state = 2;
    EXPECT_EQ(amount(), 0);
}

TEST_F(KickedAmount, NoLiveKicksLeaveOwnAmount) {
    struct Case {
        const char* name;
        Kick kick;
    };
    // An age equal to the duration already counts as spent. A start one tick ahead wraps to an age
    // of 2^32 - 1, which is past the duration too.
    const Case cases[] = {
        {"zero strength", {kNow, 0, 0}},
        {"older than the duration", {kNow - kDuration, 255, 0}},
        {"long ago", {kNow - 100000, 255, 0}},
        {"starts after now", {kNow + 1, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cell.kick = c.kick;
        // Neighbours carry the same spent kick, so neither outflow nor inflow may change the
        // amount.
        for (auto& n : neighbours) n = {c.kick, 5000, 0};
        EXPECT_EQ(amount(), 1024);
    }
}

TEST_F(KickedAmount, FullKickSplitsHalfAheadAndQuarterEachSide) {
    cell.kick = {kNow, 255, 0};
    EXPECT_EQ(amount(), 1024 - 510 - 255 - 255);

    // Only open neighbours receive: a closed one ahead keeps the 510 in the cell.
    neighbours[0].state = 1;
    // The side shares do not grow when the way ahead is closed.
    EXPECT_EQ(amount(), 1024 - 255 - 255);

    // The direction's low three bits count: 8 is step 0, 10 is step 2.
    neighbours[0].state = 0;
    cell.kick.direction = 8;
    EXPECT_EQ(amount(), 1024 - 510 - 255 - 255);
    cell.kick.direction = 10;
    // Direction 10 makes step 2 the one ahead, so closing it keeps 510 again while steps 1 and 3
    // still receive.
    neighbours[2].state = 1;
    EXPECT_EQ(amount(), 1024 - 255 - 255);
}

TEST_F(KickedAmount, StrengthFadesOverTheDuration) {
    // 20 of 40 ticks are left, and 20 * 255 / 40 is 127.5, cut to 127.
    cell.kick = {kNow - kDuration / 2, 255, 0};  // live strength 127
    const std::uint64_t moved = 1024u * 127u;
    // 130048 moves 508 in all: 254 ahead and 127 to each side, which leaves 516.
    EXPECT_EQ(amount(), 1024 - ((moved >> 8) - 2 * (moved >> 10)) - 2 * (moved >> 10));
}

TEST_F(KickedAmount, NeighboursKickTowardsTheCell) {
    // Neighbour at step 4 (-x) kicking in direction 0 (+x) aims straight at the cell.
    neighbours[4] = {{kNow, 255, 0}, 1024, 1};
    EXPECT_EQ(amount(), 1024 + 510);
    // Neighbour at step 5 (-x, -z) kicking +x reaches the cell at one step aside.
    neighbours[5] = {{kNow, 255, 0}, 1024, 0};
    EXPECT_EQ(amount(), 1024 + 510 + 255);
    // Kicking away from the cell sends it nothing.
    neighbours[6] = {{kNow, 255, 6}, 1024, 0};
    EXPECT_EQ(amount(), 1024 + 510 + 255);
}

TEST_F(KickedAmount, StateTwoNeighbourEndsTheSum) {
    cell.kick = {kNow, 255, 1};  // sends 510 to step 1, 255 to steps 0 and 2
    for (auto& n : neighbours) n = {{kNow, 255, 0}, 1024, 0};
    // Each neighbour kicking +x: step 4 sends 510 in, steps 3 and 5 send 255 each.
    EXPECT_EQ(amount(), 1024 - 255 - 510 - 255 + 255 + 510 + 255);
    neighbours[3].state = 2;  // neighbours 3 to 7 drop out, with the cell's outflow to them
    // Steps 0 to 2 come before the break, so the cell loses its full 1020 and 4 remain; those
    // three neighbours kick away from it and add nothing.
    EXPECT_EQ(amount(), 1024 - 255 - 510 - 255);
    // Step 0 is visited first, so the loop ends before any share is counted.
    neighbours[0].state = 2;
    EXPECT_EQ(amount(), 1024);
}

TEST_F(KickedAmount, InflowIsLimitedTo65535) {
    cell.amount = 65000;
    // This neighbour sends 32640, for a sum of 97640. Without the limit, the cast to 16 bits would
    // wrap it to 32104.
    neighbours[4] = {{kNow, 255, 0}, 65535, 0};
    EXPECT_EQ(amount(), 65535);
}

}  // namespace
}  // namespace qm
