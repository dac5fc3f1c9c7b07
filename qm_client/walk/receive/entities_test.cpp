// test-labels: entities walk_frame
#include "qm_client/walk/receive/entities.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::receive {
namespace {

namespace we = walk::world_event;

// Fills in just the id, the tick and x. The other fields keep their defaults, so a test that needs
// them has to set them itself.
wire::ChangedSlot sample(std::uint64_t entity, std::uint32_t tick, std::int32_t x = 0) {
    wire::ChangedSlot slot;
    slot.entity_id = entity;
    slot.tick = tick;
    slot.record.x = x;
    return slot;
}

// Track ticks are signed, so a wire tick of 0xFFFF'FFFF reads back as -1 and the expected lists
// are written that way.
std::vector<std::int32_t> ticks_of(const walk::WalkEntity& e) {
    std::vector<std::int32_t> ticks;
    for (const walk::TrackSample& s : e.track) ticks.push_back(s.tick);
    return ticks;
}

// Each case sends its ticks to entity 5 as one batch, so a sample is measured against the newest
// one kept so far: in 10, 12, 11 the last is held against 12 and dropped. Of the two wrapping
// cases, a plain unsigned comparison would fail the first and a plain signed one the second; the
// wrapped difference, 1 in both, passes them.
TEST(EntityEventsTest, OnlySamplesNewerThanTheNewestJoinTheTrack) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> ticks;
        std::vector<std::int32_t> kept;
    } cases[] = {
        {"a repeated tick is ignored", {10, 10}, {10}},
        {"a tick newer is appended", {10, 11}, {10, 11}},
        {"an older tick is ignored", {10, 12, 11}, {10, 12}},
        {"ticks that wrap stay in order", {0xFFFF'FFFFu, 0, 1}, {-1, 0, 1}},
        {"the signed range wraps too", {0x7FFF'FFFFu, 0x8000'0000u}, {0x7FFF'FFFF, INT32_MIN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        walk::EntityTable table;
        we::Movements movements;
        for (const std::uint32_t t : c.ticks) movements.entries.push_back(sample(5, t));
        apply_entity_event(table, std::move(movements));
        ASSERT_EQ(table.size(), 1u);
        EXPECT_EQ(ticks_of(table.at(5)), c.kept);
    }
}

TEST(EntityEventsTest, ATrackKeepsItsNewestThirtyTwoSamplesPerEntity) {
    walk::EntityTable table;
    we::Movements movements;
    for (std::uint32_t t = 1; t <= 40; ++t) {
        movements.entries.push_back(sample(9, t, static_cast<std::int32_t>(t) * 64));
        // Entity 3 gets ticks 4, 8 and so on up to 40, mixed in between those of entity 9, so
        // trimming the long track must leave the short one whole.
        if (t % 4 == 0) movements.entries.push_back(sample(3, t));
    }
    apply_entity_event(table, std::move(movements));
    const walk::WalkEntity& nine = table.at(9);
    ASSERT_EQ(nine.track.size(), 32u);
    // Of 40 samples the 8 oldest are gone, which leaves ticks 9 to 40.
    EXPECT_EQ(nine.track.front().tick, 9);
    EXPECT_EQ(nine.track.back().tick, 40);
    // The track keeps x in wire units, 64 to the metre, as sent.
    EXPECT_EQ(nine.track.back().movement.x, 40 * 64);
    EXPECT_EQ(table.at(3).track.size(), 10u);
}

// Six different events each name an id the table has not seen and must create it. BuildCode and
// Servitor write the same field, build_code, so both are checked on it.
TEST(EntityEventsTest, CodeEventsCreateTheirEntityAndHighlightsNever) {
    walk::EntityTable table;
    apply_entity_event(table, we::CreatureCode{1, 11});
    apply_entity_event(table, we::BuildCode{2, 0x0305});
    apply_entity_event(table, we::TownsfolkCode{3, 33});
    apply_entity_event(table, we::Level{4, 44});
    apply_entity_event(table, we::Name{5, "Orla"});
    apply_entity_event(table, we::Servitor{6, 0x0102, 2});
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table.at(1).secondary_code, 11);
    EXPECT_EQ(table.at(2).build_code, 0x0305);
    EXPECT_EQ(table.at(3).primary_code, 33);
    EXPECT_EQ(table.at(4).tag_value, 44);
    EXPECT_EQ(table.at(5).name, "Orla");
    EXPECT_EQ(table.at(6).build_code, 0x0102);
    // A fresh entity is empty but for what its event wrote.
    EXPECT_EQ(table.at(1).build_code, 0);
    EXPECT_TRUE(table.at(1).name.empty());
    EXPECT_TRUE(table.at(1).track.empty());

    // Id 77 is unknown and must stay so although its result is true, since a sight result may mark
    // an entity but not create one.
    apply_entity_event(table, we::SightResults{{{3, true}, {77, true}, {4, false}}});
    EXPECT_EQ(table.size(), 6u);
    EXPECT_EQ(table.count(77), 0u);
    EXPECT_EQ(table.at(3).highlight, 1);
    EXPECT_EQ(table.at(4).highlight, 0);
    // A later false clears the mark, so the highlight follows the latest result.
    apply_entity_event(table, we::SightResults{{{3, false}}});
    EXPECT_EQ(table.at(3).highlight, 0);
}

// The floor of one matters outside the table: kick_walker_kind takes a servitor_value of 0 to mean
// that the entity is no servitor. The name event goes first so that the label has something to
// replace.
TEST(EntityEventsTest, AServitorsTintIsNeverBelowOneAndItsNameIsTheLabel) {
    struct Case {
        std::uint8_t value;
        std::uint8_t stored;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {7, 7}, {255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.value});
        walk::EntityTable table;
        apply_entity_event(table, we::Name{8, "Brannoc"});
        apply_entity_event(table, we::Servitor{8, 0x0201, c.value});
        EXPECT_EQ(table.at(8).servitor_value, c.stored);
        EXPECT_EQ(table.at(8).name, "Servitor");
        EXPECT_EQ(table.at(8).build_code, 0x0201);
    }
}

TEST(EntityEventsTest, GearLooksResolveThroughTheItemTable) {
    formats::ItemTable items;
    items.items = {formats::ItemDef{.code = 4, .appearance = 0x400}, formats::ItemDef{.code = 9, .appearance = 0x900}};
    walk::EntityTable table;
    // Codes 4 and 9 are in the item table, while 0 and 5 are not and give look 0. A slot without a
    // match keeps its place, so the later looks do not move up.
    apply_entity_event(table, we::GearLook{12, 300, {4, 0, 9, 5, 4, 0, 9}}, &items);
    apply_entity_event(table, we::GearLook{12, 301, {4, 4, 4, 4, 4, 4, 4}}, nullptr);
    const walk::WalkEntity& e = table.at(12);
    ASSERT_EQ(e.looks.size(), 2u);
    EXPECT_EQ(e.looks[0], (walk::LookChange{300, {0x400, 0, 0x900, 0, 0x400, 0, 0x900}}));
    // Without an item table the change still arrives, with no looks.
    EXPECT_EQ(e.looks[1], (walk::LookChange{301, {}}));
    // Not shown until its tick comes.
    EXPECT_EQ(e.look, walk::LookCodes{});
}

TEST(EntityEventsTest, RemovingAnUnknownIdOrTheSameIdTwiceDoesNothing) {
    walk::EntityTable table;
    apply_entity_event(table, we::Level{1, 1});
    apply_entity_event(table, we::Level{2, 2});
    // The second 2 finds its entity already gone and 99 was never there; entity 1 has to survive
    // both.
    apply_entity_event(table, we::Released{{2, 2, 99}});
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.at(1).tag_value, 1);
    apply_entity_event(table, we::Released{{2}});
    EXPECT_EQ(table.size(), 1u);
}

TEST(EntityEventsTest, TheReceiveStepAppliesEntityEventsInOrderAndAWorldResetEmptiesTheTable) {
    walk::Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    auto [tx, rx] = channel::unbounded<walk::WorldEvent>();
    walk.events_rx.emplace(std::move(rx));
    // Entity 8 is made here just so that the later release has something to remove.
    ASSERT_TRUE(tx.send(we::Movements{{sample(7, 100, 64), sample(7, 101, 128), sample(8, 5)}}));
    ASSERT_TRUE(tx.send(we::Name{7, "Wren"}));
    ASSERT_TRUE(tx.send(we::Level{7, 12}));
    ASSERT_TRUE(tx.send(we::Released{{8}}));
    // Tick 90 lies before both samples of entity 7, yet the look change is still queued: looks are
    // not measured against the track.
    ASSERT_TRUE(tx.send(we::GearLook{7, 90, {1, 2, 3, 4, 5, 6, 7}}));
    ASSERT_TRUE(tx.send(we::SightResults{{{7, true}}}));
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(apply_world_events(walk, out));
    ASSERT_EQ(walk.entities.size(), 1u);
    // This reference is good only until the reset below empties the table.
    const walk::WalkEntity& seven = walk.entities.at(7);
    EXPECT_EQ(seven.track.size(), 2u);
    EXPECT_EQ(seven.name, "Wren");
    EXPECT_EQ(seven.tag_value, 12);
    EXPECT_EQ(seven.highlight, 1);
    EXPECT_EQ(seven.looks.size(), 1u);

    // The reset and the new level go through one call. Were the reset applied last, entity 9 would
    // be missing; were it skipped, entity 7 would still be there.
    ASSERT_TRUE(tx.send(we::SessionReset{}));
    ASSERT_TRUE(tx.send(we::Level{9, 3}));
    ASSERT_TRUE(apply_world_events(walk, out));
    ASSERT_EQ(walk.entities.size(), 1u);
    EXPECT_EQ(walk.entities.count(9), 1u);
    std::fclose(out);
}

}  // namespace
}  // namespace qm::receive
