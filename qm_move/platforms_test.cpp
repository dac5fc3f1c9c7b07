// test-labels: move
#include "qm_move/platforms.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <set>

#include "qm_formats/plant.hpp"
#include "qm_move/primitives.hpp"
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

// The block with two more platforms whose paths cross the border of tiles (0, 0) and (1, 0)
// at x 512 and of tiles (1, -1) and (1, 0) at z 0, which are also grid and broad-cell borders:
// a turning bar of 80 m that always spans two or three grid cells, with a small sloped prism
// at its side, and a deck that crosses the bar's cells.
CollisionWorld crossing_world() {
    pg::CollisionBlock block = pg::collision_block();
    auto& platforms = block.continent.platforms;
    continent::Platform bar;
    bar.id = 3;
    bar.prisms.push_back(
        pg::box_prism(1, tile::ColliderKind::solid, -40.0f, -1.0f, 40.0f, 1.0f, -0.5f, 0.0f));
    tile::Prism wedge =
        pg::box_prism(2, tile::ColliderKind::solid, 10.0f, 5.0f, 14.0f, 9.0f, -0.5f, 0.0f);
    wedge.top = TopPlane{0.1f, -0.05f, 0.3f};
    bar.prisms.push_back(wedge);
    bar.path = {{{470.0f, 12.0f, 20.0f}, 0, 3, 50}, {{560.0f, 14.0f, 45.0f}, 32768, 2, 40}};
    continent::Platform deck;
    deck.id = 2;
    deck.prisms.push_back(
        pg::box_prism(1, tile::ColliderKind::solid, -3.0f, -3.0f, 3.0f, 3.0f, -0.5f, 0.0f));
    deck.path = {{{515.0f, 13.0f, -30.0f}, 8192, 5, 60},
                 {{509.0f, 13.0f, 35.0f}, 8192, 0, 20},  // then turns where it stands
                 {{509.0f, 13.0f, 35.0f}, 40000, 5, 60}};
    for (continent::Platform* platform : {&bar, &deck}) {
        for (tile::Prism& prism : platform->prisms) prism.platform_id = platform->id;
        platforms.push_back(*platform);
    }
    return move_testing::block_world(block);
}

// What the platforms leave in the world, field by field.
void expect_same_platform_state(const CollisionWorld& got, const CollisionWorld& want) {
    ASSERT_EQ(got.colliders, want.colliders);
    ASSERT_EQ(got.platforms.grid_entries, want.platforms.grid_entries);
    ASSERT_EQ(got.platforms.grid_starts, want.platforms.grid_starts);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(got.platforms.min_upness),
              std::bit_cast<std::uint32_t>(want.platforms.min_upness));
    ASSERT_EQ(got.platforms.time, want.platforms.time);
    for (std::size_t h = 0; h < got.platforms.platforms.size(); ++h) {
        const MovingPlatform& p = got.platforms.platforms[h];
        ASSERT_EQ(p.previous, want.platforms.platforms[h].previous);
        ASSERT_EQ(p.current, want.platforms.platforms[h].current);
        for (std::size_t k = 0; k < p.prisms.size(); ++k) {
            ASSERT_EQ(got.colliders[p.first_collider + k].bottom,
                      p.current.position.y + p.prisms[k].y_min);
        }
    }
    ASSERT_EQ(got.dynamic_cells, want.dynamic_cells);
    ASSERT_EQ(got.dynamic_words, want.dynamic_words);
    ASSERT_EQ(got.broad_cells, want.broad_cells);
    ASSERT_EQ(got.solid_entries, want.solid_entries);
}

// The broad cells that dynamic_cells marks while no switch is marked: those of every platform
// grid entry's bounds and the ring around them.
std::vector<std::uint64_t> platform_cells(const CollisionWorld& w) {
    std::vector<std::uint64_t> bits(w.dynamic_cells.size(), 0);
    for (const PlatformCellEntry& e : w.platforms.grid_entries) {
        const BroadRange r = move::broad_range(w, e.bounds[0], e.bounds[2], e.bounds[1], e.bounds[3]);
        for (std::int32_t row = std::max(r.r0 - 1, 0); row <= std::min(r.r1 + 1, w.z.broad_max); ++row) {
            for (std::int32_t col = std::max(r.c0 - 1, 0); col <= std::min(r.c1 + 1, w.x.broad_max);
                 ++col) {
                const auto bit = static_cast<std::uint64_t>(row) * w.broad_wide + static_cast<std::uint64_t>(col);
                bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
            }
        }
    }
    return bits;
}

// Drops what the platform updates keep between ticks, so that the next one places every
// collider, fills the grid and rebuilds dynamic_cells from nothing.
void forget_placing(CollisionWorld& w) {
    for (MovingPlatform& p : w.platforms.platforms) {
        p.placements.clear();
        p.placement.reset();
        p.placed.reset();
        p.placed_cells.clear();
    }
    w.dynamic_blocks.clear();
    w.dynamic_reusable = false;
}

TEST(AdvancePlatforms, TickByTickEqualsPlacingEverythingAfresh) {
    CollisionWorld kept = crossing_world();
    CollisionWorld fresh = kept;
    const std::uint64_t log = plant::log_switch_id(tree_id());
    dynamic::SwitchSchedule schedule;
    schedule[{40, log}] = false;
    schedule[{41, log}] = true;  // turned on: its cells join dynamic_cells for one tick
    schedule[{90, log}] = false;
    schedule[{91, log}] = true;

    const std::uint32_t bar = kept.platforms.platforms.at(2).first_collider;
    const std::uint32_t deck = kept.platforms.platforms.at(1).first_collider;
    std::set<std::size_t> entry_counts;
    std::set<std::uint16_t> bar_columns, deck_rows;
    bool shared_cell = false;
    std::uint64_t t0 = 0;
    std::set<std::uint64_t> applied;
    // Whole ticks over every platform's period (280 ticks at most), a stretch of uneven steps
    // and a jump back, as a fresh snapshot brings.
    for (std::uint32_t tick = 1; tick <= 330; ++tick) {
        SCOPED_TRACE(tick);
        const float step = tick > 290 && tick <= 310 ? 0.37f : 1.0f;
        if (tick == 311) {
            t0 = 17 * kTick;
            dynamic::pose_platforms(kept, t0, t0);
            forget_placing(fresh);
            dynamic::pose_platforms(fresh, t0, t0);
            ASSERT_NO_FATAL_FAILURE(expect_same_platform_state(kept, fresh));
        }
        ASSERT_TRUE(dynamic::advance_platforms(kept, schedule, applied, tick, t0, step, {}));
        forget_placing(fresh);
        ASSERT_TRUE(dynamic::advance_platforms(fresh, schedule, applied, tick, t0, step, {}));
        ASSERT_NO_FATAL_FAILURE(expect_same_platform_state(kept, fresh));
        if (kept.dynamic.moved_words.empty()) {
            ASSERT_EQ(kept.dynamic_cells, platform_cells(kept));
        } else {
            // The next batch forgets the switch's cells while the platforms stand still.
            ASSERT_TRUE(DynamicColliders::apply_changes(kept, {}, {}));
            forget_placing(fresh);
            ASSERT_TRUE(DynamicColliders::apply_changes(fresh, {}, {}));
            ASSERT_NO_FATAL_FAILURE(expect_same_platform_state(kept, fresh));
            ASSERT_EQ(kept.dynamic_cells, platform_cells(kept));
        }
        t0 += dynamic::path_time_step(step);

        const auto& entries = kept.platforms.grid_entries;
        entry_counts.insert(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].collider == bar) bar_columns.insert(entries[i].first_column);
            if (entries[i].collider == deck) deck_rows.insert(entries[i].first_row);
            if (i > 0 && entries[i].cell == entries[i - 1].cell) shared_cell = true;
        }
    }
    // The walk took the colliders across the borders and changed the number of entries.
    EXPECT_GE(entry_counts.size(), 2u);
    EXPECT_TRUE(bar_columns.contains(14) && bar_columns.contains(16)) << bar_columns.size();
    EXPECT_TRUE(deck_rows.contains(7) && deck_rows.contains(8)) << deck_rows.size();
    EXPECT_TRUE(shared_cell);
}

// A replay poses the platforms again at times they stood at a few ticks before, switches and
// all; what it finds kept from the first time must place them as working it out afresh does.
TEST(AdvancePlatforms, TicksPosedAgainEqualPlacingEverythingAfresh) {
    CollisionWorld kept = crossing_world();
    CollisionWorld fresh = kept;
    const std::uint64_t log = plant::log_switch_id(tree_id());
    dynamic::SwitchSchedule schedule;
    schedule[{70, log}] = false;
    schedule[{71, log}] = true;
    std::set<std::uint64_t> applied;
    auto advance = [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t tick = from; tick <= to; ++tick) {
            SCOPED_TRACE(tick);
            const std::uint64_t t0 = std::uint64_t{tick - 1} * kTick;
            ASSERT_TRUE(dynamic::advance_platforms(kept, schedule, applied, tick, t0, 1.0f, {}));
            forget_placing(fresh);
            ASSERT_TRUE(dynamic::advance_platforms(fresh, schedule, applied, tick, t0, 1.0f, {}));
            ASSERT_NO_FATAL_FAILURE(expect_same_platform_state(kept, fresh));
        }
    };
    ASSERT_NO_FATAL_FAILURE(advance(1, 120));
    // Back to the acknowledged tick, as a replay starts, and over the same ticks again, twice.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        dynamic::pose_platforms(kept, 60 * kTick, 60 * kTick);
        forget_placing(fresh);
        dynamic::pose_platforms(fresh, 60 * kTick, 60 * kTick);
        ASSERT_NO_FATAL_FAILURE(expect_same_platform_state(kept, fresh));
        ASSERT_NO_FATAL_FAILURE(advance(61, 120));
    }
}

}  // namespace
}  // namespace qm
