// test-labels: formats
#include "qm_formats/library.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "tools/packgen/library_writer.hpp"

namespace qm::library {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Offset of the terrain layer count: the header and four pages of 4, 4, 1 and 1 seasons.
constexpr std::size_t kLayerCountAt = 8 + 2 * (1 + 4 * 768) + 2 * (1 + 768);

// Keeps the sample's four palette pages and drops the rest, so that a written file ends in three
// zero counts.
ArtLibrary empty_library() {
    ArtLibrary lib = packgen::sample_library();
    lib.terrain_layers.clear();
    lib.tufts.clear();
    lib.textures.clear();
    return lib;
}

// Copies the value in the host's byte order and doesn't grow the buffer: at + 4 must lie within
// bytes.
void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

TEST(ReadLibrary, RoundTripsWhatTheWriterWrites) {
    const ArtLibrary sample = packgen::sample_library();
    // Checking the sample first separates a bad sample from a fault in writing or reading it.
    ASSERT_TRUE(check_library(sample).has_value());
    const auto read = read_library(packgen::write_library(sample));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, sample);
    // Reading reaches this colour only after stepping over seven whole seasons and two season
    // bytes. It starts at byte 5416: 8 + 3073 for the header and page 0, 1 + 3 * 768 up to season
    // 3, and 30 for ten colours.
    EXPECT_EQ(read->palettes[1].seasons[3][10], sample.palettes[1].seasons[3][10]);

    // No layers, tufts or textures at all is a valid library.
    const auto empty = read_library(packgen::write_library(empty_library()));
    ASSERT_TRUE(empty.has_value()) << empty.error();
    EXPECT_EQ(*empty, empty_library());
    // Three counts of four bytes follow the pages, so the smallest valid file has 7692 + 12 = 7704
    // bytes.
    EXPECT_EQ(packgen::write_library(empty_library()).size(), kLayerCountAt + 12);
}

// Every case damages a copy of a valid file, so the expected text belongs to the first check that
// the damage trips. Moving a check in the reader can change these results even when the same files
// are still refused.
TEST(ReadLibrary, RefusesMutatedFilesWithTheTextOfTheFirstFailure) {
    const Bytes good = packgen::write_library(packgen::sample_library());
    // Layer count, tuft count, texture count.
    const Bytes bare = packgen::write_library(empty_library());
    // The first terrain layer: code at +4, texture header at +6, its reserved bytes at +11.
    constexpr std::size_t kFirstLayerTexture = kLayerCountAt + 6;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> mutate;
        Refusal expected;
        const Bytes* base = nullptr;  // the sample library when not given
    };
    // Byte 8 is the season count of page 0, straight after the header. Cutting at 8 + 1 + 700
    // stops inside its first season of 768 bytes, and at 8 + 1 + 4 * 768 = 3081 exactly where page
    // 1 would begin. In the bare file a tuft count of 2 asks for at least 8 bytes while only 4
    // follow, and a texture count of 1 has nothing after it. The texture byte at +4 carries the
    // palette page in its low half and the flags in its high half, so 0x20 means flags 2.
    const Case cases[] = {
        {"empty input", [](Bytes& b) { b.clear(); }, formats::kTruncatedRecord},
        {"wrong magic", [](Bytes& b) { b[3] = 'X'; }, formats::kUnsupportedFormat},
        {"version 2", [](Bytes& b) { b[4] = 2; }, formats::kUnsupportedFormat},
        {"header reserved byte", [](Bytes& b) { b[7] = 1; }, formats::kNonzeroReserved},
        {"page with two seasons", [](Bytes& b) { b[8] = 2; }, kPageSeasons},
        {"page with no seasons", [](Bytes& b) { b[8] = 0; }, kPageSeasons},
        {"file ends inside a page", [](Bytes& b) { b.resize(8 + 1 + 700); },
         formats::kTruncatedRecord},
        {"file ends before a season byte", [](Bytes& b) { b.resize(8 + 1 + 4 * 768); },
         formats::kTruncatedRecord},
        {"file ends before the layer count", [](Bytes& b) { b.resize(kLayerCountAt + 3); },
         formats::kTruncatedRecord},
        {"layer count above 255", [](Bytes& b) { put_u32(b, kLayerCountAt, 256); },
         formats::kInvalidSectionLength},
        // The two counts after it leave 8 bytes, room for one layer at its smallest size.
        {"one layer in 8 bytes", [](Bytes& b) { put_u32(b, kLayerCountAt, 1); },
         formats::kTruncatedRecord, &bare},
        {"two layers in 8 bytes", [](Bytes& b) { put_u32(b, kLayerCountAt, 2); },
         formats::kInvalidSectionLength, &bare},
        {"tuft count beyond the file", [](Bytes& b) { put_u32(b, kLayerCountAt + 4, 2); },
         formats::kInvalidSectionLength, &bare},
        {"texture count beyond the file", [](Bytes& b) { put_u32(b, kLayerCountAt + 8, 1); },
         formats::kInvalidSectionLength, &bare},
        {"layer texture reserved byte", [](Bytes& b) { b[kFirstLayerTexture + 6] = 1; },
         formats::kNonzeroReserved},
        {"layer texture 24 wide", [](Bytes& b) { b[kFirstLayerTexture] = 24; },
         formats::kTextureSides},
        {"layer texture palette page 4", [](Bytes& b) { b[kFirstLayerTexture + 4] = 4; },
         formats::kTexturePalettePage},
        {"layer texture flags 2", [](Bytes& b) { b[kFirstLayerTexture + 4] = 0x20; },
         formats::kTextureFlag},
        {"layer on the plants page", [](Bytes& b) { b[kFirstLayerTexture + 4] = 1; },
         kTerrainLayerPage},
        {"last byte missing", [](Bytes& b) { b.pop_back(); }, formats::kTruncatedRecord},
        {"one byte appended", [](Bytes& b) { b.push_back(0); }, formats::kTrailingBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one mutation from reaching the next.
        Bytes bytes = c.base != nullptr ? *c.base : good;
        c.mutate(bytes);
        const auto read = read_library(bytes);
        // The assertion must come before error() is read, as there is no error to read on success.
        // It also ends the whole test at the first file wrongly accepted, with the trace naming
        // the case.
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.expected);
    }
}

// Edits a library in memory, writes it and reads it back, so both layers of checking are in play.
// Counts over a section's cap are refused while reading, and the other faults surface in the
// checks on the records themselves.
TEST(ReadLibrary, TuftAndTextureSectionsHaveTheirLimits) {
    struct Case {
        const char* name;
        std::function<void(ArtLibrary&)> edit;
        Refusal expected;  // empty: accepted
    };
    // Builds a level that is valid in everything but perhaps its vertex count: the points are
    // finite and both byte lists have the matching length. The two lists get different values, so
    // swapping them on the way through would break the equality check.
    const auto blades = [](std::size_t vertices) {
        TuftLevel level;
        level.points.assign(vertices, Position{0.0f, 0.5f, 0.0f});
        level.tuft_bytes_first.assign(vertices, 1);
        level.tuft_bytes_second.assign(vertices, 2);
        return level;
    };
    // 256 texels match the 16 by 16 sides, which leaves the number of copies as the only thing the
    // 64 and 65 cases vary.
    const formats::Texture small{16, 16, 2, 0, std::vector<std::uint8_t>(256, 5)};
    // 48 vertices are 16 triangles, right at the cap. 47 fits under it but leaves a remainder of 2
    // when divided by three, so check_library refuses it. 51 is a multiple of three yet over the
    // cap, and read_tuft refuses it before reading any point.
    const Case cases[] = {
        {"48 tuft vertices", [&](ArtLibrary& l) { l.tufts = {blades(48)}; }, {}},
        {"47 tuft vertices", [&](ArtLibrary& l) { l.tufts = {blades(47)}; }, kInvalidTuft},
        {"51 tuft vertices", [&](ArtLibrary& l) { l.tufts = {blades(51)}; },
         formats::kInvalidSectionLength},
        {"three tuft levels",
         [&](ArtLibrary& l) {
             // Each level is valid alone, so only their number can cause the refusal.
             l.tufts = {blades(3), blades(3), blades(3)};
         },
         formats::kInvalidSectionLength},
        {"a tuft vertex at infinity",
         [&](ArtLibrary& l) {
             l.tufts = {blades(3)};
             // Infinity is an ordinary bit pattern in the file; it is the finite test in
             // check_library that turns it away.
             l.tufts[0].points[1].y = std::numeric_limits<float>::infinity();
         },
         kInvalidTuft},
        {"64 textures", [&](ArtLibrary& l) { l.textures.assign(64, small); }, {}},
        {"65 textures", [&](ArtLibrary& l) { l.textures.assign(65, small); },
         formats::kInvalidSectionLength},
        {"an object texture 8 high",
         [&](ArtLibrary& l) {
             // The 128 texels agree with 16 * 8, so the refusal is about the height and not the
             // texel count.
             l.textures = {formats::Texture{16, 8, 0, 0, std::vector<std::uint8_t>(128)}};
         },
         formats::kTextureSides},
        {"16 by 512 texture",
         [&](ArtLibrary& l) {
             l.textures = {formats::Texture{16, 512, 0, 0, std::vector<std::uint8_t>(16 * 512)}};
         },
         {}},
        {"pages of 1, 1, 4 and 4 seasons",
         [&](ArtLibrary& l) {
             // The file keeps its total length and read_page accepts every page, since one and
             // four are both allowed there. Only the check by position notices that page 0 has one
             // season where four are wanted.
             std::swap(l.palettes[0], l.palettes[2]), std::swap(l.palettes[1], l.palettes[3]);
         },
         kPageShapes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArtLibrary lib = empty_library();
        c.edit(lib);
        const auto read = read_library(packgen::write_library(lib));
        if (c.expected.empty()) {
            ASSERT_TRUE(read.has_value()) << read.error();
            // Comparing the whole library shows that the limits accept the value and also leave it
            // unchanged.
            EXPECT_EQ(*read, lib);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), c.expected);
        }
    }
}

// Calls check_library directly, because a trip through a file would hide several of these states.
// read_page gives every season 256 colours, for example, and read_tuft reads both byte lists with
// the same count.
TEST(CheckLibrary, RefusesRecordsNoFileCanHold) {
    struct Case {
        const char* name;
        std::function<void(ArtLibrary&)> edit;
        Refusal expected;
    };
    // The edits index into the sample without checking, so it must keep at least two terrain
    // layers, two tuft levels and one texture, and four seasons on page 1. The third tuft level
    // gets kTooManyTuftLevels here, whereas the same excess in a file is refused earlier as
    // kInvalidSectionLength.
    const Case cases[] = {
        {"three pages", [](ArtLibrary& l) { l.palettes.pop_back(); }, kFourPages},
        {"a season of 255 colours", [](ArtLibrary& l) { l.palettes[1].seasons[2].pop_back(); },
         kPageShapes},
        {"256 terrain layers",
         [](ArtLibrary& l) { l.terrain_layers.assign(256, l.terrain_layers.front()); },
         kTooManyTerrainLayers},
        {"texels short of the sides",
         [](ArtLibrary& l) { l.terrain_layers[1].texture.texels.pop_back(); },
         formats::kTextureSize},
        {"three tuft levels", [](ArtLibrary& l) { l.tufts.push_back(l.tufts.front()); },
         kTooManyTuftLevels},
        {"a tuft byte list too short",
         [](ArtLibrary& l) { l.tufts[1].tuft_bytes_second.pop_back(); }, kInvalidTuft},
        {"an empty tuft level", [](ArtLibrary& l) { l.tufts[1] = TuftLevel{}; }, kInvalidTuft},
        {"an object texture on page 5", [](ArtLibrary& l) { l.textures[0].palette_page = 5; },
         formats::kTexturePalettePage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArtLibrary lib = packgen::sample_library();
        c.edit(lib);
        const auto checked = check_library(lib);
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error(), c.expected);
    }
}

}  // namespace
}  // namespace qm::library
