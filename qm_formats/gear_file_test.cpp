// test-labels: formats
#include "qm_formats/gear_file.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qm_formats/testing/byte_edits.hpp"
#include "tools/packgen/gear_writer.hpp"
#include "tools/packgen/wearables.hpp"

namespace qm::gear {
namespace {

using Bytes = std::vector<std::uint8_t>;
using formats::kNonzeroReserved;
using formats::kTrailingBytes;
using formats::kTruncatedRecord;
using formats::kUnsupportedFormat;
using formats::testing::edited;
using packgen::GearEntry;

GearFamily hat() { return packgen::sample_wearables().gear.at(packgen::kHatCode); }

// Takes a list rather than a GearFile, because a map would sort the families and drop a repeated
// code before they were written, and the order and duplicate cases below need both kept.
Bytes file_of(std::vector<GearEntry> families, std::uint16_t version = 2) {
    return packgen::write_gear_file(families, version);
}

TEST(GearFile, ReadsFamiliesInAscendingCodeOrder) {
    const GearFile sample = packgen::sample_wearables().gear;
    // The sample must read back equal in both versions, so it can hold no family in slot 6, which
    // version 1 refuses.
    for (const std::uint16_t version : {1, 2}) {
        SCOPED_TRACE(version);
        const auto read = read_gear_file(packgen::write_gear_file(sample, version));
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(*read, sample);
    }
    GearFamily boots = sample.at(packgen::kBootsCode);
    // The codes are stored as 900, 30, 7 and still accepted: the file needs no order of its own,
    // and the map sorts them.
    const auto descending = read_gear_file(file_of({{900, boots}, {30, hat()}, {7, boots}}));
    ASSERT_TRUE(descending.has_value()) << descending.error();
    std::vector<std::uint32_t> codes;
    for (const auto& [code, family] : *descending) codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{7, 30, 900}));
    EXPECT_EQ(descending->at(30), hat());

    const auto empty = read_gear_file(file_of({}));
    ASSERT_TRUE(empty.has_value()) << empty.error();
    EXPECT_TRUE(empty->empty());
}

TEST(GearFile, HeaderTriesVersion1ThenReportsTheVersion2Attempt) {
    const Bytes v1 = file_of({{1, hat()}}, 1);
    const Bytes v2 = file_of({{1, hat()}}, 2);
    struct Case {
        const char* name;
        Bytes bytes;
        Refusal expected;
    };
    // A header that fails as version 1 is tried again as version 2, and the second answer is
    // reported. So a version-1 file with a nonzero reserved byte, or one cut at 6 or 7 bytes, is
    // refused for its version number, while the same damage to a version-2 file shows its own
    // cause. Bytes 4 and 5 hold the version, 6 and 7 are reserved, and 9 bytes leave the header
    // whole but the count cut short.
    const Case cases[] = {
        {"empty", {}, kTruncatedRecord},
        {"another magic", edited(v2, [](Bytes& b) { b[2] = 'F'; }), kUnsupportedFormat},
        {"version 3", edited(v2, [](Bytes& b) { b[4] = 3; }), kUnsupportedFormat},
        {"version 1 with a nonzero reserved byte", edited(v1, [](Bytes& b) { b[6] = 1; }), kUnsupportedFormat},
        {"version 2 with a nonzero reserved byte", edited(v2, [](Bytes& b) { b[6] = 1; }), kNonzeroReserved},
        {"version 1 cut after 6 bytes", edited(v1, [](Bytes& b) { b.resize(6); }), kUnsupportedFormat},
        {"version 1 cut after 7 bytes", edited(v1, [](Bytes& b) { b.resize(7); }), kUnsupportedFormat},
        {"version 2 cut after 6 bytes", edited(v2, [](Bytes& b) { b.resize(6); }), kTruncatedRecord},
        {"version 2 cut after 7 bytes", edited(v2, [](Bytes& b) { b.resize(7); }), kTruncatedRecord},
        {"no family count", edited(v2, [](Bytes& b) { b.resize(9); }), kTruncatedRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_gear_file(c.bytes);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.expected);
    }
}

TEST(GearFile, RefusesBadFamilies) {
    // The hidden bones are all 47, the highest index below kGearSkeletonBones, so only the length
    // of the list can be refused. The 48-bone case also shows that repeated bones are accepted.
    auto family = [](std::uint8_t slot, std::size_t hidden) {
        GearFamily f = hat();
        f.slot = slot;
        f.hidden_bones.assign(hidden, 47);
        return f;
    };
    GearFamily bad_level = hat();
    bad_level.levels[1].bones.assign(25, 0);
    // Only the stated side changes while the texture keeps its size, so the read is expected to
    // run out of bytes.
    GearFamily bad_read = hat();
    bad_read.levels[2].texture_side = 256;
    struct Case {
        const char* name;
        std::uint16_t version;
        std::vector<GearEntry> families;
        Refusal expected;  // empty: passes
    };
    // The slot limit is exclusive: 6 in version 1 passes slot 5 and refuses 6, and 7 in version 2
    // passes slot 6 and refuses 7. The last case breaks two rules at once, and the level's refusal
    // wins because the levels are read before the code is tested for a duplicate.
    const Case cases[] = {
        {"slot 6 in version 2", 2, {{5, family(6, 0)}}, {}},
        {"slot 6 in version 1", 1, {{5, family(6, 0)}}, kInvalidFamily},
        {"slot 5 in version 1", 1, {{5, family(5, 0)}}, {}},
        {"slot 7 in version 2", 2, {{5, family(7, 0)}}, kInvalidFamily},
        {"48 hidden bones", 2, {{5, family(0, 48)}}, {}},
        {"49 hidden bones", 2, {{5, family(0, 49)}}, kInvalidFamily},
        {"code 0", 2, {{0, family(0, 0)}}, kInvalidFamily},
        {"a level over its bone ceiling", 2, {{5, bad_level}}, character::kLevelBonesOverCeiling},
        {"a level that cannot be read", 2, {{5, bad_read}}, kTruncatedRecord},
        {"a code twice", 2, {{5, hat()}, {6, hat()}, {5, hat()}}, kDuplicateFamily},
        {"a code twice, the second with a bad level",
         2,
         {{5, hat()}, {5, bad_level}},
         character::kLevelBonesOverCeiling},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_gear_file(file_of(c.families, c.version));
        if (c.expected.empty()) {
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(read->at(c.families[0].first), c.families[0].second);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), c.expected);
        }
    }
    // The family's own checks come before its hidden bones are read.
    Bytes cut = file_of({{0, family(0, 3)}});
    // These 17 bytes keep one of the three hidden bones. Reading the list would give
    // kTruncatedRecord, so kInvalidFamily shows that code 0 was refused first.
    cut.resize(10 + 6 + 1);
    EXPECT_EQ(read_gear_file(cut).error(), kInvalidFamily);
    Bytes appended = file_of({{5, hat()}});
    appended.push_back(0);
    EXPECT_EQ(read_gear_file(appended).error(), kTrailingBytes);
    Bytes short_file = file_of({{5, hat()}});
    short_file.pop_back();
    EXPECT_EQ(read_gear_file(short_file).error(), kTruncatedRecord);
}

}  // namespace
}  // namespace qm::gear
