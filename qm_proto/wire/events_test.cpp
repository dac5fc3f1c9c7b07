// test-labels: events
#include "qm_proto/wire/events.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "qm_proto/wire/testing/event_encoder.hpp"

namespace qm::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

// With wide set, the offsets -100000 and 70000 lie outside the signed 16-bit range, while -5 and
// 127 each fit in a signed byte. The second tick is 300 before the first and may wrap: a first
// tick of 5 gives 4294967001. Callers use this to cover ticks on both sides of zero.
LitterMover sample_mover(std::uint64_t id, std::uint32_t first_tick, bool wide) {
    LitterMover m;
    m.slots[0] = 0x7FF;
    m.slots[13] = 5;
    m.slots[24] = 1;
    m.mover_id = id;
    m.offset_a = wide ? -100000 : -5;
    m.offset_b = wide ? 70000 : 127;
    m.word16 = 0xBEEF;
    m.first_amount = 3;
    m.first_code = 6;
    m.first_tick = first_tick;
    m.end_tick = first_tick + 2;
    m.second_amount = 9;
    m.second_code = 2;
    m.second_tick = first_tick - 300;
    return m;
}

// The kind number and the detail are passed separately, so the caller must keep them paired, as in
// line(4, cd::Kind4{...}). The defaults give a slotted first actor, an unslotted second one and an
// amount of 12; the kind 2 sample overrides them to cover an absent actor and a missing amount.
CombatLine line(std::uint8_t kind, CombatDetail detail, CombatActor a = combat_actor::Slot{3},
                CombatActor b = combat_actor::Unslotted{}, std::optional<std::uint16_t> amount = 12) {
    return CombatLine{amount, a, b, kind, detail};
}

// One rich value of every bit-packed kind; slots stay below 256 so they fit either width.
std::vector<ServerEvent> samples() {
    namespace cd = combat_detail;
    // Each entry holds a different event type, and the round-trip test counts on that when it
    // expects 24 distinct variant indexes. A new bit-packed kind needs a sample here and a higher
    // count there.
    std::vector<ServerEvent> out;
    out.push_back(event::SlotChanges{0x01020304, {1, 200, 7}, {{9, 0x1122334455667788ull, 0xAB, 0xCDEF}}});
    out.push_back(event::SlotRecord{17, 0xDEADBEEF, {1, 2, 3, 4, 5, 6, 0xFFFF}});
    out.push_back(event::CombatLines{
        77,
        {line(0, cd::Kind0{4}), line(1, cd::Kind1{0xABCDEF, 9, true, false, true}),
         line(2, cd::Kind2{}, combat_actor::Absent{}, combat_actor::Slot{250}, std::nullopt),
         line(3, cd::Kind3{0x123456}), line(4, cd::Kind4{1, 0x1234, 0x5678}), line(5, cd::Kind5{0xFF}),
         line(6, cd::Kind6{7, 8, true}), line(7, cd::Kind7{0x4321, false}), line(8, cd::Kind8{}),
         line(9, cd::Kind9{}), line(10, cd::Kind10{false, {-1, 2, -2147483647 - 1}, 5, 6, 360, 7, 8}),
         line(11, cd::Kind11{1, 2}), line(12, cd::Kind12{{3, -4, 5}, 0xFFFF}), line(13, cd::Kind13{})}});
    out.push_back(event::SlotName{42, "Ada\nLovelace \xC3\xA9"});
    out.push_back(event::SlotValue{255, 0x8001});
    // The place is optional. This sample carries one, with text outside ASCII, and the byte
    // examples cover the form without it.
    out.push_back(event::Progress{1, 2, 3, 4, 5, ProgressPlace{6, 7, 8, "Harbour \xE2\x9C\x93"}});
    out.push_back(event::SiteLists{9,
                                   0xFEDCBA9876543210ull,
                                   {{1, true}, {2, false}},
                                   {{3, 4, 6}, {5, 6, 15}},
                                   {{7, 8, true}},
                                   {{9, 10, 11, 0}, {12, 13, 14, 15}}});
    out.push_back(event::TimedFlags{{{1, 2, false}, {0xFFFFFFFF, 0xFFFFFFFFFFFFFFFFull, true}}});
    out.push_back(event::ChunkPlants{1, 2, 3, 4, chunk_plant::States{2, {0x12, 0xF0, 0xF0, 0x65, 0x00, 0x5F}}});
    out.push_back(event::TreeSiteUpdate{{1, 2, 3, 15}});
    out.push_back(event::ShortList{{1, 0xFFFF, 0}});
    out.push_back(event::SpecialEvents{{{"Fair", "Lanterns by the river", "Quay", 0, 10},
                                        {"Market \xC3\xA9t\xC3\xA9", "", "", 5, 0x7FFFFFFFFFFFFFFFll}}});
    // The result of create is dereferenced at once, so these arguments must be ones it accepts. 5
    // times 3 is 15, and the bytes 0xFF and 0x7F hold 15 set bits between them.
    out.push_back(event::DiscoveryGrid{*DiscoveryGrid::create(3, 4, 5, 3, {0xFF, 0x7F})});
    // 0xFFFFF has all 20 bits of a cell set, so a reader that took fewer bits would lose part of
    // it.
    out.push_back(event::DiscoveredCells{{0, 1, 0xFFFFF}});
    out.push_back(event::StringNotice{0x10203});
    out.push_back(event::Announcement{{announcement::Countdown{"Restarting soon", StopReason::Maintenance, 604800}}});
    out.push_back(event::KeyedBlock{1, 2, 3, true, 4, 5});
    out.push_back(event::KeyedWords{0x8000000000000001ull, 2, 3});
    // The tests encode these with a base tick of 1000. The first tick equals the base, the second
    // is 100 before it, and 0xFFFFFFF0 is 1016 before it once the subtraction wraps around 32
    // bits.
    out.push_back(event::PlantStatesA{{{1, 2, 1000, 3, 7, 0x51}, {1, 2, 900, 4, 0, 0}, {5, 6, 0xFFFFFFF0, 5, 1, 2}}});
    out.push_back(event::LitterMoversA{{sample_mover(0x123456, 995, false), sample_mover(0x8000000000000001ull, 5, true)}});
    out.push_back(event::LitterMoversB{{sample_mover(1, 1000, false)}});
    // Both shapes of Plain appear, with and without the last value, and Aged appears once with an
    // Age and once with a WholeTick, so one list takes the reader through each of these
    // alternatives.
    out.push_back(event::LitterKickList{
        0xA5,
        {litter_kick::Plain{true, false, 0x1234, 5, 1, 9, std::nullopt},
         litter_kick::Plain{false, true, 1, 2, 3, 4, 0xCAFEBABE},
         litter_kick::MoverEntry{sample_mover(77, 5000, true)},
         litter_kick::Aged{true, true, 7, 7, 255, true, litter_kick::Age{16382}},
         litter_kick::Aged{false, false, 0, 0, 1, false, litter_kick::WholeTick{99}}}});
    // These ticks lie 8190 and 8191 before the base tick of 1000, and 8191 is the largest 13-bit
    // number. The u suffixes keep the arithmetic unsigned, so 1000u - 8190u wraps to 4294960106
    // instead of going negative.
    out.push_back(event::PlantStatesB{{{9, 9, 1000u - 8190u, 1, 1, 1}, {9, 9, 1000u - 8191u, 2, 2, 2}}});
    out.push_back(event::TimedFlagUpdate{5, TimedFlagEntry{6, 7, true}});
    return out;
}

// Runs each sample at slot bits 8, 9 and 16. The first gives one-byte slots and the other two give
// two-byte slots, which is why the samples keep their slots below 256.
TEST(WorldEvents, EveryBitPackedKindRoundTripsThroughTheEncoder) {
    std::set<std::size_t> covered;
    for (std::uint8_t slot_bits : {8, 9, 16}) {
        for (const auto& sample : samples()) {
            const std::uint16_t kind = encode::event_kind(sample);
            // The cast to int matters: a std::uint8_t streamed as it is would print as a
            // character, not a number.
            SCOPED_TRACE(::testing::Message() << "kind " << kind << " slot_bits " << int{slot_bits});
            // Only the encoder is told the base tick. The reader gets just kind, bytes and slot
            // bits, so whatever it needs to restore absolute ticks must be in the payload.
            const Bytes payload = encode::encode_event(sample, slot_bits, {.base_tick = 1000});
            const auto decoded = read_world_event(kind, payload, slot_bits);
            ASSERT_TRUE(decoded) << decoded.error();
            // Compared before the whole value because a wrong alternative then shows as two
            // numbers, where the equality check can only say false.
            EXPECT_EQ(decoded->index(), sample.index());
            EXPECT_TRUE(*decoded == sample);
            covered.insert(sample.index());
        }
    }
    // All but the two JSON kinds, Welcome (0) and Environment (19).
    EXPECT_EQ(covered.size(), 24u);
    EXPECT_FALSE(covered.contains(0));
    EXPECT_FALSE(covered.contains(19));
}

// The two kinds of a pair accept the same bytes, so the kind number alone decides which
// alternative comes out. Each payload is encoded once and read under both numbers: 261 and 284 for
// plant states, 276 and 277 for litter movers.
TEST(WorldEvents, PairedKindsDecodeToTheirOwnVariants) {
    const ServerEvent a = event::PlantStatesA{{{1, 2, 1000, 3, 4, 5}}};
    const Bytes payload = encode::encode_event(a, 8, {.base_tick = 1000});
    EXPECT_TRUE(std::holds_alternative<event::PlantStatesA>(*read_world_event(261, payload, 8)));
    EXPECT_TRUE(std::holds_alternative<event::PlantStatesB>(*read_world_event(284, payload, 8)));

    const ServerEvent m = event::LitterMoversA{{sample_mover(5, 10, false)}};
    const Bytes movers = encode::encode_event(m, 8);
    EXPECT_TRUE(std::holds_alternative<event::LitterMoversA>(*read_world_event(276, movers, 8)));
    EXPECT_TRUE(std::holds_alternative<event::LitterMoversB>(*read_world_event(277, movers, 8)));
}

// Kinds such as 2, 263 and 272 are valid on the stream but have readers of their own, and 0x201
// travels from client to server. The others, such as 255 and 290, lie just outside or beyond the
// range of event kinds. All must give the unknown-kind error, whatever the payload holds.
TEST(WorldEvents, KindsWithOtherReadersAndOutOfRangeAreUnknown) {
    const Bytes payload(16, 0);
    for (std::uint16_t kind : {0, 2, 255, 263, 264, 268, 272, 273, 274, 275, 278, 290, 300, 0x201}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(read_world_event(kind, payload, 8).error(), kUnknownEventKind);
    }
}

// Slots take whole bytes on the wire: up to 8 slot bits use one byte and 9 to 16 use two. Reader
// and encoder must round alike, or every field after the slot shifts.
TEST(WorldEvents, SlotWidthFollowsTheHellosSlotBits) {
    EXPECT_EQ(slot_width(1), 8u);
    EXPECT_EQ(slot_width(8), 8u);
    EXPECT_EQ(slot_width(9), 16u);
    EXPECT_EQ(slot_width(16), 16u);

    // With 8 slot bits this is slot 5 and then 0x1234, low byte first. With 9 the slot takes the
    // first two bytes, which leaves one byte for a 16-bit value, so the same payload is truncated.
    const Bytes three = {0x05, 0x34, 0x12};
    const auto narrow = read_world_event(288, three, 8);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(std::get<event::SlotValue>(*narrow), (event::SlotValue{5, 0x1234}));
    EXPECT_EQ(read_world_event(288, three, 9).error(), kTruncated);
    const Bytes four = {0x05, 0x01, 0x34, 0x12};
    EXPECT_EQ(std::get<event::SlotValue>(*read_world_event(288, four, 9)), (event::SlotValue{0x105, 0x1234}));
    EXPECT_EQ(encode::encode_event(event::SlotValue{5, 0x1234}, 8), three);
    EXPECT_EQ(encode::encode_event(event::SlotValue{0x105, 0x1234}, 9), four);
}

// A round trip alone would still pass if encoder and reader shared a mistake. These fixed bytes
// pin the layout itself, and each case is checked in both directions.
TEST(WorldEvents, ByteExamplesDecodeAndEncodeAlike) {
    struct Case {
        const char* name;
        std::uint16_t kind;
        Bytes payload;
        ServerEvent value;
    };
    // In the keyed block, the flag is bit 0 and the 4 after it is shifted up by one, so 1 + 8
    // gives 0x09; the 5 then becomes 0x0A. In the chunk plants case, 0xF0 followed by 0x01 stands
    // for two 0xF0 states in a row.
    const Case cases[] = {
        {"short list, count 0", 266, {0, 0}, event::ShortList{}},
        {"short list, two values", 266, {2, 0, 0x34, 0x12, 0xFF, 0xFF}, event::ShortList{{0x1234, 0xFFFF}}},
        {"timed flag update without entry", 262, {4, 3, 2, 1, 0}, event::TimedFlagUpdate{0x01020304, std::nullopt}},
        {"slot changes, counts 0 and 0", 257, {1, 0, 0, 0, 0, 0}, event::SlotChanges{1, {}, {}}},
        {"keyed words", 265, {8, 7, 6, 5, 4, 3, 2, 1, 0xDD, 0xCC, 0xBB, 0xAA, 0x22, 0x11},
         event::KeyedWords{0x0102030405060708ull, 0xAABBCCDD, 0x1122}},
        // The flag bit sits before word16 and byte, so those two start one bit in.
        {"keyed block", 267, {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0x09, 0x00, 0x0A, 0x00},
         event::KeyedBlock{1, 2, 3, true, 4, 5}},
        {"tree site update, stage 15", 271, {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 15},
         event::TreeSiteUpdate{{1, 2, 3, 15}}},
        {"string notice", 285, {0x2A, 0, 0, 0}, event::StringNotice{42}},
        {"chunk plants, class 1 with a run", 270,
         {1, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 1, 3, 0, 0x12, 0xF0, 0x01},
         event::ChunkPlants{1, 2, 0, 3, chunk_plant::States{1, {0x12, 0xF0, 0xF0}}}},
        {"discovered cells", 282, {2, 0, 0x01, 0x00, 0xF0, 0xFF, 0xFF},
         event::DiscoveredCells{{1, 0xFFFFF}}},
        {"announcement cleared", 286, {4, 0}, event::Announcement{{announcement::Cleared{}}}},
        {"progress without place", 289,
         {1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0},
         event::Progress{1, 2, 3, 4, 5, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = read_world_event(c.kind, c.payload, 8);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_TRUE(*decoded == c.value);
        // The bytes must match exactly, so the encoder has to pick the same form as the example,
        // including the shortened run.
        EXPECT_EQ(encode::encode_event(c.value, 8), c.payload);
    }
}

// A reader must use up its whole payload. Each sample is given one extra byte, and even a zero is
// refused. The second half turns to the unused bits of a last, partly filled byte, which have to
// be zero.
TEST(WorldEvents, ClosingCheckRefusesTrailingBytesAndSetPadding) {
    for (const auto& sample : samples()) {
        const std::uint16_t kind = encode::event_kind(sample);
        SCOPED_TRACE(kind);
        Bytes longer = encode::encode_event(sample, 8, {.base_tick = 1000});
        longer.push_back(0);
        EXPECT_EQ(read_world_event(kind, longer, 8).error(), kTrailingBytes);
    }
    // Kind 267 ends 7 bits into its last byte: one set padding bit is refused.
    Bytes block = encode::encode_event(event::KeyedBlock{1, 2, 3, true, 4, 5}, 8);
    // After 20 whole bytes the flag, the 16-bit word and the byte take 25 bits, so the last byte
    // carries one data bit and seven of padding. 0x80 sets the topmost of these.
    block.back() |= 0x80;
    EXPECT_EQ(read_world_event(267, block, 8).error(), kNonzeroPadding);
    // Kind 282 with one cell ends 4 bits into its last byte.
    Bytes cells = encode::encode_event(event::DiscoveredCells{{7}}, 8);
    // The 16-bit count and one 20-bit cell make 36 bits, which round up to 5 bytes.
    ASSERT_EQ(cells.size(), 5u);
    // The cell's last four bits fill the low half of the byte, so 0x10 is the first padding bit,
    // right next to the data.
    cells.back() |= 0x10;
    EXPECT_EQ(read_world_event(282, cells, 8).error(), kNonzeroPadding);
}

// An empty payload and an object with a letter behind it give the same error, since each JSON kind
// has one text for all faults.
TEST(WorldEvents, JsonKindsRefuseWhatIsNotTheirRecord) {
    EXPECT_EQ(read_world_event(256, {}, 8).error(), kInvalidWelcome);
    EXPECT_EQ(read_world_event(260, {}, 8).error(), kInvalidEnvironment);
    const std::string letter_after = "{} x";
    const Bytes bytes(letter_after.begin(), letter_after.end());
    EXPECT_EQ(read_world_event(256, bytes, 8).error(), kInvalidWelcome);
    EXPECT_EQ(read_world_event(260, bytes, 8).error(), kInvalidEnvironment);
}

// The slot bits come last and default to 8, so a case names them only when the width matters.
// Googletest finds PrintTo by argument lookup and then prints the case's name rather than its raw
// bytes.
struct RefusalCase {
    const char* name;
    std::uint16_t kind;
    Bytes payload;
    std::string_view error;
    std::uint8_t slot_bits = 8;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class SimpleKindRefusals : public ::testing::TestWithParam<RefusalCase> {};

// A payload may break more than one rule, so the exact error text also fixes which check comes
// first.
TEST_P(SimpleKindRefusals, RefuseWithTheFirstFailingCheck) {
    const auto& c = GetParam();
    const auto decoded = read_world_event(c.kind, c.payload, c.slot_bits);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.error);
}

// Low byte first: 0x01020304 becomes 4, 3, 2, 1. Each cast keeps only the lowest eight bits.
Bytes u32le(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }

// Joins the parts in order. In its callers, Bytes(12, 0) means twelve zero bytes, while a braced
// {7} is the single byte 7.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Truncated cases often stop just short. Kind 265 needs 8 + 4 + 2 = 14 bytes and gets 13; kind 269
// needs 1 + 4 + 14 = 19 and gets 18. Others are long enough but hold a bad value behind valid
// zeros, such as stage 7 after 14 bytes in kind 271, so the reader must reach that byte to refuse
// it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SimpleKindRefusals,
    ::testing::Values(
        RefusalCase{"265 with 7 bytes", 265, Bytes(7, 0), kTruncated},
        RefusalCase{"265 missing word16", 265, Bytes(13, 0), kTruncated},
        RefusalCase{"266 count 3 with two values", 266, {3, 0, 1, 0, 2, 0}, kTruncated},
        RefusalCase{"262 presence 2", 262, {0, 0, 0, 0, 2}, kInvalidFlagByte},
        RefusalCase{"262 without presence", 262, {0, 0, 0, 0}, kTruncated},
        RefusalCase{"262 entry flag 2", 262, cat({Bytes(4, 0), {1}, Bytes(12, 0), {2}}), kInvalidFlagByte},
        RefusalCase{"257 under 4 bytes", 257, {0, 0, 0}, kTruncated},
        RefusalCase{"257 despawn runs out", 257, {0, 0, 0, 0, 2, 1}, kTruncated},
        RefusalCase{"258 flag count too large", 258, cat({Bytes(12, 0), u32le(1), Bytes(8, 0)}), kCountExceedsFrame},
        RefusalCase{"258 tree stage 7", 258,
                    cat({Bytes(12, 0), u32le(0), u32le(1), Bytes(10, 0), {7}, u32le(0), u32le(0)}),
                    kInvalidTreeSiteStage},
        RefusalCase{"258 flag byte 3", 258, cat({Bytes(12, 0), u32le(1), Bytes(8, 0), {3}, u32le(0), u32le(0), u32le(0)}),
                    kInvalidFlagByte},
        RefusalCase{"259 count exceeds frame", 259, cat({u32le(2), Bytes(25, 0)}), kCountExceedsFrame},
        RefusalCase{"259 under 32 bits", 259, {0, 0, 0}, kTruncated},
        RefusalCase{"269 no slot", 269, {}, kTruncated},
        RefusalCase{"269 short words", 269, Bytes(1 + 4 + 13, 0), kTruncated},
        RefusalCase{"271 stage 7", 271, cat({Bytes(14, 0), {7}}), kInvalidTreeSiteStage},
        RefusalCase{"271 stage 14", 271, cat({Bytes(14, 0), {14}}), kInvalidTreeSiteStage},
        RefusalCase{"288 3 bytes with 9 slot bits", 288, {1, 2, 3}, kTruncated, 9},
        RefusalCase{"267 with 7 bytes", 267, Bytes(7, 0), kTruncated}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        // Test names may hold only letters, digits and underscores, so "265 with 7 bytes" becomes
        // "265_with_7_bytes". Case names must still differ after this change.
        std::string name;
        for (char ch : std::string_view(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

}  // namespace
}  // namespace qm::wire
