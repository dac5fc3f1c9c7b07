// test-labels: formats
#include "qm_formats/client_tile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "tools/packgen/client_tile_writer.hpp"

namespace qm::formats {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr TileKey kKey{-3, 12};

// Header, key, chunks, ground normals and ground cover.
constexpr std::size_t kScatterCountAt = 8 + 8 + 256 * (4 + 81 * 4) + 16641 * 4 + 16641 * 2;

// Overwrites four bytes in place, so the caller must pick an offset with at least four bytes left
// after it. The value goes in with the machine's own byte order, the same way load in the reader
// takes it out.
void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

// The counted sections after the plant sites, in file order.
enum class Section {
    // section_at compares these values with <, so their order is part of its arithmetic: a new
    // section has to stand where the file stores it.
    anchors,
    textures,
    parts,
    storeys,
    lights,
    sounds,
    water_looks,
    water_cells,
    blockers,
    zones,
    litter
};

// Where a section begins in the file of `tile`: the file with that section and all after it
// left empty, less their empty size.
std::size_t section_at(ClientTile tile, Section from) {
    // tail adds up what the emptied sections still take: 4 bytes for a count, kTileCells for the
    // water cells and 1 for the litter flag. For blockers that is 4 + 4 + 1 = 9, so the section
    // begins 9 bytes before the end of the shortened file. The tile comes in by value, so the
    // clearing does not reach the caller's copy.
    std::size_t tail = 0;
    const auto clear = [&](Section s, auto& list) {
        if (s < from) return;
        list.clear();
        tail += 4;
    };
    clear(Section::anchors, tile.anchors);
    clear(Section::textures, tile.textures);
    clear(Section::parts, tile.parts);
    clear(Section::storeys, tile.storeys);
    clear(Section::lights, tile.lights);
    clear(Section::sounds, tile.sounds);
    clear(Section::water_looks, tile.water_looks);
    // The grid is not cleared, because its length is fixed and it has no count: it adds its full
    // 16,384 bytes.
    if (Section::water_cells >= from) tail += kTileCells;
    clear(Section::blockers, tile.camera_blockers);
    clear(Section::zones, tile.camera_zones);
    // Litter is the last section in the enum, so it falls in the tail whichever section is asked
    // for. Its map goes and its flag byte stays.
    tile.litter.reset();
    tail += 1;
    // The arithmetic needs a file that ends at the litter byte. With zero details the writer adds
    // no detail section, which tail does not count.
    for (auto& part : tile.parts) part.detail = {};
    return packgen::write_client_tile(tile).size() - tail;
}

TEST(ReadClientTile, RoundTripsWhatTheWriterWrites) {
    const ClientTile sample = packgen::sample_client_tile(kKey);
    ASSERT_TRUE(sample.check().has_value()) << sample.check().error();
    const auto read = read_client_tile(packgen::write_client_tile(sample));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, sample);
    // Equality alone would also hold if the sample carried no details; this value shows that the
    // detail section was written and read.
    EXPECT_EQ(read->parts[0].detail.night_texture, 1);

    const ClientTile empty = packgen::empty_client_tile({0, 0});
    const Bytes empty_bytes = packgen::write_client_tile(empty);
    const auto read_empty = read_client_tile(empty_bytes);
    ASSERT_TRUE(read_empty.has_value()) << read_empty.error();
    EXPECT_EQ(*read_empty, empty);
    // The size by section: kScatterCountAt is 183,830, then come the scatter count, 160 bytes of
    // slot tables, five classes with a site count and a chunk table of 257 entries, nine record
    // counts, the water cells and the litter flag, 205,575 bytes in all. An unwanted detail
    // section would break the sum.
    EXPECT_EQ(empty_bytes.size(),
              kScatterCountAt + 4 + 160 + 5 * (4 + 257 * 4) + 9 * 4 + kTileCells + 1);

    // A detail section of all-zero details reads as no details at all.
    const auto with_flag = read_client_tile(packgen::write_client_tile(empty, true));
    ASSERT_TRUE(with_flag.has_value()) << with_flag.error();
    EXPECT_EQ(*with_flag, empty);

    EXPECT_EQ(packgen::client_tile_chunk_name(kKey), "client_-3_12.bin");
}

// The cases change the stored bytes directly, so they can set reserved bytes, flags and counts
// that have no field in ClientTile. The expected text also shows which test comes first: a count
// that is too large gives kInvalidSectionLength before its records are read.
TEST(ReadClientTile, RefusesMutatedFilesWithTheTextOfTheFirstFailure) {
    const ClientTile sample = packgen::sample_client_tile(kKey);
    const Bytes good = packgen::write_client_tile(sample);
    const std::size_t anchors = section_at(sample, Section::anchors);
    const std::size_t textures = section_at(sample, Section::textures);
    const std::size_t parts = section_at(sample, Section::parts);
    const std::size_t storeys = section_at(sample, Section::storeys);
    const std::size_t lights = section_at(sample, Section::lights);
    const std::size_t water_looks = section_at(sample, Section::water_looks);
    const std::size_t blockers = section_at(sample, Section::blockers);
    const std::size_t zones = section_at(sample, Section::zones);
    const std::size_t litter = section_at(sample, Section::litter);
    const std::size_t details = litter + 1 + kLitterMapSize;
    // Tests the offsets before the cases rely on them: at details there is one flag byte and then
    // 24 bytes for each part, so a wrong start for the litter section would break the sum.
    ASSERT_EQ(good.size(), details + 1 + 24 * sample.parts.size());
    // The first part: 36 bytes of fields, its vertex count, 4 vertices, its index count.
    const std::size_t first_part = parts + 4;
    // The vertices take 4 x 28 = 112 bytes, which puts the index count 152 bytes after the start
    // of the part and the first index 4 bytes later. Writing 4 into that index names a fifth
    // vertex where there are four.
    const std::size_t first_index_count = first_part + 36 + 4 + 4 * 28;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> mutate;
        Refusal expected;
    };
    // An offset such as anchors + 4 + 2 skips the section's count and the species to reach the
    // stage of the first record; lights + 4 + 30 skips position, colour, radius and light_word, 12
    // + 12 + 4 + 2 bytes. blockers - 1 is the last water look cell, as the blockers follow that
    // grid. The 4,000 zones are under the limit, but at 20 bytes each they ask for 80,000; a count
    // of 3,276 would still fit inside the litter map behind them. Cutting at litter + 1000 leaves
    // the flag and 999 map bytes.
    const Case cases[] = {
        {"empty input", [](Bytes& b) { b.clear(); }, kTruncatedRecord},
        {"wrong magic", [](Bytes& b) { b[3] = 'L'; }, kUnsupportedFormat},
        {"version 2", [](Bytes& b) { b[4] = 2; }, kUnsupportedFormat},
        {"header reserved byte", [](Bytes& b) { b[6] = 1; }, kNonzeroReserved},
        {"15 bytes", [](Bytes& b) { b.resize(15); }, kTruncatedRecord},
        {"file ends in the ground cover", [](Bytes& b) { b.resize(kScatterCountAt - 1); },
         kTruncatedRecord},
        {"256 scatter plants", [](Bytes& b) { put_u32(b, kScatterCountAt, 256); },
         kInvalidSectionLength},
        {"a slot table with a gap", [](Bytes& b) { b[kScatterCountAt + 4 + 2 * 2 + 2 * 5] = 9; },
         plant::kSlotGap},
        {"10,405 tree sites",
         [](Bytes& b) { put_u32(b, kScatterCountAt + 4 + 2 * 2 + 160, 10405); },
         kInvalidSectionLength},
        {"65,537 anchors", [=](Bytes& b) { put_u32(b, anchors, 65537); }, kInvalidSectionLength},
        {"anchors beyond the file", [=](Bytes& b) { put_u32(b, anchors, 65536); },
         kInvalidSectionLength},
        {"anchor stage 9", [=](Bytes& b) { b[anchors + 4 + 2] = 9; }, kUnknownLifeStage},
        {"anchor stage 15", [=](Bytes& b) { b[anchors + 4 + 2] = 15; }, kInvalidAnchor},
        {"anchor reserved byte", [=](Bytes& b) { b[anchors + 4 + 19] = 1; }, kNonzeroReserved},
        {"texture reserved byte", [=](Bytes& b) { b[textures + 4 + 7] = 1; }, kNonzeroReserved},
        {"texture flags 2", [=](Bytes& b) { b[textures + 4 + 4] = 0x22; }, kTextureFlag},
        {"65,537 parts", [=](Bytes& b) { put_u32(b, parts, 65537); }, kInvalidSectionLength},
        {"a part of 16,777,217 vertices", [=](Bytes& b) { put_u32(b, first_part + 36, 16777217); },
         kInvalidSectionLength},
        {"part vertices beyond the file", [=](Bytes& b) { put_u32(b, first_part + 36, 16777216); },
         kInvalidSectionLength},
        {"a part of 67,108,865 indices", [=](Bytes& b) { put_u32(b, first_index_count, 67108865); },
         kInvalidSectionLength},
        {"part indices beyond the file", [=](Bytes& b) { put_u32(b, first_index_count, 60000000); },
         kInvalidSectionLength},
        {"a part index past its vertices", [=](Bytes& b) { put_u32(b, first_index_count + 4, 4); },
         kInvalidStaticPart},
        {"storey reserved byte", [=](Bytes& b) { b[storeys + 4 + 7] = 1; }, kNonzeroReserved},
        {"light word's upper bytes", [=](Bytes& b) { b[lights + 4 + 30] = 1; }, kNonzeroReserved},
        {"256 water looks", [=](Bytes& b) { put_u32(b, water_looks, 256); }, kInvalidSectionLength},
        {"a water look cell past the looks", [=](Bytes& b) { b[blockers - 1] = 3; },
         kInvalidWaterLook},
        {"blocker reserved byte", [=](Bytes& b) { b[blockers + 4 + 27] = 1; }, kNonzeroReserved},
        {"zone reserved byte", [=](Bytes& b) { b[zones + 4 + 3] = 1; }, kNonzeroReserved},
        {"zones beyond the file", [=](Bytes& b) { put_u32(b, zones, 4000); },
         kInvalidSectionLength},
        {"litter flag 2", [=](Bytes& b) { b[litter] = 2; }, kUnknownLitterFlag},
        {"litter map cut short", [=](Bytes& b) { b.resize(litter + 1000); }, kTruncatedRecord},
        {"detail flag 0", [=](Bytes& b) { b[details] = 0; }, kUnknownDetailFlag},
        {"detail flag 2", [=](Bytes& b) { b[details] = 2; }, kUnknownDetailFlag},
        {"detail kind 8", [=](Bytes& b) { b[details + 1] = 8; }, kInvalidPartDetail},
        {"last byte missing", [](Bytes& b) { b.pop_back(); }, kTruncatedRecord},
        {"details for one part of two", [=](Bytes& b) { b.resize(details + 1 + 24); },
         kTruncatedRecord},
        {"one byte appended", [](Bytes& b) { b.push_back(0); }, kTrailingBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        c.mutate(bytes);
        const auto read = read_client_tile(bytes);
        // error() may only be asked of a failed result, so this assertion stands before it. A case
        // that reads without failure ends the whole test, and SCOPED_TRACE tells which one it was.
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.expected);
    }
}

TEST(ReadClientTile, PartDetailsAreOptionalAfterTheLitterByte) {
    ClientTile tile = packgen::empty_client_tile(kKey);
    Bytes bytes = packgen::write_client_tile(tile);
    ASSERT_EQ(bytes.back(), 0);  // no litter map, and the file ends there
    ASSERT_TRUE(read_client_tile(bytes).has_value());
    // Details are left out by ending the file, not by a flag of 0: the added zero counts as a
    // remaining byte and is refused as an unknown flag.
    bytes.push_back(0);
    EXPECT_EQ(read_client_tile(bytes).error(), kUnknownDetailFlag);
    bytes.back() = 1;  // details for no parts
    EXPECT_TRUE(read_client_tile(bytes).has_value());
}

// The edited tile is written to bytes and read back, so a case can fail in the reader before check
// sees it. That is why 256 scatter plants give kInvalidSectionLength here and not the
// kUnknownScatterPlant of check.
TEST(ClientTileCheck, AppliesEachRuleThroughTheFile) {
    struct Case {
        const char* name;
        std::function<void(ClientTile&)> edit;
        Refusal expected;  // empty: accepted
    };
    const auto chunk_with = [](std::array<std::uint8_t, 4> layers,
                               std::array<std::uint8_t, 4> weights) {
        // Capturing by value lets the returned function outlive the two arrays passed in. Sample
        // 80 is the last of the 81, so the check has to go through the whole chunk to see the
        // weights.
        return [=](ClientTile& t) {
            t.chunks[40].layers = layers;
            t.chunks[40].samples[80] = weights;
        };
    };
    // Many cases stand on either side of a limit. The sample has two scatter plants, two textures
    // and two water looks, so cover 0x0201 (index 2), part texture 2 and water cell 3 are the
    // first values refused. Night texture 2 and water cell 2 still pass, because those two are
    // stored as an index plus one with 0 for none.
    const Case cases[] = {
        {"weights 255, 0, 0, 0 on one layer", chunk_with({3, 255, 255, 255}, {255, 0, 0, 0}), {}},
        {"weights 254, 1, 0, 0 on one layer", chunk_with({3, 255, 255, 255}, {254, 1, 0, 0}),
         kSplatWeights},
        {"weights summing to 256", chunk_with({3, 4, 255, 255}, {254, 2, 0, 0}), kSplatWeights},
        {"weights on slots 0 and 3", chunk_with({3, 255, 255, 9}, {200, 0, 0, 55}), {}},
        {"255 scatter plants", [](ClientTile& t) { t.scatter_plants.assign(255, 77); }, {}},
        {"256 scatter plants", [](ClientTile& t) { t.scatter_plants.assign(256, 77); },
         kInvalidSectionLength},
        {"a scatter plant 0", [](ClientTile& t) { t.scatter_plants[1] = 0; }, kUnknownScatterPlant},
        {"cover naming a missing scatter plant", [](ClientTile& t) { t.ground_cover[5] = 0x0201; },
         kUnknownScatterPlant},
        {"cover 0x0100 with no scatter plants",
         [](ClientTile& t) {
             // The whole cover grid is replaced, since a value left from the sample could name a
             // plant that has just been removed. An amount of 0 in the low byte makes the index 1
             // in the high byte irrelevant.
             t.scatter_plants.clear(), t.ground_cover.assign(kCornerSamples, 0x0100);
         },
         {}},
        {"cover 0x0101 with no scatter plants",
         [](ClientTile& t) {
             t.scatter_plants.clear(), t.ground_cover.assign(kCornerSamples, 0x0101);
         },
         kUnknownScatterPlant},
        {"a class 1 tree stage", [](ClientTile& t) { t.plant_sites[1].sites[0].state = 0x60; },
         plant::kInvalidInitialState},
        {"a class 0 stage 6 site",
         [](ClientTile& t) { t.plant_sites[0].sites[0].state = 0x60; },
         {}},
        {"a site on an unused slot", [](ClientTile& t) { t.plant_sites[0].sites[0].state = 0x02; },
         plant::kInvalidInitialState},
        {"an empty site in a class with no slot",
         [](ClientTile& t) {
             // State 0xF0 has 15 in its upper four bits and slot 0 in the lower ones. Such an
             // empty site passes the state check without a used slot, so the refusal has to come
             // from the separate slot test in ClientTile::check.
             t.plant_sites[3] = plant::bucket_sites({{5, {1.0f, 0.0f, 1.0f}, 0xF0}});
         },
         kSitesWithoutSlot},
        {"a site outside its chunk",
         [](ClientTile& t) { t.plant_sites[1].sites[0].position.x = 40.0f; }, plant::kSiteOutside},
        {"anchor species 0", [](ClientTile& t) { t.anchors[0].species = 0; }, kInvalidAnchor},
        {"anchor variant 3", [](ClientTile& t) { t.anchors[1].variant = 3; }, kInvalidAnchor},
        {"anchor scale 0", [](ClientTile& t) { t.anchors[1].scale = 0.0f; }, kInvalidAnchor},
        {"anchor scale infinite", [](ClientTile& t) { t.anchors[1].scale = kInf; }, kInvalidAnchor},
        {"anchor position NaN", [](ClientTile& t) { t.anchors[0].position.y = kNaN; },
         kInvalidAnchor},
        {"part texture past the textures", [](ClientTile& t) { t.parts[0].texture = 2; },
         kInvalidStaticPart},
        {"part indices 0, 1, 3 of 3 vertices",
         [](ClientTile& t) {
             // Three indices make a whole triangle, so only the value 3 is at fault: three
             // vertices allow 0 to 2.
             t.parts[1].vertices.resize(3), t.parts[1].indices = {0, 1, 3};
         },
         kInvalidStaticPart},
        {"part without indices", [](ClientTile& t) { t.parts[1].indices.clear(); },
         kInvalidStaticPart},
        {"part with a partial triangle", [](ClientTile& t) { t.parts[1].indices.pop_back(); },
         kInvalidStaticPart},
        {"part without vertices",
         [](ClientTile& t) { t.parts[1].vertices.clear(), t.parts[1].indices.clear(); },
         kInvalidStaticPart},
        {"part origin infinite", [](ClientTile& t) { t.parts[0].origin.z = -kInf; },
         kInvalidStaticPart},
        {"part uv NaN", [](ClientTile& t) { t.parts[0].vertices[3].uv[0] = kNaN; },
         kInvalidStaticPart},
        {"storey id 0", [](ClientTile& t) { t.storeys[0].id = 0; }, kInvalidStorey},
        {"storey of two points", [](ClientTile& t) { t.storeys[0].outline.resize(2); },
         kInvalidStorey},
        {"storey of 32 points",
         [](ClientTile& t) {
             t.storeys[0].outline.resize(32, {1.0f, 2.0f});
         },
         {}},
        {"storey of 33 points",
         [](ClientTile& t) {
             t.storeys[0].outline.resize(33, {1.0f, 2.0f});
         },
         kInvalidStorey},
        {"storey bottom at its top", [](ClientTile& t) { t.storeys[0].bottom = t.storeys[0].top; },
         kInvalidStorey},
        {"light colour negative", [](ClientTile& t) { t.lights[1].colour[0] = -0.01f; },
         kInvalidLight},
        {"light radius 0", [](ClientTile& t) { t.lights[1].radius = 0.0f; }, kInvalidLight},
        {"light param negative", [](ClientTile& t) { t.lights[1].light_param = -1.0f; },
         kInvalidLight},
        {"light param infinite", [](ClientTile& t) { t.lights[1].light_param = kInf; },
         kInvalidLight},
        {"sound radius infinite", [](ClientTile& t) { t.sounds[0].radius = kInf; }, kInvalidSound},
        {"sound position NaN", [](ClientTile& t) { t.sounds[0].position.x = kNaN; }, kInvalidSound},
        {"water cell equal to the look count",
         [](ClientTile& t) { t.water_look_cells[7] = 2; },
         {}},
        {"water cell one past the look count", [](ClientTile& t) { t.water_look_cells[7] = 3; },
         kInvalidWaterLook},
        {"water flow NaN", [](ClientTile& t) { t.water_looks[1].flow.z = kNaN; },
         kInvalidWaterLook},
        {"night texture 2 of 2", [](ClientTile& t) { t.parts[0].detail.night_texture = 2; }, {}},
        {"night texture 3 of 2", [](ClientTile& t) { t.parts[0].detail.night_texture = 3; },
         kInvalidPartDetail},
        {"detail range low above high", [](ClientTile& t) { t.parts[0].detail.range_low = 41.0f; },
         kInvalidPartDetail},
        {"detail range low negative", [](ClientTile& t) { t.parts[0].detail.range_low = -1.0f; },
         kInvalidPartDetail},
        {"detail range high infinite", [](ClientTile& t) { t.parts[0].detail.range_high = kInf; },
         kInvalidPartDetail},
        {"detail point NaN", [](ClientTile& t) { t.parts[1].detail.detail_point[2] = kNaN; },
         kInvalidPartDetail},
        {"blocker of no part in a tile without parts",
         [](ClientTile& t) { t.parts.clear(), t.camera_blockers[0].part = kNoBlockerPart; },
         {}},
        {"blocker of part 2 of 2", [](ClientTile& t) { t.camera_blockers[0].part = 2; },
         kInvalidBlocker},
        {"blocker extent 0", [](ClientTile& t) { t.camera_blockers[1].extent[1] = 0.0f; },
         kInvalidBlocker},
        {"zone flag 2", [](ClientTile& t) { t.camera_zones[0].flag = 2; }, kInvalidZone},
        {"zone top NaN", [](ClientTile& t) { t.camera_zones[0].top = kNaN; }, kInvalidZone},
        {"zone point infinite", [](ClientTile& t) { t.camera_zones[0].outline[2].x = kInf; },
         kInvalidZone},
        {"first failure in check order: splats before anchors",
         [](ClientTile& t) {
             // Both faults get past the reader. check goes through the chunks before the anchors,
             // so the weights, which add up to 1 and not 255, decide the text.
             t.anchors[0].species = 0, t.chunks[0].samples[0] = {1, 0, 0, 0};
         },
         kSplatWeights},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientTile tile = packgen::sample_client_tile(kKey);
        c.edit(tile);
        const auto read = read_client_tile(packgen::write_client_tile(tile));
        if (c.expected.empty()) {
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(*read, tile);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), c.expected);
        }
    }
}

// These tiles go straight to check, because a file could not carry the fault to it: a fixed grid,
// for instance, has no stored length that could be one short. An anchor of stage 9 gives
// kInvalidAnchor here, where the reader would have stopped it with kUnknownLifeStage.
TEST(ClientTileCheck, RefusesRecordsNoFileCanHold) {
    struct Case {
        const char* name;
        std::function<void(ClientTile&)> edit;
        Refusal expected;
    };
    const Case cases[] = {
        {"255 chunks", [](ClientTile& t) { t.chunks.pop_back(); }, kGridSizes},
        {"a short ground cover", [](ClientTile& t) { t.ground_cover.pop_back(); }, kGridSizes},
        {"a long ground normal grid", [](ClientTile& t) { t.ground_normals.emplace_back(); },
         kGridSizes},
        {"a short water cell grid", [](ClientTile& t) { t.water_look_cells.pop_back(); },
         kGridSizes},
        {"a chunk of 80 samples", [](ClientTile& t) { t.chunks[3].samples.pop_back(); },
         kChunkSampleCount},
        {"anchor stage 15", [](ClientTile& t) { t.anchors[0].stage = 15; }, kInvalidAnchor},
        {"anchor stage 9", [](ClientTile& t) { t.anchors[0].stage = 9; }, kInvalidAnchor},
        {"a texture short of its texels", [](ClientTile& t) { t.textures[1].texels.pop_back(); },
         kTextureSize},
        {"256 water looks", [](ClientTile& t) { t.water_looks.resize(256); }, kInvalidWaterLook},
        {"a litter map of 100 bytes", [](ClientTile& t) { t.litter->resize(100); },
         kInvalidLitterMap},
        {"65,537 sounds", [](ClientTile& t) { t.sounds.assign(65537, t.sounds[0]); },
         kTooManyRecords},
        {"a chunk table of 256 entries",
         [](ClientTile& t) { t.plant_sites[2].chunk_table.pop_back(); },
         plant::kChunkTableMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientTile tile = packgen::sample_client_tile(kKey);
        c.edit(tile);
        const auto checked = tile.check();
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error(), c.expected);
    }
}

TEST(OutlineOk, NeedsThreeToThirtyTwoFinitePointsAndARisingRange) {
    const std::vector<Vec2> three{{0, 0}, {1, 0}, {0, 1}};
    EXPECT_TRUE(client_tile::outline_ok(three, -1.0f, 1.0f));
    EXPECT_FALSE(client_tile::outline_ok(std::span(three).first(2), -1.0f, 1.0f));
    // 32 points on one spot and a height of a millionth are enough: only the count, finite values
    // and bottom below top matter.
    EXPECT_TRUE(client_tile::outline_ok(std::vector<Vec2>(32), 0.0f, 1e-6f));
    EXPECT_FALSE(client_tile::outline_ok(std::vector<Vec2>(33), 0.0f, 1.0f));
    EXPECT_FALSE(client_tile::outline_ok(three, 1.0f, 1.0f));
    EXPECT_FALSE(client_tile::outline_ok(three, -kInf, 1.0f));
    EXPECT_FALSE(client_tile::outline_ok(three, 0.0f, kNaN));
    EXPECT_FALSE(client_tile::outline_ok(std::vector<Vec2>{{0, 0}, {kNaN, 0}, {0, 1}}, 0.0f, 1.0f));
}

TEST(TreeClientTile, PutsOneClassZeroSiteOnTheGridCellOfEachTree) {
    // The trees are listed in no grid order, so finding each one again shows that the sites were
    // filed under their chunks. The second and fourth stand close together in one corner, on cells
    // 0 and 1, and must stay apart. The number after the position is the stage.
    const std::vector<packgen::TreePlacement> trees{{{511.9f, 30.0f, 0.0f}, 6, {}},
                                                    {{0.0f, 10.0f, 0.0f}, 0, {}},
                                                    {{100.3f, 12.5f, 260.0f}, 3, {}},
                                                    {{5.1f, 10.0f, 0.2f}, 6, {}}};
    const ClientTile tile = packgen::tree_client_tile(kKey, 4242, trees);
    const auto read = read_client_tile(packgen::write_client_tile(tile));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, tile);
    EXPECT_EQ(read->slot_tables[0][0], 4242);
    const auto& sites = read->plant_sites[0];
    ASSERT_EQ(sites.sites.size(), trees.size());
    for (std::size_t c = 1; c < plant::kClassCount; ++c)
        EXPECT_TRUE(read->plant_sites[c].sites.empty());

    // Each tree is found in its chunk's slice, on its grid cell, with its stage and slot 0.
    for (const auto& tree : trees) {
        SCOPED_TRACE(::testing::Message()
                     << "tree at " << tree.position.x << ", " << tree.position.z);
        // The lookup goes through the tree's own chunk and not the whole list, so a site filed
        // under a wrong chunk is not found even though it exists.
        const auto slice =
            plant::chunk_sites(sites, plant::chunk_of(tree.position.x, tree.position.z));
        const std::uint32_t cell = packgen::tree_grid_index(tree.position.x, tree.position.z);
        const auto found = std::find_if(slice.begin(), slice.end(), [&](const plant::PlantSite& s) {
            return s.grid_index == cell;
        });
        ASSERT_NE(found, slice.end());
        EXPECT_EQ(found->position, tree.position);
        // The stage goes into the upper four bits: stage 6 gives 0x60 and stage 3 gives 0x30.
        EXPECT_EQ(found->state, tree.stage << 4);
    }
    // A row holds 102 cells, so the index is row x 102 + column. x = 511.9 in row 0 gives column
    // 101, z = 511.9 in column 0 gives 101 x 102 = 10,302, and x = 5.1 is already in column 1.
    EXPECT_EQ(packgen::tree_grid_index(511.9f, 0.0f), 101u);
    EXPECT_EQ(packgen::tree_grid_index(0.0f, 511.9f), 101u * 102);
    EXPECT_EQ(packgen::tree_grid_index(5.1f, 0.2f), 1u);
}

}  // namespace
}  // namespace qm::formats
