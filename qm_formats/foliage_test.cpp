// test-labels: formats
#include "qm_formats/foliage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "tools/packgen/foliage_writer.hpp"

namespace qm::foliage {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Overwrites four bytes in place in the host's byte order and leaves the length alone. The caller
// must keep `at` + 4 within the vector, so cases that also shorten the file have to leave the
// field itself intact.
void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

// Where the stage entries begin: the file of the same species with every stage absent is
// everything before them and eight zero bytes.
std::size_t stages_at(FoliageSet set) {
    // The set is a by-value copy, so the caller's sample keeps its stages. The stripped set would
    // be refused on reading, but only its written length is used here.
    for (auto& stage : set.stages) stage.reset();
    return packgen::write_foliage(set).size() - kStageCount;
}

TEST(ReadFoliage, RoundTripsEveryClassAndVariantCount) {
    for (std::uint8_t plant_class = 0; plant_class <= kMaxPlantClass; ++plant_class) {
        for (std::uint8_t variants = 1; variants <= kMaxVariants; ++variants) {
            // The casts to int make the trace print numbers; a std::uint8_t would be streamed as a
            // character.
            SCOPED_TRACE(::testing::Message()
                         << "class " << int{plant_class} << ", " << int{variants} << " variants");
            const FoliageSet sample = packgen::sample_foliage(417, plant_class, variants);
            // The sample goes out through the writer and back through the reader, then is compared
            // field by field. A field that either side drops or reorders shows up as a difference,
            // as long as the sample gives it a telling value.
            const auto read = read_foliage(packgen::write_foliage(sample));
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(*read, sample);
        }
    }
    EXPECT_EQ(packgen::foliage_chunk_name(417), "foliage_417.bin");
}

// Each case damages one good file and names the exact refusal, which pins the order of the checks
// as well as their presence. With both byte 13 and the class byte bad, the reserved byte is the
// one reported.
TEST(ReadFoliage, RefusesMutatedFilesWithTheTextOfTheFirstFailure) {
    const FoliageSet sample = packgen::sample_foliage(9, 0, 2);
    const Bytes good = packgen::write_foliage(sample);
    const std::size_t stages = stages_at(sample);
    // Stage 0: variant count, level count, vertex count, then the first 32-byte vertex.
    const std::size_t first_vertex = stages + 1 + 1 + 4;
    // The index count sits straight after the vertices, so its place depends on how many vertices
    // the sample's first level has.
    const std::size_t first_index_count =
        first_vertex + 32 * sample.stages[0]->front().front().vertices.size();
    // The row count takes bytes 14 to 17 and the four rows 18 to 21, so the litter block starts at
    // 22. A 4-byte code and four 2-byte amounts put the mesh count at 34 and the first point count
    // at 38; three 13-byte points from 42 put the index count at 81.
    constexpr std::size_t kLitterAt = 18 + 4;  // the sample's four palette rows come first
    struct Case {
        const char* name;
        std::function<void(Bytes&)> mutate;
        Refusal expected;
    };
    // Several counts are tried twice, over the limit and within it but too large for the file. An
    // index count of 786423 is one triangle above the limit, while 786420 is allowed yet needs
    // more bytes than remain. At the end of the file, a clump count of 2 needs 8 bytes where 4 are
    // left, and dropping the last byte leaves 3 for the single clump end. The lambdas capture the
    // computed offsets by value; kLitterAt is a constant expression and needs no capture.
    const Case cases[] = {
        {"empty input", [](Bytes& b) { b.clear(); }, formats::kTruncatedRecord},
        {"wrong magic", [](Bytes& b) { b[2] = 'X'; }, formats::kUnsupportedFormat},
        {"version 1", [](Bytes& b) { b[4] = 1; }, formats::kUnsupportedFormat},
        {"header reserved byte", [](Bytes& b) { b[6] = 1; }, formats::kNonzeroReserved},
        {"13 bytes", [](Bytes& b) { b.resize(13); }, formats::kTruncatedRecord},
        {"species reserved byte", [](Bytes& b) { b[13] = 1; }, formats::kNonzeroReserved},
        {"reserved byte before the class", [](Bytes& b) { b[13] = 1, b[10] = 5; },
         formats::kNonzeroReserved},
        {"class 5", [](Bytes& b) { b[10] = 5; }, kUnknownPlantClass},
        {"17 bytes", [](Bytes& b) { b.resize(17); }, formats::kTruncatedRecord},
        {"257 palette rows", [](Bytes& b) { put_u32(b, 14, 257); }, formats::kInvalidSectionLength},
        {"palette rows beyond the file", [](Bytes& b) { b.resize(18 + 3), put_u32(b, 14, 4); },
         formats::kInvalidSectionLength},
        {"litter block cut short", [](Bytes& b) { b.resize(kLitterAt + 15); },
         formats::kTruncatedRecord},
        {"9 litter meshes", [](Bytes& b) { put_u32(b, kLitterAt + 12, 9); },
         formats::kInvalidSectionLength},
        {"257 litter points", [](Bytes& b) { put_u32(b, kLitterAt + 16, 257); },
         formats::kInvalidSectionLength},
        {"litter index count 769", [](Bytes& b) { put_u32(b, kLitterAt + 20 + 3 * 13, 769); },
         formats::kInvalidSectionLength},
        {"variant count byte 4", [=](Bytes& b) { b[stages] = 4; }, kVariantCount},
        {"level count byte 0", [=](Bytes& b) { b[stages + 1] = 0; }, kLevelCount},
        {"level count byte 5", [=](Bytes& b) { b[stages + 1] = 5; }, kLevelCount},
        {"65,536 vertices", [=](Bytes& b) { put_u32(b, stages + 2, 65536); },
         formats::kInvalidSectionLength},
        {"vertex reserved byte", [=](Bytes& b) { b[first_vertex + 31] = 1; },
         formats::kNonzeroReserved},
        {"index count above the limit", [=](Bytes& b) { put_u32(b, first_index_count, 786423); },
         formats::kInvalidSectionLength},
        {"index count beyond the file", [=](Bytes& b) { put_u32(b, first_index_count, 786420); },
         formats::kInvalidSectionLength},
        // The file ends with the last level's clump count (1) and its one clump end.
        {"clump count beyond the file", [](Bytes& b) { put_u32(b, b.size() - 8, 2); },
         formats::kInvalidSectionLength},
        {"more clumps than triangles", [](Bytes& b) { put_u32(b, b.size() - 8, 3); },
         formats::kInvalidSectionLength},
        {"clump end inside its level", [](Bytes& b) { put_u32(b, b.size() - 4, 5); }, kClumpAscend},
        // The clump count is checked against what remains before the clump ends are read.
        {"last byte missing", [](Bytes& b) { b.pop_back(); }, formats::kInvalidSectionLength},
        {"one byte appended", [](Bytes& b) { b.push_back(0); }, formats::kTrailingBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so damage does not carry over to the next.
        Bytes bytes = good;
        c.mutate(bytes);
        const auto read = read_foliage(bytes);
        // Must be fatal, since error() is read next; a failure here ends the test and the
        // remaining cases do not run.
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.expected);
    }
}

// The base level has 15 vertices and 15 indices, `wood_end` 6 and clump ends 9, 12, 15. Vertices 0
// to 5 are wood, and each following group of three belongs to clump 0, 1 or 2. The indices and
// vertices touched by the cases below rely on that layout.
TEST(CheckLevel, WoodAndClumpRangesCoverTheTrianglesInOrder) {
    struct Case {
        const char* name;
        std::function<void(FoliageLevel&)> edit;
        Refusal expected;  // empty: accepted
    };
    // Two wood triangles, then clumps 0, 1 and 2 of one triangle each.
    const Case cases[] = {
        {"the sample level", [](FoliageLevel&) {}, {}},
        {"all wood, no clumps",
         [](FoliageLevel& l) {
             // Three wood triangles and no clumps: `wood_end` is 9, the full index count, so an
             // empty clump list still covers everything.
             l = packgen::sample_level(3, 0);
             EXPECT_EQ(l.wood_end, l.indices.size());
         },
         {}},
        {"all clumps, no wood", [](FoliageLevel& l) { l = packgen::sample_level(0, 2); }, {}},
        {"no vertices", [](FoliageLevel& l) { l.vertices.clear(); }, kLevelShape},
        {"no indices",
         [](FoliageLevel& l) { l.indices.clear(), l.wood_end = 0, l.clump_ends.clear(); },
         kLevelShape},
        {"a partial triangle", [](FoliageLevel& l) { l.indices.pop_back(); }, kLevelShape},
        {"an index past the vertices", [](FoliageLevel& l) { l.indices[4] = 15; }, kIndexOutside},
        {"a position not finite", [](FoliageLevel& l) { l.vertices[2].position.z = kNaN; },
         kVertexNotFinite},
        {"a uv not finite",
         [](FoliageLevel& l) { l.vertices[7].uv[1] = -std::numeric_limits<float>::infinity(); },
         kVertexNotFinite},
        {"wood end 4", [](FoliageLevel& l) { l.wood_end = 4; }, kClumpStart},
        {"wood end past the indices", [](FoliageLevel& l) { l.wood_end = 18; }, kClumpStart},
        {"clump ends 6, 6",
         [](FoliageLevel& l) {
             // The first clump runs from 3 to 6 and passes; the second would run from 6 to 6 and
             // is empty. Vertices 3 to 5 are still marked wood inside clump 0's range, so this
             // refusal also shows that ranges are checked before vertex marks.
             l.wood_end = 3, l.clump_ends = {6, 6, 15};
         },
         kClumpAscend},
        {"first clump end at the wood end", [](FoliageLevel& l) { l.clump_ends[0] = 6; },
         kClumpAscend},
        {"clump end past the indices", [](FoliageLevel& l) { l.clump_ends[2] = 18; }, kClumpAscend},
        {"clumps stop short", [](FoliageLevel& l) { l.clump_ends.pop_back(); }, kClumpEnd},
        {"no clumps and wood short", [](FoliageLevel& l) { l.clump_ends.clear(); }, kClumpEnd},
        {"a wood vertex in a clump", [](FoliageLevel& l) { l.vertices[4].clump = 0; },
         kTriangleClump},
        {"a clump vertex of the next clump", [](FoliageLevel& l) { l.vertices[8].clump = 1; },
         kTriangleClump},
        {"clump marked wood", [](FoliageLevel& l) { l.vertices[14].clump = kWoodClump; },
         kTriangleClump},
        {"two clumps merged into one range",
         [](FoliageLevel& l) {
             // Both ranges are well formed, but indices 9 to 14 now form clump 1 while vertices 12
             // to 14 still carry clump 2. Only the comparison of vertex marks with the ranges can
             // catch this.
             l.clump_ends = {9, 15};
         },
         kTriangleClump},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FoliageLevel level = packgen::sample_level(2, 3);
        c.edit(level);
        const auto checked = check_level(level);
        if (c.expected.empty()) {
            EXPECT_TRUE(checked.has_value()) << checked.error();
        } else {
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error(), c.expected);
        }
        // The reader applies the same check to what it reads.
        packgen::ByteWriter out;
        // The writer has to accept broken levels as they are, or the refused cases could not reach
        // read_level.
        packgen::write_level(out, level);
        PackReader reader(out.view());
        const auto read = read_level(reader);
        // Compares only acceptance, not the text, between the two paths.
        EXPECT_EQ(read.has_value(), c.expected.empty());
        if (read) {
            EXPECT_EQ(*read, level);
            // A level must be consumed to its last byte, because in a file the next level or stage
            // follows directly.
            EXPECT_EQ(reader.remaining(), 0u);
        }
    }
}

// Class 0 may lack stage 7 but not stage 6, and class 1 needs stage 4. Class 2 may have or lack
// stage 6 but must not have 5 or 7; class 3 must not have 6, nor class 4 stage 5. The other cases
// break one rule of the set at a time.
TEST(CheckFoliage, StagesFollowTheClassAndTheRestIsChecked) {
    struct Case {
        const char* name;
        std::uint8_t plant_class;
        std::function<void(FoliageSet&)> edit;
        Refusal expected;  // empty: accepted
    };
    // Gives each variant the same two levels, with 2 clumps and then 1, so the level 0 clump limit
    // holds. Passing 3 matches the species' variant count and leaves the class rule as the cause
    // of refusal; passing 2 breaks the count instead.
    const auto stage_of = [](std::size_t variants) {
        return StageMeshes(variants, {packgen::sample_level(1, 2), packgen::sample_level(1, 1)});
    };
    // Counts above a limit are refused by the reader before the set is checked, hence
    // kInvalidSectionLength for 17 textures or four variants. An empty texture list passes that
    // limit and gets kTextureCount. The packed value 0x01020302 has texture byte 2, one past the
    // valid 0 and 1. The last case breaks two rules, and the species must be the one reported.
    const Case cases[] = {
        {"class 0 without stage 7", 0, [](FoliageSet& f) { f.stages[7].reset(); }, {}},
        {"class 0 without stage 6", 0, [](FoliageSet& f) { f.stages[6].reset(); }, kMissingStage},
        {"class 2 with stage 6", 2, [](FoliageSet&) {}, {}},
        {"class 2 without stage 6", 2, [](FoliageSet& f) { f.stages[6].reset(); }, {}},
        {"class 2 with stage 5", 2, [&](FoliageSet& f) { f.stages[5] = stage_of(3); },
         kForbiddenStage},
        {"class 2 with stage 7", 2, [&](FoliageSet& f) { f.stages[7] = stage_of(3); },
         kForbiddenStage},
        {"class 1 without stage 4", 1, [](FoliageSet& f) { f.stages[4].reset(); }, kMissingStage},
        {"class 3 with stage 6", 3, [&](FoliageSet& f) { f.stages[6] = stage_of(3); },
         kForbiddenStage},
        {"class 4 with stage 5", 4, [&](FoliageSet& f) { f.stages[5] = stage_of(3); },
         kForbiddenStage},
        {"a stage of two variants in a species of three", 1,
         [&](FoliageSet& f) { f.stages[2] = stage_of(2); }, kStageVariants},
        {"a variant without levels", 1, [](FoliageSet& f) { (*f.stages[1])[2].clear(); },
         kLevelCount},
        {"a variant of five levels", 1,
         [](FoliageSet& f) { (*f.stages[1])[0].resize(5, (*f.stages[1])[0].back()); }, kLevelCount},
        {"a level with a bad clump range", 1,
         [](FoliageSet& f) { (*f.stages[3])[1][0].wood_end = 1; }, kClumpStart},
        {"a vertex on texture 2 of 2", 1,
         [](FoliageSet& f) { (*f.stages[0])[0][1].vertices[0].packed = 0x0102'0302; },
         kMissingTexture},
        {"a far level with more clumps", 1,
         [](FoliageSet& f) { (*f.stages[0])[1][1] = packgen::sample_level(2, 4, 2); },
         kLevelClumps},
        {"a snag canopy of 0.5", 0, [](FoliageSet& f) { f.stage_canopy[5] = 0.5f; }, kSnagCanopy},
        {"a snag canopy of -0.0", 0, [](FoliageSet& f) { f.stage_canopy[5] = -0.0f; }, {}},
        {"a negative canopy", 0, [](FoliageSet& f) { f.stage_canopy[2] = -0.1f; }, kInvalidCanopy},
        {"a canopy at infinity", 0,
         [](FoliageSet& f) { f.stage_canopy[7] = std::numeric_limits<float>::infinity(); },
         kInvalidCanopy},
        {"a shape extent of 0", 0, [](FoliageSet& f) { f.variants[1][0].extent_b = 0.0f; },
         kInvalidCanopy},
        {"a shape centre not finite", 0, [](FoliageSet& f) { f.variants[0][1].centre.x = kNaN; },
         kInvalidCanopy},
        {"a variant without shapes", 0, [](FoliageSet& f) { f.variants[2].clear(); }, {}},
        {"species 0", 0, [](FoliageSet& f) { f.species = 0; }, kNoSpecies},
        {"no textures", 0, [](FoliageSet& f) { f.textures.clear(); }, kTextureCount},
        {"17 textures", 0, [](FoliageSet& f) { f.textures.resize(17, f.textures[0]); },
         formats::kInvalidSectionLength},
        {"a texture 24 wide", 0,
         [](FoliageSet& f) {
             // 384 is 24 * 16, one byte per texel, so the data length fits the sides and the width
             // is what gets refused.
             f.textures[1] = formats::Texture{24, 16, 0, 0, std::vector<std::uint8_t>(384)};
         },
         formats::kTextureSides},
        {"palette row 32", 0, [](FoliageSet& f) { f.palette_rows.push_back(32); },
         kUnknownPaletteRow},
        {"palette row 31", 0, [](FoliageSet& f) { f.palette_rows.assign(256, 31); }, {}},
        {"no litter mesh and no amounts",
         0,
         [](FoliageSet& f) { f.litter_meshes.clear(), f.litter_amounts = {}; },
         {}},
        {"a litter amount without a mesh", 0, [](FoliageSet& f) { f.litter_meshes.clear(); },
         kLitterWithoutMesh},
        {"a litter index past its points", 0,
         [](FoliageSet& f) { f.litter_meshes[0].indices[2] = 3; }, kInvalidLitterMesh},
        {"a litter point not finite", 0,
         [](FoliageSet& f) { f.litter_meshes[0].points[0].y = kNaN; }, kInvalidLitterMesh},
        {"a species of four variants", 0, [](FoliageSet& f) { f.variants.push_back({}); },
         formats::kInvalidSectionLength},
        {"first failure in check order: species before stages", 1,
         [](FoliageSet& f) { f.species = 0, f.stages[4].reset(); }, kNoSpecies},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three variants, so that edits may index variants 0 to 2 and stage_of(3) matches.
        FoliageSet set = packgen::sample_foliage(300, c.plant_class, 3);
        c.edit(set);
        // Through the file where the file can carry the record, so the reader's order counts too.
        const auto read = read_foliage(packgen::write_foliage(set));
        if (c.expected.empty()) {
            ASSERT_TRUE(read.has_value()) << read.error();
            // Accepted edits must also survive the trip through the file, not merely pass the
            // checks.
            EXPECT_EQ(*read, set);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), c.expected);
        }
    }
}

// Calls check_foliage directly, for sets built in memory. Through a file, too large a count would
// already stop the reader, so these limits need a test of their own.
TEST(CheckFoliage, RefusesRecordsNoFileCanHold) {
    struct Case {
        const char* name;
        std::function<void(FoliageSet&)> edit;
        Refusal expected;
    };
    // 17 textures and four variants give kTextureCount and kVariantCount here, where the file path
    // gives kInvalidSectionLength. The extra litter byte cannot be stored at all: a file keeps
    // each point and its byte in one 13-byte record, so the two lists cannot differ in length
    // there.
    const Case cases[] = {
        {"four variants", [](FoliageSet& f) { f.variants.push_back({}); }, kVariantCount},
        {"17 canopy shapes", [](FoliageSet& f) { f.variants[0].resize(17, f.variants[0][0]); },
         kInvalidCanopy},
        {"17 textures", [](FoliageSet& f) { f.textures.resize(17, f.textures[0]); }, kTextureCount},
        {"nine litter meshes", [](FoliageSet& f) { f.litter_meshes.resize(9, f.litter_meshes[0]); },
         kTooManyLitterMeshes},
        {"class 5", [](FoliageSet& f) { f.plant_class = 5; }, kUnknownPlantClass},
        {"a litter byte list too long",
         [](FoliageSet& f) { f.litter_meshes[0].point_bytes.push_back(1); }, kInvalidLitterMesh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FoliageSet set = packgen::sample_foliage(300, 0, 3);
        c.edit(set);
        const auto checked = check_foliage(set);
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error(), c.expected);
    }
}

}  // namespace
}  // namespace qm::foliage
