// test-labels: move
#include "qm_move/platforms.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qm_formats/plant.hpp"
#include "qm_move/tables.hpp"
#include "qm_move/testing/sample_world.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm {
namespace {

namespace pg = packgen;

constexpr std::uint64_t kTick = continent::kTickFraction;

std::uint64_t tree_id() { return *plant::tree_switch_id(0, 0, pg::kTreeGridIndex); }

bool is_on(const CollisionWorld& w, std::uint64_t id) {
    const auto slot = w.dynamic.slot_of(id);
    EXPECT_TRUE(slot);
    return ((w.dynamic.on[*slot / 64] >> (*slot % 64)) & 1u) != 0;
}

TEST(PathTimeStep, RoundsHalfAwayFromZeroAndNeverStandsStill) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float step;
        std::uint64_t want;
    };
    const Case cases[] = {
        {1.0f, 65536},
        {0.0f, 1},
        {1e-9f, 1},  // rounds to 0 and still advances
        {-3.0f, 1},
        {nan, 1},
        {0x1.8p-16f, 2},  // 1.5 units
        {0x1.4p-15f, 3},  // 2.5 units: away from zero, not to even
        {1e30f, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(dynamic::path_time_step(c.step), c.want);
    }
}

TEST(PosePlatforms, DeckFollowsItsPathIntoTheNextGridCell) {
    CollisionWorld w = move_testing::sample_world();
    const MovingPlatform& p = w.platforms.platforms.at(0);
    const std::uint32_t deck = p.first_collider;
    // The second node is reached after 40 ticks of waiting and 100 of travel: 20 m up, 60 m
    // along z and a quarter turn.
    dynamic::pose_platforms(w, 139 * kTick, 141 * kTick);
    EXPECT_EQ(w.platforms.time, 141 * kTick);
    EXPECT_EQ(p.current, (continent::PathPose{Position{300.0f, 30.5f, 360.0f}, 16384}));
    EXPECT_EQ(p.previous, continent::pose_on_path(p.path, 139 * kTick));
    EXPECT_NE(p.previous.heading, 16384);
    const auto& headings = move::heading_table();
    EXPECT_EQ(p.facing.sin, headings[16384].sin);
    EXPECT_EQ(p.facing.cos, headings[16384].cos);
    const auto turn = static_cast<std::uint16_t>(16384 - p.previous.heading);
    EXPECT_EQ(p.turn.sin, headings[turn].sin);
    EXPECT_EQ(p.turn.cos, headings[turn].cos);

    const Collider& c = w.colliders.at(deck);
    EXPECT_EQ(c.owner, kPlatformOwner | 0u);
    EXPECT_EQ(c.bottom, 30.0f);
    EXPECT_EQ(c.top.constant, 30.5f);
    for (std::size_t v = 0; v < c.vertex_count; ++v) {
        EXPECT_NEAR(std::fabs(c.edges[v].x - 300.0f), 3.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(c.edges[v].z - 360.0f), 3.0f, 1e-4f);
    }
    // From -512, z 357..363 lies in grid row 13 (row 12 at the start).
    ASSERT_EQ(w.platforms.grid_entries.size(), 1u);
    EXPECT_EQ(w.platforms.grid_entries[0].cell, 13u * 24 + 12);
    EXPECT_EQ(w.platforms.grid_entries[0].collider, deck);
    EXPECT_EQ(w.platforms.grid_starts[13 * 24 + 13], 1u);
    EXPECT_EQ(w.platforms.grid_starts[13 * 24 + 12], 0u);

    // Posed back at time 0 it matches the build exactly.
    dynamic::pose_platforms(w, 0, 0);
    const CollisionWorld fresh = move_testing::sample_world();
    EXPECT_EQ(w.colliders, fresh.colliders);
    EXPECT_EQ(w.platforms.grid_entries, fresh.platforms.grid_entries);
    EXPECT_EQ(w.dynamic_cells, fresh.dynamic_cells);
}

TEST(AdvancePlatforms, AppliesTheTicksSwitchesThenPredictionsThenMoves) {
    CollisionWorld w = move_testing::sample_world();
    const std::uint64_t trunk = tree_id(), log = plant::log_switch_id(trunk);
    dynamic::SwitchSchedule schedule;
    schedule[{5, log}] = false;
    schedule[{5, trunk}] = false;
    schedule[{5, 123}] = true;  // not in this world
    schedule[{6, log}] = false;
    std::set<std::uint64_t> applied;
    ASSERT_TRUE(dynamic::advance_platforms(w, schedule, applied, 5, 10 * kTick, 0.0f, {}));
    EXPECT_FALSE(is_on(w, trunk));
    EXPECT_FALSE(is_on(w, log));
    EXPECT_EQ(applied, (std::set<std::uint64_t>{trunk, log}));
    EXPECT_EQ(w.platforms.time, 10 * kTick + 1);
    EXPECT_EQ(w.platforms.platforms[0].previous,
              continent::pose_on_path(w.platforms.platforms[0].path, 10 * kTick));

    // The predicted log pair comes after the scheduled one and wins; the trunk regrows.
    schedule[{7, log}] = false;
    dynamic::PredictedTrees predicted;
    predicted.logs = {{log, true}};
    predicted.trunks = {{trunk, 0.3f, 4.0f}};
    applied.clear();
    ASSERT_TRUE(dynamic::advance_platforms(w, schedule, applied, 7, 60 * kTick, 1.0f, predicted));
    EXPECT_TRUE(is_on(w, log));
    EXPECT_TRUE(is_on(w, trunk));
    EXPECT_EQ(applied, (std::set<std::uint64_t>{log}));
    EXPECT_EQ(w.platforms.time, 61 * kTick);
    const auto log_slot = *w.dynamic.slot_of(log);
    EXPECT_NE(std::find(w.dynamic.marked_slots.begin(), w.dynamic.marked_slots.end(), log_slot),
              w.dynamic.marked_slots.end());
}

TEST(AdvancePlatforms, RefusedBatchLeavesSwitchesAndPlatformsAlone) {
    CollisionWorld w = move_testing::sample_world();
    const CollisionWorld before = move_testing::sample_world();
    const std::uint64_t log = plant::log_switch_id(tree_id());
    dynamic::SwitchSchedule schedule;
    schedule[{5, log}] = false;
    dynamic::PredictedTrees predicted;
    predicted.trunks = {{log, 0.3f, 4.0f}};  // a switch without trunk
    std::set<std::uint64_t> applied;
    const auto r = dynamic::advance_platforms(w, schedule, applied, 5, 80 * kTick, 1.0f, predicted);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "scheduled switch: UnknownSwitch(" + std::to_string(log) + ")");
    EXPECT_TRUE(is_on(w, log));
    EXPECT_EQ(w.platforms.time, 0u);
    EXPECT_EQ(w.colliders, before.colliders);
}

}  // namespace
}  // namespace qm
