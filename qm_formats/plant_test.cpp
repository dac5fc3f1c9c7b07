// test-labels: formats
#include "qm_formats/plant.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tools/packgen/plant_writer.hpp"

namespace qm::plant {
namespace {

using Bytes = std::vector<std::uint8_t>;
using formats::kInvalidSectionLength;
using formats::kTruncatedRecord;

// Leaves the other classes all zero, which counts as unused and passes, so a refusal can only come
// from the class under test.
SlotTables tables_with(std::size_t plant_class, std::array<std::uint16_t, kSlotCount> slots) {
    SlotTables tables{};
    tables[plant_class] = slots;
    return tables;
}

TEST(SlotTables, UsedSlotsComeFirstAndNeverRepeat) {
    struct Case {
        std::array<std::uint16_t, kSlotCount> slots;
        Refusal expected;
        std::uint8_t used;
    };
    // In {5, 0, 7} the first zero is at index 1 and the 7 after it makes the gap. The last row has
    // no used slot at all, yet its final 9 is still a gap. The row of 16 codes has no zero to stop
    // at.
    const Case cases[] = {
        {{5, 7}, {}, 2},
        {{}, {}, 0},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {}, 16},
        {{5, 0, 7}, kSlotGap, 0},
        {{5, 7, 5}, kSlotRepeat, 0},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, kSlotGap, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.slots));
        // The first and the last class, so that a wrong row offset in reading or writing would
        // show.
        for (std::size_t plant_class : {0u, 4u}) {
            const SlotTables tables = tables_with(plant_class, c.slots);
            packgen::ByteWriter out;
            packgen::write_slot_tables(out, tables);
            // 5 classes * 16 slots * 2 bytes.
            ASSERT_EQ(out.size(), 160u);
            PackReader reader(out.view());
            const auto read = read_slot_tables(reader);
            if (c.expected.empty()) {
                ASSERT_TRUE(read.has_value()) << read.error();
                EXPECT_EQ(*read, tables);
                EXPECT_EQ(used_slots(*read, plant_class), c.used);
            } else {
                ASSERT_FALSE(read.has_value());
                EXPECT_EQ(read.error(), c.expected);
            }
        }
    }
    // One byte short of a table that would otherwise pass as unused, so only the length can be the
    // cause of the refusal.
    const Bytes short_tables(159, 0);
    PackReader reader(short_tables);
    EXPECT_EQ(read_slot_tables(reader).error(), kTruncatedRecord);
}

TEST(Chunks, PositionsClampIntoTheSixteenBySixteenChunks) {
    EXPECT_EQ(chunk_of(0.0f, 0.0f), 0u);
    EXPECT_EQ(chunk_of(511.9f, 0.0f), 15u);
    // x stays in column 0 while z = 32 opens row 1, so the chunk is 1 * 16 + 0. A swap of the two
    // axes would give 1.
    EXPECT_EQ(chunk_of(31.99f, 32.0f), 16u);
    EXPECT_EQ(chunk_of(-5.0f, 100.0f), 3u * 16);
    EXPECT_EQ(chunk_of(600.0f, 100.0f), 3u * 16 + 15);
    // NaN falls to column 0 and the huge z to row 15, giving 240.
    EXPECT_EQ(chunk_of(std::nanf(""), 1e30f), 15u * 16);
    EXPECT_EQ(chunk_of(-std::numeric_limits<float>::infinity(), 100.0f), 48u);
}

TEST(Chunks, BucketSitesSortsStablyAndBuildsTheTable) {
    // The state byte serves here as a tag for the input position, which makes the sorted order
    // readable below.
    const std::vector<PlantSite> input = {
        {9, {600.0f, 0.0f, 100.0f}, 1},  // column 15, row 3
        {4, {-5.0f, 0.0f, 100.0f}, 2},   // column 0, row 3
        {2, {40.0f, 0.0f, 0.0f}, 3},     // chunk 1
        {1, {-5.0f, 0.0f, 101.0f}, 4},   // column 0, row 3, lower grid index
        {2, {41.0f, 0.0f, 1.0f}, 5},     // equal keys keep their order
    };
    const PlantSites bucketed = bucket_sites(input);
    std::vector<std::uint8_t> order;
    for (const auto& site : bucketed.sites) order.push_back(site.state);
    // Chunk 1 comes first, with tags 3 and 5 tied on grid index 2 and left in input order. Chunk
    // 48 follows, where grid index 1 (tag 4) goes before 4 (tag 2), and chunk 63 is last.
    EXPECT_EQ(order, (std::vector<std::uint8_t>{3, 5, 4, 2, 1}));
    ASSERT_EQ(bucketed.chunk_table.size(), kChunkTableSize);
    EXPECT_EQ(bucketed.chunk_table[0], 0u);
    EXPECT_EQ(bucketed.chunk_table[256], 5u);
    EXPECT_EQ(chunk_sites(bucketed, 1).size(), 2u);
    EXPECT_EQ(chunk_sites(bucketed, 48).size(), 2u);
    EXPECT_EQ(chunk_sites(bucketed, 63).front().grid_index, 9u);
    EXPECT_TRUE(chunk_sites(bucketed, 0).empty());

    // Even an empty list gets a full table of 257 zeros, which chunk_sites requires.
    const PlantSites none = bucket_sites({});
    EXPECT_EQ(none.chunk_table, std::vector<std::uint32_t>(kChunkTableSize, 0));
}

Bytes stored(const PlantSites& sites) {
    packgen::ByteWriter out;
    packgen::write_sites(out, sites);
    return std::move(out).take();
}

TEST(ReadSites, StoredFormRoundTrips) {
    // The second site sits at the limits: 10403 is the last grid index of class 0 (102 * 102 - 1)
    // and 511, 511 lies in chunk 255. Its negative height is allowed. The states need no slot
    // tables, since read_sites doesn't check them.
    const PlantSites sites =
        bucket_sites({{7, {1.0f, 2.5f, 3.0f}, 0x21}, {10403, {511.0f, -4.0f, 511.0f}, 0xF0}});
    const Bytes bytes = stored(sites);
    // A 4-byte count, two sites of 17 bytes and 257 table entries of 4 bytes make 1066.
    ASSERT_EQ(bytes.size(), 4u + 2 * 17 + 257 * 4);
    // The first site: grid index 7, x 1.0, y 2.5, z 3.0, state 0x21.
    const Bytes first_site = {7, 0,    0,    0, 0, 0,    0x80, 0x3F, 0,
                              0, 0x20, 0x40, 0, 0, 0x40, 0x40, 0x21};
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 21), first_site);
    PackReader reader(bytes);
    const auto read = read_sites(reader, 0);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, sites);
    // Nothing may be left over, so a caller can go on reading from the same reader.
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(ReadSites, RefusesInOrder) {
    // Both sites lie in chunk 0, so the table is 0 followed by 256 entries of 2. The cases below
    // break this list in one place unless they say otherwise.
    const PlantSites good =
        bucket_sites({{40, {10.0f, 0.0f, 10.0f}, 0x00}, {41, {11.0f, 0.0f, 10.0f}, 0x00}});
    struct Case {
        const char* name;
        Bytes input;
        std::size_t plant_class;
        Refusal expected;
    };
    // Works on a copy, so one case's change doesn't reach the next.
    auto with = [&](auto change) {
        PlantSites sites = good;
        change(sites);
        return stored(sites);
    };
    Bytes over_limit;
    {
        packgen::ByteWriter out;
        // A count of 10405 is followed by enough zeros for all those sites and the 1028-byte
        // table, so the class limit alone can refuse it.
        out.u32(kSiteLimit[0] + 1);
        out.zeros((kSiteLimit[0] + 1) * 17 + 1028);
        over_limit = std::move(out).take();
    }
    Bytes cut_table = stored(good);
    // The count and both sites are still whole, so the reader gets as far as the table before it
    // runs out.
    cut_table.resize(cut_table.size() - 1);
    const Case cases[] = {
        {"count cut", Bytes{1, 0}, 0, kTruncatedRecord},
        {"count above the class limit with room to spare", over_limit, 0, kInvalidSectionLength},
        {"count too large for the bytes", Bytes{2, 0, 0, 0, 1, 2, 3}, 0, kInvalidSectionLength},
        {"chunk table cut", cut_table, 0, kTruncatedRecord},
        {"last entry is not the count", with([](PlantSites& s) {
             // The last entry is compared with the count of 2 before the loop over sites starts,
             // so the NaN below must not change the error.
             s.chunk_table[256] = 1;
             s.sites[0].position.x = std::nanf("");  // never looked at
         }),
         0, kChunkTableMismatch},
        {"first entry above zero", with([](PlantSites& s) { s.chunk_table[0] = 1; }), 0,
         kChunkTableMismatch},
        {"entries out of order", with([](PlantSites& s) { s.chunk_table[5] = 3; }), 0,
         kChunkTableUnordered},
        {"x = 512", with([](PlantSites& s) { s.sites[1].position.x = 512.0f; }), 0, kSiteOutside},
        {"negative z", with([](PlantSites& s) { s.sites[1].position.z = -1.0f; }), 0, kSiteOutside},
        {"NaN height", with([](PlantSites& s) { s.sites[0].position.y = std::nanf(""); }), 0,
         kSiteOutside},
        {"wrong chunk", with([](PlantSites& s) { s.sites[1].position.x = 40.0f; }), 0,
         kSiteOutside},
        {"grid index at the class limit",
         with([](PlantSites& s) { s.sites[1].grid_index = 10404; }), 0, kSiteOutside},
        {"grid index fits class 1",
         with([](PlantSites& s) { s.sites[1].grid_index = 10404; }),
         1,
         {}},
        {"same grid index twice", with([](PlantSites& s) { s.sites[1].grid_index = 40; }), 0,
         kSitesUnordered},
        {"grid indices descending", with([](PlantSites& s) { s.sites[1].grid_index = 39; }), 0,
         kSitesUnordered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackReader reader(c.input);
        const auto read = read_sites(reader, c.plant_class);
        if (c.expected.empty()) {
            EXPECT_TRUE(read.has_value()) << read.error();
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), c.expected);
        }
    }
}

TEST(SiteStates, StagesAndSlotsByClass) {
    // Only slot 0 of classes 0 and 1 holds a species; the other classes have none.
    const SlotTables tables = [] {
        SlotTables t{};
        t[0] = {11};
        t[1] = {12};
        return t;
    }();
    struct Case {
        std::uint8_t state;
        std::size_t plant_class;
        Refusal expected;
    };
    // The high digit of each state is the stage and the low digit the slot. Stage 6 passes in
    // class 0 but not in class 1, which stops at 5. 0xF0 passes even in class 2, because an empty
    // site looks up no species.
    const Case cases[] = {
        {0x60, 0, {}},
        {0x60, 1, kInvalidInitialState},
        {0x50, 1, {}},
        {0x70, 0, kInvalidInitialState},
        {0x61, 0, kInvalidInitialState},  // slot 1 unused
        {0x00, 2, kInvalidInitialState},  // class 2 has no slots
        {0xF0, 2, {}},
        {0xF3, 0, kEmptySiteSlot},
        {0x90, 0, kUnknownStage},
        {0xE0, 0, kUnknownStage},
    };
    for (const Case& c : cases) {
        // The cast makes the state print as a number, since a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(::testing::Message() << "state " << int{c.state} << " class " << c.plant_class);
        // check_site_states reads only the state byte, so the index and position here just need to
        // be something bucket_sites can place.
        const PlantSites sites = bucket_sites({{1, {1.0f, 0.0f, 1.0f}, c.state}});
        const auto checked = check_site_states(sites, c.plant_class, tables);
        if (c.expected.empty()) {
            EXPECT_TRUE(checked.has_value()) << checked.error();
        } else {
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error(), c.expected);
        }
    }
}

TEST(TreeSwitchId, ComposesTileAndGridIndex) {
    constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
    // The parts are added, not combined with OR, so the match also shows that no two fields share
    // a bit. Tile -1 appears as 0xFFFF.
    EXPECT_EQ(tree_switch_id(-1, 2, 7), kTop + 0xFFFFull * (1ull << 32) + 2 * (1ull << 16) + 7);
    EXPECT_EQ(log_switch_id(*tree_switch_id(-1, 2, 7)), *tree_switch_id(-1, 2, 7) + (1ull << 62));
    EXPECT_EQ(tree_switch_id(-32768, 32767, 65535),
              kTop + 0x8000ull * (1ull << 32) + 0x7FFFull * (1ull << 16) + 65535);
    EXPECT_EQ(tree_switch_id(0, 0, 65536).error(), kGridOutsideSwitchRange);
    // Both arguments are out of range, which pins down which error wins.
    EXPECT_EQ(tree_switch_id(40000, 0, 65536).error(), kGridOutsideSwitchRange)
        << "grid index first";
    // 32768 and -32769 are the nearest values outside the signed 16-bit range on either side.
    EXPECT_EQ(tree_switch_id(32768, 0, 0).error(), kTileOutsideSwitchRange);
    EXPECT_EQ(tree_switch_id(0, -32769, 0).error(), kTileOutsideSwitchRange);
}

TEST(TreeSwitchId, DecodesBackToTileAndGridIndex) {
    for (const auto& [x, z, grid] : std::vector<std::array<std::int32_t, 3>>{
             {-1, 2, 7}, {-32768, 32767, 65535}, {0, 0, 0}, {32767, -32768, 1}}) {
        const std::uint64_t id = *tree_switch_id(x, z, static_cast<std::uint32_t>(grid));
        // The trunk and log ids must decode alike, since the marks in bits 63 and 62 lie above the
        // three 16-bit fields that are read.
        for (const std::uint64_t either : {id, log_switch_id(id)}) {
            const TreeSwitchSite site = decode_tree_switch_id(either);
            EXPECT_EQ(site.tile_x, x);
            EXPECT_EQ(site.tile_z, z);
            EXPECT_EQ(site.grid_index, static_cast<std::uint32_t>(grid));
        }
    }
}

TEST(ChunkSitesDeathTest, StopsOnAChunkOutsideTheTile) {
    const PlantSites none = bucket_sites({});
    // 256 is a valid index into the table, as its last entry, but not a chunk: its end would be
    // entry 257, which doesn't exist.
    EXPECT_DEATH(chunk_sites(none, 256), "chunk outside tile");
}

}  // namespace
}  // namespace qm::plant
