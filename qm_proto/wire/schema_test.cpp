// test-labels: events
#include "qm_proto/wire/schema.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qm_proto/wire/events.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"

namespace qm::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The last argument fixes the slot width at 8 for all events decoded here.
Result<ServerEvent> decode(std::uint16_t kind, const Bytes& payload) { return read_world_event(kind, payload, 8); }

// Turns success into the word "decoded", so a payload that was wrongly accepted shows up as a
// plain text mismatch.
std::string_view refusal(std::uint16_t kind, const Bytes& payload) {
    const auto r = decode(kind, payload);
    return r ? std::string_view("decoded") : r.error();
}

TEST(ReadCount, TestsTheCountAgainstTheBitsLeft) {
    BitWriter w;
    // This single bit moves the reader off the byte boundary, so a count check that rounded to
    // whole bytes would be noticed.
    w.write_bits(0, 1);
    w.write_bits(2, 32);
    // One bit short of two 9-byte elements.
    w.write_bits(0, 64);
    w.write_bits(0, 64);
    // 64 + 64 + 15 = 143 bits, where two elements of nine bytes need 144.
    w.write_bits(0, 15);
    const Bytes short_one = std::move(w).take();
    BitReader r(short_one);
    // Checks that the read succeeded, not that the bit is set; the bit written above is 0.
    ASSERT_TRUE(r.read_bit());
    EXPECT_EQ(read_count(r, 9).error(), kCountExceedsFrame);

    Bytes exact = {2, 0, 0, 0};
    // Exactly the 18 bytes that two elements need, so the limit is inclusive.
    exact.resize(4 + 18);
    BitReader exact_reader(exact);
    EXPECT_EQ(read_count(exact_reader, 9).value(), 2u);

    // 15 * 4294967295 is 64424509425 bytes, more than 32 bits can hold, so the size test has to
    // cope with the product.
    const Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0};
    BitReader huge_reader(huge);
    EXPECT_EQ(read_count(huge_reader, 15).error(), kCountExceedsFrame);

    // The count itself needs four bytes, so this fails as truncated before any size is compared.
    const Bytes three = {1, 2, 3};
    BitReader three_reader(three);
    EXPECT_EQ(read_count(three_reader, 9).error(), kTruncated);
}

TEST(TreeSiteState, StageIsBelowSevenOrFifteen) {
    for (int stage = 0; stage < 256; ++stage) {
        SCOPED_TRACE(stage);
        // Eight bytes of site and two of value, then the stage as the last byte.
        Bytes b(10, 0);
        b.push_back(static_cast<std::uint8_t>(stage));
        BitReader r(b);
        const auto state = read_tree_site_state(r);
        EXPECT_EQ(state.has_value(), stage < 7 || stage == 15);
        if (!state) {
            EXPECT_EQ(state.error(), kInvalidTreeSiteStage);
        }
    }
}

TEST(PlantState, AllowedBytesDependOnTheClass) {
    for (int v = 0; v < 256; ++v) {
        for (std::uint8_t cls = 0; cls < 5; ++cls) {
            SCOPED_TRACE(::testing::Message() << "state " << v << " class " << int{cls});
            bool expected = false;
            // 0xF0 needs its own test, as its high nibble is 15; 0xF1 stays refused.
            if (v == 0xF0 || (v >> 4) <= 5) expected = true;
            if ((v >> 4) == 6) expected = cls == 0 || cls == 2;
            EXPECT_EQ(plant_state_allowed(cls, static_cast<std::uint8_t>(v)), expected);
        }
    }
}

// key_a 1, key_b 2, variant, stamp 3, then the selector and its content.
Bytes chunk(std::uint8_t variant, std::uint8_t selector, const Bytes& content) {
    // The header is 14 bytes long, with its numbers in little-endian order.
    Bytes b = {1, 0, 0, 0, 2, 0, 0, 0, variant, 3, 0, 0, 0, selector};
    b.insert(b.end(), content.begin(), content.end());
    return b;
}

TEST(ChunkPlants, DecodesEachSelector) {
    // The selector is also the plant class. State 0x65 has high nibble 6 and passes only because
    // the class is 2.
    const auto states = decode(270, chunk(0, 2, {2, 0, 0x65, 0x00}));
    ASSERT_TRUE(states) << states.error();
    EXPECT_EQ(std::get<chunk_plant::States>(std::get<event::ChunkPlants>(*states).content),
              (chunk_plant::States{2, {0x65, 0x00}}));

    // Variant 9 is accepted with this selector; a tile cover with variant 1 is not.
    const auto packed = decode(270, chunk(9, 255, {1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_TRUE(packed);
    EXPECT_EQ(std::get<chunk_plant::Packed>(std::get<event::ChunkPlants>(*packed).content).bytes[7], 8);

    const auto cover = decode(270, chunk(0, 254, Bytes(256, 0xAB)));
    ASSERT_TRUE(cover);
    EXPECT_EQ(std::get<chunk_plant::TileCover>(std::get<event::ChunkPlants>(*cover).content).bytes[255], 0xAB);

    // A four-byte count of 2, then two entries of seven bytes each.
    const auto crowns = decode(270, chunk(0, 253, {2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 3, 4, 0, 0, 0, 5, 0, 6}));
    ASSERT_TRUE(crowns) << crowns.error();
    EXPECT_EQ(std::get<chunk_plant::CrownHistory>(std::get<event::ChunkPlants>(*crowns).content).entries,
              (std::vector<CrownEntry>{{1, 2, 3}, {4, 5, 6}}));

    // 28900 sites, all in runs of the lone run byte.
    Bytes many = {0xE4, 0x70};
    // 112 runs of 256 sites make 28672; the last run adds 227 + 1 = 228, which gives 28900
    // exactly.
    for (int i = 0; i < 112; ++i) many.insert(many.end(), {0xF0, 0xFF});
    many.insert(many.end(), {0xF0, 227});
    const auto full = decode(270, chunk(0, 0, many));
    ASSERT_TRUE(full) << full.error();
    const auto& all = std::get<chunk_plant::States>(std::get<event::ChunkPlants>(*full).content).states;
    EXPECT_EQ(all.size(), 28900u);
    EXPECT_EQ(all.back(), 0xF0);
    // Encoding must give back the same bytes, so the encoder has to use the longest runs too.
    EXPECT_EQ(encode::encode_event(*full, 8), chunk(0, 0, many));
}

TEST(ChunkPlants, RefusesBadContent) {
    struct Case {
        const char* name;
        Bytes payload;
        std::string_view error;
    };
    Bytes crowns_too_many = chunk(0, 253, {2, 0, 0, 0});
    // 13 bytes remain, one fewer than the two entries need.
    crowns_too_many.resize(crowns_too_many.size() + 13);
    // Each row isolates one rule. The 28901 row carries no states, so kTooManyPlantSites rather
    // than kTruncated proves that the limit is tested first. The first row asks for three sites
    // where two are left.
    const Case cases[] = {
        {"run longer than the sites left", chunk(0, 1, {2, 0, 0xF0, 0x02}), kInvalidPlantStateRun},
        {"stage 6 in class 1", chunk(0, 1, {1, 0, 0x65}), kInvalidPlantStateRun},
        {"stage 7", chunk(0, 0, {1, 0, 0x70}), kInvalidPlantStateRun},
        {"run byte with a low nibble", chunk(0, 0, {1, 0, 0xF1}), kInvalidPlantStateRun},
        {"tile cover with variant 1", chunk(1, 254, Bytes(256, 0)), kInvalidTileCover},
        {"tile cover one byte short", chunk(0, 254, Bytes(255, 0)), kTruncated},
        {"28901 sites, before any state", chunk(0, 0, {0xE5, 0x70}), kTooManyPlantSites},
        {"selector 5", chunk(0, 5, {}), kUnknownPlantClass},
        {"selector 252", chunk(0, 252, {}), kUnknownPlantClass},
        {"crown count over the bytes left", crowns_too_many, kInvalidCrownHistory},
        {"states run out", chunk(0, 1, {3, 0, 0x12}), kTruncated},
        {"under 4 bytes", {1, 0, 0}, kTruncated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(270, c.payload), c.error);
    }
}

// A plant states payload laid out by hand: base tick 1000, one group of keys 7 and 8.
Bytes plant_group(std::uint32_t age, std::optional<std::uint32_t> whole, bool terminated) {
    // Base tick, entry count and the two keys come first. An entry is 16 + 8 + 3 + 13 = 40 bits,
    // and a group count of 0 ends the list.
    BitWriter w;
    w.write_bits(1000, 32);
    w.write_bits(1, 16);
    w.write_bits(7, 32);
    w.write_bits(8, 32);
    w.write_bits(0x0102, 16);  // index
    w.write_bits(0x33, 8);     // state
    w.write_bits(5, 3);        // code
    w.write_bits(age, 13);
    // The reader expects these 32 bits only after age 8191; a test passes that age without them to
    // force a truncation.
    if (whole) w.write_bits(*whole, 32);
    if (terminated) w.write_bits(0, 16);
    return std::move(w).take();
}

TEST(PlantStates, AgesCountBackFromTheBaseTick) {
    const auto zero = decode(261, plant_group(0, std::nullopt, true));
    ASSERT_TRUE(zero) << zero.error();
    // The record's field order puts the tick third and the code before the state, unlike the order
    // on the wire.
    EXPECT_EQ(std::get<event::PlantStatesA>(*zero).entries,
              (std::vector<PlantStateEntry>{{7, 8, 1000, 0x0102, 5, 0x33}}));
    // 8190 is the largest relative age. It reaches behind tick 0, so the result wraps to
    // 4294960106.
    const auto wraps = decode(284, plant_group(8190, std::nullopt, true));
    ASSERT_TRUE(wraps);
    EXPECT_EQ(std::get<event::PlantStatesB>(*wraps).entries[0].tick, 1000u - 8190u);
    const auto whole = decode(261, plant_group(8191, 0xABCDEF01, true));
    ASSERT_TRUE(whole);
    EXPECT_EQ(std::get<event::PlantStatesA>(*whole).entries[0].tick, 0xABCDEF01u);

    EXPECT_EQ(refusal(261, plant_group(0, std::nullopt, false)), kTruncated);
    // Only the 16-bit terminator follows the age, too short for a whole tick.
    EXPECT_EQ(refusal(261, plant_group(8191, std::nullopt, true)), kTruncated);
    EXPECT_EQ(refusal(261, {0, 0, 0}), kTruncated);
    // A group count whose 40-bit entries cannot fit.
    EXPECT_EQ(refusal(284, {0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}), kCountExceedsFrame);
    // A base tick and a zero group count form a complete, empty list. Comparing indexes shows that
    // kind 261 gives the A event.
    EXPECT_EQ(decode(261, {9, 0, 0, 0, 0, 0})->index(), ServerEvent{event::PlantStatesA{}}.index());
}

// The defaults describe a valid mover with a relative first tick and no second part; each test
// overrides just what it examines.
struct MoverLayout {
    std::uint64_t identity = 1;
    bool long_form = false;
    std::uint8_t first_amount = 4;
    bool whole_tick = false;
    std::uint32_t tick = 5;  // back-step or whole tick
    std::uint8_t second_amount = 0;
    bool second_whole = false;
    std::uint32_t second_tick = 0;
};

// A mover laid out by hand: slots 0 and 2 set, identity flag set, 8-bit offsets -1 and 2.
void write_mover(BitWriter& w, const MoverLayout& m) {
    w.write_bits(0b101, 25);
    w.write_bits(0x7FF, 11);
    w.write_bits(3, 11);
    w.write_bool(true);
    w.write_bool(m.long_form);
    w.write_bits(m.identity, m.long_form ? 63 : 24);
    // A clear bit selects the 8-bit offsets.
    w.write_bool(false);
    w.write_bits(0xFF, 8);
    w.write_bits(2, 8);
    w.write_bits(0x1234, 16);
    w.write_bits(6, 3);
    w.write_bits(m.first_amount, 8);
    w.write_bool(m.whole_tick);
    w.write_bits(m.tick, m.whole_tick ? 32 : 8);
    w.write_bits(m.second_amount, 8);
    // Mirrors the reader, which expects no code or tick after a zero amount.
    if (m.second_amount != 0) {
        w.write_bits(1, 3);
        w.write_bool(m.second_whole);
        // The second back-step has 14 bits, the first only 8.
        w.write_bits(m.second_tick, m.second_whole ? 32 : 14);
    }
    // Zero bits fill the last byte. Without the test, a writer already on a byte boundary would
    // gain a whole extra byte.
    if (w.used_bits() != 0) w.write_bits(0, 8 - w.used_bits());
}

Bytes mover_bytes(const MoverLayout& m) {
    BitWriter w;
    write_mover(w, m);
    return std::move(w).take();
}

TEST(LitterMover, ReadsTicksRelativeToTheBase) {
    const Bytes b = mover_bytes({.second_amount = 2, .second_tick = 10});
    BitReader r(b);
    const auto m = read_litter_mover(r, true, 100);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->slots[0], 0x7FF);
    EXPECT_EQ(m->slots[1], 0);
    EXPECT_EQ(m->slots[2], 3);
    EXPECT_EQ(m->mover_id, (std::uint64_t{1} << 63) | 1);
    EXPECT_EQ(m->offset_a, -1);
    EXPECT_EQ(m->offset_b, 2);
    EXPECT_EQ(m->word16, 0x1234);
    EXPECT_EQ(m->first_code, 6);
    EXPECT_EQ(m->first_amount, 4);
    EXPECT_EQ(m->first_tick, 95u);
    EXPECT_EQ(m->end_tick, 97u);
    EXPECT_EQ(m->second_code, 1);
    EXPECT_EQ(m->second_tick, 85u);
    // The reader must have consumed everything but the padding.
    EXPECT_TRUE(r.finish());

    // Code 6 and back-step 5 are still written, yet the code and the first tick must read as 0
    // while the end tick keeps its value of 97.
    const Bytes no_amount = mover_bytes({.first_amount = 0});
    BitReader r2(no_amount);
    const auto zeroed = read_litter_mover(r2, true, 100);
    ASSERT_TRUE(zeroed);
    EXPECT_EQ(zeroed->first_tick, 0u);
    EXPECT_EQ(zeroed->first_code, 0);
    EXPECT_EQ(zeroed->end_tick, 97u);

    const Bytes wraps = mover_bytes({.tick = 5});
    BitReader r3(wraps);
    // 2 - 5 + 2 is -1, which wraps to 4294967295.
    EXPECT_EQ(read_litter_mover(r3, true, 2)->end_tick, 0u - 3u + 2u);
}

TEST(LitterMover, RefusesAZeroIdentityAndRelativeTicksWhereNotAllowed) {
    BitWriter w;
    w.write_bits(0, 25);
    w.write_bits(0, 2);
    w.write_bits(0, 24);
    // Extra zero bits keep the reader from running out, so the refusal comes from the identity and
    // not from truncation.
    w.write_bits(0, 64);
    const Bytes zero = std::move(w).take();
    BitReader r(zero);
    EXPECT_EQ(read_litter_mover(r, true, 0).error(), kInvalidLitterMover);

    // The identity flag is set here, so this shows that the flag does not make a zero identity
    // acceptable.
    const Bytes long_zero = mover_bytes({.identity = 0, .long_form = true});
    BitReader r2(long_zero);
    EXPECT_EQ(read_litter_mover(r2, true, 0).error(), kInvalidLitterMover);

    const Bytes relative = mover_bytes({});
    BitReader r3(relative);
    EXPECT_EQ(read_litter_mover(r3, false, 0).error(), kLitterKickTick);
}

TEST(LitterMovers, CountIsTestedAgainstTheSmallestMover) {
    // A 16-bit count of 2 and base tick 100. In this layout a mover without slots takes 112 bits,
    // so two need 28 bytes, but the one mover that follows has 17.
    Bytes two = {2, 0, 0x64, 0, 0, 0};
    const Bytes one = mover_bytes({});
    two.insert(two.end(), one.begin(), one.end());
    EXPECT_EQ(refusal(276, two), kCountExceedsFrame);
    Bytes single = {1, 0, 0x64, 0, 0, 0};
    single.insert(single.end(), one.begin(), one.end());
    const auto decoded = decode(277, single);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(std::get<event::LitterMoversB>(*decoded).movers.at(0).first_tick, 95u);
    EXPECT_EQ(refusal(276, {1}), kTruncated);
    // Even a count of 0 must be followed by the whole base tick.
    EXPECT_EQ(refusal(276, {0, 0, 0}), kTruncated);
}

struct KickLayout {
    bool aged = false;
    std::uint8_t amount = 1;
    std::uint32_t age = 0;
    // For a plain entry this also sets the presence bit; for an aged one it has to go with age
    // 16383, as nothing else announces the tick.
    std::optional<std::uint32_t> tick = std::nullopt;
    bool dirty_padding = false;
};

Bytes kick_list(const KickLayout& k) {
    BitWriter w;
    w.write_bits(1, 8);
    w.write_bits(0x5A, 8);
    // Clear means that this is no mover; the next bit then chooses between plain and aged.
    w.write_bool(false);
    w.write_bool(k.aged);
    w.write_bool(true);
    w.write_bool(false);
    w.write_bits(0xABCD, 16);
    w.write_bits(3, 3);
    w.write_bits(k.amount, 8);
    if (!k.aged) {
        w.write_bits(0x77, 8);
        w.write_bool(k.tick.has_value());
        if (k.tick) w.write_bits(*k.tick, 32);
    } else {
        w.write_bool(true);
        w.write_bits(k.age, 14);
        if (k.tick) w.write_bits(*k.tick, 32);
    }
    // Plain entries end on a byte boundary, so dirty_padding has an effect only with aged ones: 62
    // bits leave two to fill, or 94 with a whole tick.
    if (w.used_bits() != 0) w.write_bits(k.dirty_padding ? 1 : 0, 8 - w.used_bits());
    return std::move(w).take();
}

TEST(LitterKicks, DecodesPlainAndAgedEntries) {
    const auto plain = decode(283, kick_list({.tick = 0x01020304}));
    ASSERT_TRUE(plain) << plain.error();
    const auto& list = std::get<event::LitterKickList>(*plain);
    EXPECT_EQ(list.header, 0x5A);
    EXPECT_EQ(std::get<litter_kick::Plain>(list.entries.at(0)),
              (litter_kick::Plain{true, false, 0xABCD, 3, 1, 0x77, 0x01020304}));

    // 16382 is the last value read as an age; one more selects the whole tick below.
    const auto aged = decode(283, kick_list({.aged = true, .age = 16382}));
    ASSERT_TRUE(aged);
    EXPECT_EQ(std::get<litter_kick::Aged>(std::get<event::LitterKickList>(*aged).entries.at(0)).tick,
              (std::variant<litter_kick::Age, litter_kick::WholeTick>{litter_kick::Age{16382}}));
    const auto whole = decode(283, kick_list({.aged = true, .age = 16383, .tick = 99}));
    ASSERT_TRUE(whole);
    EXPECT_EQ(std::get<litter_kick::Aged>(std::get<event::LitterKickList>(*whole).entries.at(0)).tick,
              (std::variant<litter_kick::Age, litter_kick::WholeTick>{litter_kick::WholeTick{99}}));
}

TEST(LitterKicks, RefusesEmptyKicksRelativeMoversAndCountsTooLarge) {
    EXPECT_EQ(refusal(283, kick_list({.amount = 0})), kEmptyLitterKick);
    EXPECT_EQ(refusal(283, kick_list({.aged = true, .amount = 0})), kEmptyLitterKickEntry);
    EXPECT_EQ(refusal(283, kick_list({.aged = true, .dirty_padding = true})), kNonzeroPadding);
    // Only the two padding bits remain where 32 are required.
    EXPECT_EQ(refusal(283, kick_list({.aged = true, .age = 16383})), kTruncated);
    EXPECT_EQ(refusal(283, {1}), kTruncated);
    // Five bytes remain after count and header. The shortest entry, a plain one without a tick, is
    // 40 bits, so two cannot fit.
    EXPECT_EQ(refusal(283, {2, 0, 1, 2, 3, 4, 5}), kCountExceedsFrame);

    BitWriter w;
    w.write_bits(1, 8);
    w.write_bits(0, 8);
    // A set bit selects a mover, and the mover follows at once without the plain or aged bit. Its
    // default back-step is refused because the list has no base tick.
    w.write_bool(true);
    write_mover(w, {});
    EXPECT_EQ(refusal(283, std::move(w).take()), kLitterKickTick);
}

TEST(DiscoveryGrid, SizeRules) {
    // Two keys and a size of 1024 by 1024. Truncation as the answer shows that this size passed
    // and only the cells are lacking.
    const Bytes header_1024 = {1, 0, 0, 0, 2, 0, 0, 0, 0, 4, 0, 4};
    EXPECT_EQ(refusal(281, header_1024), kTruncated);
    EXPECT_EQ(refusal(281, {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 5, 0}), kDiscoveryGridSize);
    EXPECT_EQ(refusal(281, {1, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0}), kDiscoveryGridSize);
    // 9 by 1 cells are nine bits and need two bytes.
    EXPECT_EQ(refusal(281, {1, 0, 0, 0, 2, 0, 0, 0, 9, 0, 1, 0}), kTruncated);
    const auto grid = decode(281, {1, 0, 0, 0, 2, 0, 0, 0, 9, 0, 1, 0, 0xFF, 0x01});
    ASSERT_TRUE(grid) << grid.error();
    EXPECT_EQ(std::get<event::DiscoveryGrid>(*grid).grid, *DiscoveryGrid::create(1, 2, 9, 1, {0xFF, 0x01}));

    // Grids made elsewhere keep the same rules; the decoder's read always fits.
    EXPECT_FALSE(DiscoveryGrid::create(1, 2, 9, 1, {0xFF}));
    EXPECT_FALSE(DiscoveryGrid::create(1, 2, 0, 1, {}));
    // The bytes match the size here, 2048 * 1024 / 8, so it is the size alone that is refused.
    EXPECT_FALSE(DiscoveryGrid::create(1, 2, 2048, 1024, Bytes(262144, 0)));
    EXPECT_TRUE(DiscoveryGrid::create(1, 2, 1024, 1024, Bytes(131072, 0)));
}

TEST(DiscoveredCells, CountIsOneTo1024) {
    EXPECT_EQ(refusal(282, {0, 0}), kDiscoveredCellsCount);
    // 0x0401 is 1025, one above the limit.
    Bytes too_many = {0x01, 0x04};
    // 1025 cells of 20 bits need 2562.5 bytes. Supplying all 2563 leaves the count as the only
    // reason to refuse.
    too_many.resize(2 + 2563, 0);
    EXPECT_EQ(refusal(282, too_many), kDiscoveredCellsCount);
    Bytes most = {0x00, 0x04};
    most.resize(2 + 2560, 0);
    const auto decoded = decode(282, most);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(std::get<event::DiscoveredCells>(*decoded).cells.size(), 1024u);
    // Two cells need five bytes and only three follow.
    EXPECT_EQ(refusal(282, {2, 0, 1, 0, 0}), kTruncated);
}

}  // namespace
}  // namespace qm::wire
