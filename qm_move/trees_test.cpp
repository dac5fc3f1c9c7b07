// test-labels: move
#include "qm_move/trees.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qm_formats/plant.hpp"
#include "qm_move/testing/sample_world.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm {
namespace {

namespace pg = packgen;
using dynamic::TreeColliders;

constexpr std::size_t kCentreTile = 4;  // (0, 0) in the block's z-major list from (-1, -1)

std::uint64_t trunk_id(std::uint32_t grid_index) {
    // The ASSERT macros need a function that returns void, so helpers with a result use EXPECT.
    const auto id = plant::tree_switch_id(0, 0, grid_index);
    EXPECT_TRUE(id);
    return *id;
}

// The collision block, optionally with a second tree on site 9 and with the sample tree's
// log left unswitched.
CollisionWorld block_world(bool second_tree = false, bool log_switched = true,
                           std::uint8_t log_flag = 1) {
    pg::CollisionBlock block = pg::collision_block();
    tile::ServerTile& centre = block.tiles[kCentreTile];
    if (second_tree) {
        // The sample tree's cylinder is the template. The copy gets its own id, position and
        // switch id, but no prism is added for it, so the second tree has a trunk switch and no
        // log switch.
        tile::Cylinder other = centre.cylinders.back();
        other.id = 6;
        other.x = 280.0f;
        other.switch_id = trunk_id(9);
        centre.cylinders.push_back(other);
    }
    if (!log_switched) {
        // The log prism stays in the tile and loses only its switch id, which is what leads to the
        // kNoLogSwitch answer.
        for (tile::Prism& p : centre.prisms) {
            if (p.switch_id == plant::log_switch_id(trunk_id(pg::kTreeGridIndex)))
                p.switch_id.reset();
        }
    }
    // The flag has to be set before the build, since the world takes its log_flag from the
    // continent data.
    block.continent.log_flag = log_flag;
    return move_testing::block_world(block);
}

bool is_on(const CollisionWorld& w, std::uint64_t id) {
    const auto slot = w.dynamic.slot_of(id);
    EXPECT_TRUE(slot);
    // Switch states are packed 64 to a word: slot 70 is bit 6 of word 1.
    return ((w.dynamic.on[*slot / 64] >> (*slot % 64)) & 1u) != 0;
}

const Collider& trunk_collider(const CollisionWorld& w, std::uint64_t id) {
    // The slot leads to a trunk record, whose collider member indexes world.colliders. The result
    // refers into w, so w must outlive it.
    return w.colliders[w.dynamic.trunks.at(*w.dynamic.slot_of(id)).collider];
}

TEST(TreeStageColliders, RuleForEveryKindOfStage) {
    const CollisionWorld w = block_world();
    const CollisionWorld unflagged = block_world(false, true, 0);
    const CollisionWorld no_log = block_world(false, false);
    const std::uint64_t tree = trunk_id(pg::kTreeGridIndex);
    const std::uint64_t log = plant::log_switch_id(tree);
    // Comparing with the default object also requires zero sizes and a zero log id, so a refused
    // stage may not leave partly filled values.
    const TreeColliders invalid;
    struct Case {
        const char* name;
        const CollisionWorld* world;
        std::uint64_t id;
        std::uint16_t species;
        std::uint8_t stage;
        TreeColliders want;
    };
    // Expected values are trunk radius, trunk height, log id and log state. The invalid rows
    // separate the causes: a stage out of range, a species missing from the table (even at stage
    // 15), an id without a switch, and a log id, which has a switch but no trunk.
    const Case cases[] = {
        {"stage 0", &w, tree, 1, 0, {0.0f, 0.3f, log, 0}},
        {"stage 1", &w, tree, 1, 1, {0.0f, 1.0f, log, 0}},
        {"stage 5 has its log off", &w, tree, 1, 5, {0.4f, 7.5f, log, 0}},
        {"stage 6 takes the log flag", &w, tree, 1, 6, {0.5f, 9.0f, log, 1}},
        {"stage 6 without the log flag", &unflagged, tree, 1, 6, {0.5f, 9.0f, log, 0}},
        {"stage 15 is an empty site", &w, tree, 1, 15, {0.0f, 0.0f, log, 0}},
        {"a tree without log switch", &no_log, tree, 1, 6, {0.5f, 9.0f, log, 2}},
        {"stage 7 although the table has it", &w, tree, 1, 7, invalid},
        {"stage 14", &w, tree, 1, 14, invalid},
        {"stage 16", &w, tree, 1, 16, invalid},
        {"stage 255", &w, tree, 1, 255, invalid},
        {"unknown species", &w, tree, 2, 3, invalid},
        {"unknown species at stage 15", &w, tree, 2, 15, invalid},
        {"unknown switch", &w, trunk_id(9), 1, 3, invalid},
        {"a switch without trunk", &w, log, 1, 3, invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dynamic::tree_stage_colliders(*c.world, c.id, c.species, c.stage), c.want);
    }
}

TEST(ApplyTreeStage, SetsTrunkThenLog) {
    CollisionWorld w = block_world();
    const std::uint64_t tree = trunk_id(pg::kTreeGridIndex);
    const std::uint64_t log = plant::log_switch_id(tree);
    // The limits are copied before any stage is applied, so the expectations below do not depend
    // on what the calls change.
    const TrunkSlot slot = w.dynamic.trunks.at(*w.dynamic.slot_of(tree));

    ASSERT_TRUE(dynamic::apply_tree_stage(w, tree, 1, 6));
    EXPECT_TRUE(is_on(w, tree));
    EXPECT_TRUE(is_on(w, log));
    // The species table asks for radius 0.5 and height 9; the world caps both. The top is measured
    // from the trunk's ground, so it is the lesser of 9 + ground and max_top.
    EXPECT_EQ(trunk_collider(w, tree).radius, std::fmin(0.5f, slot.max_radius));
    EXPECT_EQ(trunk_collider(w, tree).top.constant, std::fmin(9.0f + slot.ground, slot.max_top));

    // A younger stage takes the lying log away and keeps a smaller trunk.
    ASSERT_TRUE(dynamic::apply_tree_stage(w, tree, 1, 5));
    EXPECT_TRUE(is_on(w, tree));
    EXPECT_FALSE(is_on(w, log));
    EXPECT_EQ(trunk_collider(w, tree).radius, 0.4f);

    // Stage 5 left the log off, so stage 6 turns it on again; otherwise the check of the log after
    // stage 15 would prove nothing.
    ASSERT_TRUE(dynamic::apply_tree_stage(w, tree, 1, 6));
    ASSERT_TRUE(dynamic::apply_tree_stage(w, tree, 1, 15));
    EXPECT_FALSE(is_on(w, tree));
    EXPECT_FALSE(is_on(w, log));
    // A trunk of zero size is switched off, and its collider stays in the list with active_kind
    // off.
    EXPECT_EQ(trunk_collider(w, tree).active_kind, ColliderKind::off);
}

TEST(ApplyTreeStage, UnknownTreesAreIgnoredAndInvalidStagesRefused) {
    CollisionWorld w = block_world();
    // A second build of the same block is the reference, which relies on equal blocks giving equal
    // worlds.
    const CollisionWorld before = block_world();
    const std::uint64_t tree = trunk_id(pg::kTreeGridIndex);
    EXPECT_TRUE(dynamic::apply_tree_stage(w, trunk_id(9), 1, 6));
    // Species 9 comes with the valid stage 15, so that refusal is due to the species alone.
    for (const auto& [species, stage] :
         {std::pair<std::uint16_t, std::uint8_t>{1, 7}, {1, 16}, {9, 15}}) {
        SCOPED_TRACE(static_cast<int>(stage));
        const auto r = dynamic::apply_tree_stage(w, tree, species, stage);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "invalid tree stage");
    }
    // Covers both the ignored tree and the refused stages: none of these calls may change a
    // collider or a switch.
    EXPECT_EQ(w.colliders, before.colliders);
    EXPECT_EQ(w.dynamic, before.dynamic);
}

TEST(ApplyTreeStage, TreeWithoutLogSwitchChangesOnlyItsTrunk) {
    CollisionWorld w = block_world(false, false);
    const std::uint64_t tree = trunk_id(pg::kTreeGridIndex);
    // Success here means that the missing log switch was passed over and not reported as an error.
    ASSERT_TRUE(dynamic::apply_tree_stage(w, tree, 1, 3));
    EXPECT_EQ(trunk_collider(w, tree).radius, 0.2f);
    EXPECT_FALSE(w.dynamic.slot_of(plant::log_switch_id(tree)));
}

TEST(PredictTreeStage, TakesOnlyTheTicksEntriesInIdOrder) {
    const CollisionWorld w = block_world(true);
    const CollisionWorld before = block_world(true);
    const std::uint64_t first = trunk_id(pg::kTreeGridIndex), second = trunk_id(9);
    // The expected lists below put first ahead of second, which holds only if its id is smaller.
    ASSERT_LT(first, second);
    const std::uint64_t unknown = trunk_id(11);
    dynamic::TreeSchedule schedule;
    // Insertion order has no effect, because the map sorts by tick and then by id. Ticks 39 and 41
    // lie on either side and must stay out.
    schedule[{40, second}] = {1, 6};
    schedule[{40, first}] = {1, 15};
    schedule[{40, unknown}] = {1, 6};
    schedule[{41, first}] = {1, 3};
    schedule[{39, second}] = {1, 2};
    std::set<std::uint64_t> applied;
    const auto got = dynamic::predict_tree_stage(w, schedule, applied, 40);
    ASSERT_TRUE(got) << got.error();
    // Stage 15 yields zero sizes and stage 6 the table's 0.5 and 9. These are the sizes before the
    // world's caps, which come into play when a change is applied.
    const std::vector<TrunkChange> trunks{{first, 0.0f, 0.0f}, {second, 0.5f, 9.0f}};
    const std::vector<SwitchChange> logs{{plant::log_switch_id(first), false}};
    EXPECT_EQ(got->trunks, trunks);
    EXPECT_EQ(got->logs, logs);  // the second tree has no log switch
    EXPECT_EQ(applied, (std::set<std::uint64_t>{first, second}));
    EXPECT_EQ(w.colliders, before.colliders);

    // The function adds to the set without emptying it, so the ids from tick 40 must go first.
    applied.clear();
    const auto none = dynamic::predict_tree_stage(w, schedule, applied, 42);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->trunks.empty());
    EXPECT_TRUE(applied.empty());
}

TEST(PredictTreeStage, AnInvalidEntryFailsTheTick) {
    const CollisionWorld w = block_world(true);
    dynamic::TreeSchedule schedule;
    // The valid entry has the smaller id and is handled first, so the invalid one must discard a
    // result already begun.
    schedule[{40, trunk_id(pg::kTreeGridIndex)}] = {1, 6};
    schedule[{40, trunk_id(9)}] = {1, 7};
    std::set<std::uint64_t> applied;
    const auto got = dynamic::predict_tree_stage(w, schedule, applied, 40);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "invalid predicted tree stage");
}

}  // namespace
}  // namespace qm
