// test-labels: continent
#include "qm_render/world/draw_lists.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "qm_core/calendar.hpp"

namespace qm::world {
namespace {

// With no kick state the tick is 0, so the first and last period coincide and a single phase
// remains, the season passed in. The season index is the nearest whole phase: 2.25 gives 2.
TEST(DrawClock, WithoutKickStateTickZeroAtTwentyAndTheOptionsSeason) {
    const DrawClock clock = draw_clock(std::nullopt, std::nullopt, 2.25f);
    EXPECT_EQ(clock.rate, 20u);
    EXPECT_EQ(clock.tick, 0u);
    EXPECT_EQ(clock.period_phases, (std::vector<float>{2.25f})) << "one period";
    EXPECT_EQ(clock.season_index, 2u);
}

// A period is 30 x rate ticks, here 600. Tick 72000 starts period 120, and 605 s earlier, at tick
// 59900, period 99 is running; both ends count, hence 22 phases.
TEST(DrawClock, PeriodsCoverTheLast605SecondsAndARateOfZeroCountsAsOne) {
    const DrawClock clock = draw_clock(KickTick{20 * 3600, 20}, std::nullopt, 0.0f);
    EXPECT_EQ(clock.first_period, 99u) << "(72000 - 12100) / 600";
    EXPECT_EQ(clock.last_period, 120u);
    EXPECT_EQ(clock.period_phases.size(), 22u);
    // Taking rate 0 as 1 keeps the period length from being zero: 30 ticks, so tick 90 starts
    // period 3.
    const DrawClock zero = draw_clock(KickTick{90, 0}, std::nullopt, 0.0f);
    EXPECT_EQ(zero.rate, 1u);
    EXPECT_EQ(zero.last_period, 3u);
    // With a litter clock each period's phase is the sun's longitude at its start.
    const LitterClock litter{1774017960, 0.5f};
    const DrawClock dated = draw_clock(KickTick{600, 1}, litter, 3.0f);
    // Tick 600 at rate 1 is less than 605 s in, so the window begins at period 0 and ends at 600 /
    // 30 = 20.
    ASSERT_EQ(dated.period_phases.size(), 21u);
    EXPECT_FLOAT_EQ(dated.period_phases.back(),
                    static_cast<float>(calendar::solar_longitude(1774017960.0 + 600.0) / 90.0));
}

TEST(DrawClock, SeasonPhasesWrapIntoZeroToFour) {
    struct Case {
        float season;
        std::uint32_t index;
    };
    // The index rounds to the nearest phase and then wraps: 3.4 gives 3, 3.5 rounds up to 4 and so
    // to 0, and -1.2 is phase 2.8, which gives 3.
    const Case cases[] = {{4.0f, 0}, {-0.4f, 0}, {-1.2f, 3}, {3.4f, 3}, {3.5f, 0}, {9.6f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.season);
        EXPECT_EQ(draw_clock(std::nullopt, std::nullopt, c.season).season_index, c.index);
    }
    EXPECT_DOUBLE_EQ(season_phase(-0.5), 3.5);
    EXPECT_DOUBLE_EQ(season_phase(4.0), 0.0);
}

TEST(TileDistance, LevelsDoubleWithDistancePastTheLodDistance) {
    struct Case {
        float distance;
        std::optional<std::uint8_t> level;
    };
    // Level n starts at 240 x 2^n: 959 is still under 960 and stays at 1, 1920 is 8 x 240 and
    // reaches 3, the highest level however far the tile is.
    const Case cases[] = {{240.0f, std::nullopt}, {241.0f, 0}, {480.0f, 1}, {959.0f, 1}, {1920.0f, 3}, {1e6f, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(tile_level(c.distance, 240.0f), c.level);
    }
    EXPECT_EQ(tile_level(5000.0f, 0.0f), std::nullopt);
}

Frustum frustum_of(const CameraView& view) { return Frustum::from_matrix(Projection::matrix(view, 16.0f / 9.0f)); }

TEST(TileVisibility, TheBandFollowsTheCameraSoAHighCameraKeepsItsGround) {
    CameraView high;
    high.eye = {256.0, 3000.0, 256.0};
    high.pitch = -std::numbers::pi / 2.0 + 0.01;
    const Frustum down = frustum_of(high);
    // Ground straight below a camera 3 km up.
    EXPECT_TRUE(tile_visible(down, {-256.0f, -3000.0f, -256.0f, 0.0f}, 3000.0, false, 0.0));
    // A tile far behind a level camera is culled.
    CameraView level;
    level.eye = {0.0, 2.0, 0.0};
    EXPECT_FALSE(tile_visible(frustum_of(level), {-5000.0f, -2.0f, -256.0f, 0.0f}, 2.0, false, 0.0));
    EXPECT_TRUE(tile_visible(frustum_of(level), {100.0f, -2.0f, -256.0f, 0.0f}, 2.0, false, 0.0));
    // With the planet zoom a tile whose far corner lies beyond r / 50 is never culled.
    EXPECT_TRUE(tile_visible(frustum_of(level), {-5000.0f, -2.0f, -256.0f, 0.0f}, 2.0, true, 100000.0));
    // Here r / 50 is 2000 m. The farthest corner of this tile is about 1520 m away, so the
    // ordinary frustum test still decides and culls it.
    EXPECT_FALSE(tile_visible(frustum_of(level), {-1500.0f, -2.0f, -256.0f, 0.0f}, 2.0, true, 100000.0));
}

}  // namespace
}  // namespace qm::world
