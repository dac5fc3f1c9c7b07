// test-labels: formats
#include "qm_formats/continent.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "qm_formats/testing/byte_edits.hpp"
#include "tools/packgen/continent_writer.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::continent {
namespace {

using Bytes = std::vector<std::uint8_t>;
using formats::kNonzeroReserved;
using formats::kTrailingBytes;
using formats::kTruncatedRecord;

// Used by the validation cases to show that a value can pass a plain sign check and still be
// refused for not being finite.
constexpr float kInf = std::numeric_limits<float>::infinity();

// The prism is a 4 by 4 square around the origin. Its platform_id has to equal the id of the
// platform that holds it, because validation refuses a prism that names no platform or another
// one, so a caller passes the same number to both.
tile::Prism deck(std::uint64_t id, std::uint64_t platform) {
    tile::Prism prism;
    prism.id = id;
    prism.vertex_count = 4;
    prism.vertices[0] = {-2.0f, -2.0f};
    prism.vertices[1] = {2.0f, -2.0f};
    prism.vertices[2] = {2.0f, 2.0f};
    prism.vertices[3] = {-2.0f, 2.0f};
    prism.y_min = -0.5f;
    prism.top = {0.0f, 0.0f, 0.0f};
    prism.platform_id = platform;
    return prism;
}

// Stages 2 to 7 get a radius of 0.1 times the stage and a height equal to the stage, so stage 5
// has radius 0.5 and height 5. Stage 0 gets just a height and stage 1 is left as constructed,
// because a trunk that early may not have a radius that collides.
TreeSpecies oak(std::uint16_t code) {
    TreeSpecies species;
    species.code = code;
    for (std::size_t stage = 2; stage < 8; ++stage) {
        species.trunks[stage] = {0.1f * static_cast<float>(stage), static_cast<float>(stage)};
    }
    species.trunks[0].height = 0.2f;
    species.log_size = {0.4f, 0.4f, 5.0f};
    return species;
}

// A valid continent with one no-fly area, one platform of one prism and two path nodes, and two
// species. The byte offsets in the refusal test follow from these counts, and the validation cases
// change these very elements by index, so a change here has to be carried into both.
Continent sample_continent() {
    Continent continent;
    continent.flight_ceiling = 400.0f;
    NoFlyArea area;
    area.id = 77;
    area.vertex_count = 3;
    area.vertices[0] = {0.0f, 0.0f};
    area.vertices[1] = {50.0f, 0.0f};
    area.vertices[2] = {0.0f, 50.0f};
    continent.no_fly_areas.push_back(area);
    Platform platform;
    platform.id = 9;
    platform.prisms.push_back(deck(5, 9));
    // A node is position, heading, wait ticks and travel ticks. The period is the sum of the waits
    // and travels, here 2 + 4 + 0 + 4 = 10 ticks, and it must not be zero.
    platform.path = {{{10.0f, 2.0f, 10.0f}, 65000, 2, 4}, {{30.0f, 2.0f, 10.0f}, 500, 0, 4}};
    continent.platforms.push_back(platform);
    continent.log_flag = 1;
    continent.tree_species = {oak(3), oak(8)};
    return continent;
}

// The writer and the reader are checked against each other here, which would miss a mistake they
// share. The fixed bytes in the next test cover that.
TEST(Continent, RoundTripsThroughTheWriter) {
    const Continent continent = sample_continent();
    const Bytes bytes = packgen::write_continent(continent);
    // In file order: header, ceiling, area count, one area, platform count, then the platform (id,
    // prism count, prism, node count, two nodes), the log flag with its reserved bytes, the
    // species count and two species. That makes 96 + 192 + 8 + 160 = 456 bytes.
    EXPECT_EQ(bytes.size(), 8u + 4 + 4 + 76 + 4 + (8 + 4 + 128 + 4 + 2 * 24) + 4 + 4 + 2 * 80);
    const auto read = read_continent(bytes);
    // The message is evaluated only when the assertion fails, so error() is not called on a result
    // that holds a value.
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, continent);
}

TEST(Continent, StoredRecordsMatchTheDocumentedOffsets) {
    const Bytes header = {'Q', 'M', 'C', 'N', 3, 0, 0, 0};
    const Bytes bytes = packgen::write_continent(Continent{});
    // Byte 4 holds the version, 3, with its low byte first, and the bytes after it are zero.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), header);

    packgen::ByteWriter node;
    // The numbers have distinct bytes so that a swapped byte order or field order shows up. The
    // heading 0x1234 is stored as 34 12 and is followed by two reserved zeros, which put the wait
    // at byte 16 and the travel at byte 20 of the 24.
    packgen::write_path_node(node, {{1.0f, 2.0f, 3.0f}, 0x1234, 0x01020304, 7});
    const Bytes expected_node = {0,    0,    0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40,
                                 0x34, 0x12, 0,    0,    4, 3, 2, 1,    7, 0, 0,    0};
    EXPECT_EQ(node.view(), expected_node);

    packgen::ByteWriter area;
    packgen::write_no_fly_area(area, sample_continent().no_fly_areas[0]);
    ASSERT_EQ(area.size(), 76u);
    // The vertex count follows the 8-byte id. The corners start at byte 12 and take 8 bytes each,
    // so byte 20 is the x of the second corner, which the sample sets to 50.
    EXPECT_EQ(area.view()[8], 3);
    float x1;
    std::memcpy(&x1, area.view().data() + 20, 4);
    EXPECT_EQ(x1, 50.0f);

    packgen::ByteWriter species;
    packgen::write_tree_species(species, oak(0x0102));
    ASSERT_EQ(species.size(), 80u);
    // The code 0x0102 is stored low byte first. The last four of the 80 bytes hold the third log
    // size, 5.
    EXPECT_EQ(species.view()[0], 0x02);
    float log_length;
    std::memcpy(&log_length, species.view().data() + 76, 4);
    EXPECT_EQ(log_length, 5.0f);
}

using formats::testing::first;
using formats::testing::patched;

// The body after the no-fly areas, with `count` platforms of `platform_bytes` each.
Bytes with_platforms(std::uint32_t count, const Bytes& platform_bytes) {
    packgen::ByteWriter out;
    out.header(kContinentMagic, kContinentVersion);
    out.f32(100.0f);
    out.u32(0);
    out.u32(count);
    // With 4097 platforms of 16 bytes this loop writes 65552 bytes, so the count cannot be refused
    // for a lack of bytes and the limit itself is what the test reaches.
    for (std::uint32_t i = 0; i < count; ++i) out.bytes(platform_bytes);
    out.zeros(8);  // log flag, reserved, no species
    return std::move(out).take();
}

// Each case damages the valid bytes or builds its own input, and names the refusal that must come
// first. Moving a check in the reader can change which refusal wins, even though the input is
// still refused.
TEST(Continent, ReaderRefusesInCheckOrder) {
    const Bytes valid = packgen::write_continent(sample_continent());
    // The first area follows the 8-byte header, the ceiling and the area count, 8 + 4 + 4 = 16.
    // The later offsets build on it: platform 96, path length 236, log flag 288 and first species
    // 296.
    constexpr std::size_t kAreaAt = 16;
    constexpr std::size_t kPlatformAt = kAreaAt + 76 + 4;
    // This is the position of the path length, not of the first node. The nodes start 4 bytes
    // later, which is why the cases below add 4.
    constexpr std::size_t kNodesAt = kPlatformAt + 8 + 4 + 128;
    constexpr std::size_t kLogFlagAt = kNodesAt + 4 + 2 * 24;
    constexpr std::size_t kSpeciesAt = kLogFlagAt + 8;
    // Zeros carry no valid magic, so getting the magic's refusal instead of the size's shows that
    // the largest size is itself allowed.
    Bytes max_size(kMaxContinentSize, 0);
    // The id 1 in 8 bytes, no prisms and no path nodes: 16 bytes, the shortest a stored platform
    // can be.
    const Bytes empty_platform = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes zero_period = valid;  // both nodes: wait and travel 0
    // The wait starts at byte 16 of a node and the travel follows it, so eight zeros clear both.
    // Both nodes have to be cleared, since one tick left in either would keep the period above
    // zero.
    std::fill_n(zero_period.begin() + kNodesAt + 4 + 16, 8, 0);
    std::fill_n(zero_period.begin() + kNodesAt + 4 + 24 + 16, 8, 0);
    struct Case {
        const char* name;
        Bytes input;
        Refusal expected;
    };
    // Counts are patched low byte first: {0, 1} is 256, {1, 1} is 257, {1, 4} is 1025 and {1, 0,
    // 1, 0} is 65537. A path length of 10 needs 240 bytes where 216 remain; 9 would just fit. The
    // log flag case breaks the flag and a reserved byte together to show that the flag is checked
    // first. With the last byte removed, 159 bytes are left for two species of 80, so the count is
    // refused rather than the record called truncated.
    const Case cases[] = {
        {"largest size, past the size step", max_size, kUnsupportedContinent},
        {"one byte over the limit", Bytes(kMaxContinentSize + 1, 0), kContinentTooLarge},
        {"empty", {}, kTruncatedRecord},
        {"wrong magic", patched(valid, 3, {'X'}), kUnsupportedContinent},
        {"five bytes", first(valid, 5), kTruncatedRecord},
        {"version 2", patched(valid, 4, {2}), kUnsupportedContinent},
        {"reserved header byte", patched(valid, 7, {1}), kNonzeroReserved},
        {"fifteen bytes", first(valid, 15), kTruncatedRecord},
        {"no-fly count past the bytes", patched(valid, 12, {0, 1}), kInvalidNoFlyCount},
        {"no-fly count over the limit", patched(valid, 12, {1, 0, 1, 0}), kInvalidNoFlyCount},
        {"no-fly reserved byte", patched(valid, kAreaAt + 10, {1}), kNonzeroReserved},
        {"platform count cut", first(valid, kPlatformAt - 2), kTruncatedRecord},
        {"platform count 4097 with room", with_platforms(4097, empty_platform),
         kInvalidPlatformCount},
        {"platform count past the bytes", patched(valid, kPlatformAt - 4, {0xFF}),
         kInvalidPlatformCount},
        {"platform prism count 257", patched(valid, kPlatformAt + 8, {1, 1}),
         kInvalidPlatformPrismCount},
        {"platform prism kind", patched(valid, kPlatformAt + 12 + 9, {7}),
         tile::kUnknownColliderKind},
        {"path length 1025", patched(valid, kNodesAt, {1, 4}), kInvalidPathLength},
        {"path length past the bytes", patched(valid, kNodesAt, {10}), kInvalidPathLength},
        {"node reserved byte", patched(valid, kNodesAt + 4 + 14, {1}), kNonzeroReserved},
        {"log flag 2 before its reserved bytes", patched(valid, kLogFlagAt, {2, 1}),
         kInvalidLogFlag},
        {"log reserved byte", patched(valid, kLogFlagAt + 3, {1}), kNonzeroReserved},
        {"log reserved cut", first(valid, kLogFlagAt + 2), kTruncatedRecord},
        {"species count cut", first(valid, kSpeciesAt - 1), kTruncatedRecord},
        {"species count over the limit", patched(valid, kSpeciesAt - 4, {1, 0, 1, 0}),
         kInvalidSpeciesCount},
        {"species reserved byte", patched(valid, kSpeciesAt + 2, {1}), kNonzeroReserved},
        {"last byte removed: the species no longer fit", first(valid, valid.size() - 1),
         kInvalidSpeciesCount},
        {"one byte appended",
         [&] {
             // The byte goes onto a copy, because the other cases still need the valid bytes as
             // they are.
             Bytes b = valid;
             b.push_back(0);
             return b;
         }(),
         kTrailingBytes},
        {"zero period, refused before any pose", zero_period, kZeroPeriod},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_continent(c.input);
        // This has to be an assertion that ends the test, since error() may not be called on a
        // result that holds a value.
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.expected);
    }
}

// These cases change a continent in memory, so they reach the content rules without going through
// the byte checks. An empty expected refusal means that the changed continent must still be valid.
TEST(Continent, ValidationInOrder) {
    struct Case {
        const char* name;
        // A plain function pointer takes lambdas without captures, so a change can depend on
        // nothing but the continent it is given and the constants.
        void (*change)(Continent&);
        Refusal expected;
    };
    const Case cases[] = {
        {"infinite ceiling", [](Continent& c) { c.flight_ceiling = kInf; }, kCeilingNotFinite},
        {"negative ceiling", [](Continent& c) { c.flight_ceiling = -10.0f; }, {}},
        {"no-fly id 0", [](Continent& c) { c.no_fly_areas[0].id = 0; }, kNoFlyIds},
        {"no-fly id twice", [](Continent& c) { c.no_fly_areas.push_back(c.no_fly_areas[0]); },
         kNoFlyIds},
        {"no-fly footprint",
         [](Continent& c) {
             // The area has three corners, so slot 3 is unused. The value -0.0 compares equal to 0
             // but has its sign bit set, and it is refused: unused slots must be zero in their
             // bits.
             c.no_fly_areas[0].vertices[3] = {-0.0f, 0.0f};
         },
         tile::kUnusedVerticesNonzero},
        {"too many no-fly areas",
         [](Continent& c) { c.no_fly_areas.assign(kMaxNoFlyAreas + 1, c.no_fly_areas[0]); },
         kTooManyNoFlyAreas},
        {"platform id 0", [](Continent& c) { c.platforms[0].id = 0; }, kPlatformIdZero},
        {"no prisms", [](Continent& c) { c.platforms[0].prisms.clear(); }, kPlatformPrismCount},
        {"257 prisms", [](Continent& c) { c.platforms[0].prisms.resize(257, deck(1, 9)); },
         kPlatformPrismCount},
        {"prism check first", [](Continent& c) { c.platforms[0].prisms[0].vertex_count = 2; },
         tile::kPrismVertexCount},
        {"water prism",
         [](Continent& c) { c.platforms[0].prisms[0].kind = tile::ColliderKind::water_volume; },
         kPlatformPrismRules},
        {"switched prism", [](Continent& c) { c.platforms[0].prisms[0].switch_id = 4; },
         kPlatformPrismRules},
        {"prism without a platform",
         [](Continent& c) { c.platforms[0].prisms[0].platform_id.reset(); }, kPlatformPrismRules},
        {"prism of another platform",
         [](Continent& c) { c.platforms[0].prisms[0].platform_id = 10; }, kPlatformPrismRules},
        {"prism id twice in a platform",
         [](Continent& c) { c.platforms[0].prisms.push_back(deck(5, 9)); },
         kDuplicatePlatformPrism},
        {"prism id 5 in two platforms",
         [](Continent& c) {
             // The copy keeps prism id 5, but its prism has to name the new platform 10 or the
             // ownership rule would refuse it first. Prism ids need to be unique within one
             // platform, not across the continent.
             Platform other = c.platforms[0];
             other.id = 10;
             other.prisms[0].platform_id = 10;
             c.platforms.push_back(other);
         },
         {}},
        {"no path", [](Continent& c) { c.platforms[0].path.clear(); }, kPathNodeCount},
        {"1025 nodes",
         [](Continent& c) { c.platforms[0].path.resize(1025, c.platforms[0].path[0]); },
         kPathNodeCount},
        {"NaN node", [](Continent& c) { c.platforms[0].path[1].position.y = std::nanf(""); },
         kPathPositionsNotFinite},
        {"zero period",
         [](Continent& c) {
             // A zero wait or a zero travel is fine on its own, as the sample's second node shows.
             // What is refused is a sum of zero over the whole path.
             for (auto& node : c.platforms[0].path) node.wait_ticks = node.travel_ticks = 0;
         },
         kZeroPeriod},
        {"one node resting",
         [](Continent& c) {
             // One node is enough, and with no travel its 10 ticks of waiting make the period.
             c.platforms[0].path = {{{1.0f, 2.0f, 3.0f}, 7, 10, 0}};
         },
         {}},
        {"period past 32 bits",
         [](Continent& c) {
             // Four values of 4294967295 add up to 17179869180, which does not fit 32 bits and is
             // accepted.
             for (auto& node : c.platforms[0].path)
                 node.wait_ticks = node.travel_ticks = 0xFFFF'FFFF;
         },
         {}},
        {"duplicate platform id", [](Continent& c) { c.platforms.push_back(c.platforms[0]); },
         kDuplicatePlatformId},
        {"too many platforms",
         [](Continent& c) { c.platforms.assign(kMaxPlatforms + 1, c.platforms[0]); },
         kTooManyPlatforms},
        {"species 3, 3",
         [](Continent& c) {
             // Species codes must rise strictly. The sample's 3, 8 passes, while an equal pair is
             // refused just as a falling one is.
             c.tree_species = {oak(3), oak(3)};
         },
         kSpeciesUnsorted},
        {"species 3, 2",
         [](Continent& c) {
             c.tree_species = {oak(3), oak(2)};
         },
         kSpeciesUnsorted},
        {"sapling radius 0.5", [](Continent& c) { c.tree_species[1].trunks[1].radius = 0.5f; },
         kYoungTrunkCollides},
        {"planted radius -1", [](Continent& c) { c.tree_species[0].trunks[0].radius = -1.0f; },
         kInvalidTrunkSize},
        {"planted radius NaN",
         [](Continent& c) { c.tree_species[0].trunks[0].radius = std::nanf(""); },
         kInvalidTrunkSize},
        {"sapling height infinite", [](Continent& c) { c.tree_species[0].trunks[1].height = kInf; },
         kInvalidTrunkSize},
        {"stage 2 radius -0.0",
         [](Continent& c) {
             // A radius of -0.0 counts as zero and not as negative, so the trunk is accepted.
             // Unlike the unused corner above, this goes by value and not by bits.
             c.tree_species[0].trunks[2] = {-0.0f, 3.0f};
         },
         {}},
        {"stage 2 radius 0 height 0",
         [](Continent& c) {
             // Without a radius the height may be zero too. The next case gives the same zero
             // height a radius of 0.3, and then it is refused.
             c.tree_species[0].trunks[2] = {0.0f, 0.0f};
         },
         {}},
        {"stage 2 radius 0.3 height 0",
         [](Continent& c) {
             c.tree_species[0].trunks[2] = {0.3f, 0.0f};
         },
         kInvalidTrunkSize},
        {"stage 7 radius negative",
         [](Continent& c) { c.tree_species[0].trunks[7].radius = -0.1f; }, kInvalidTrunkSize},
        {"stage 5 radius infinite", [](Continent& c) { c.tree_species[0].trunks[5].radius = kInf; },
         kInvalidTrunkSize},
        {"log size negative", [](Continent& c) { c.tree_species[0].log_size[2] = -1.0f; },
         kInvalidLogSize},
        {"log size NaN", [](Continent& c) { c.tree_species[0].log_size[0] = std::nanf(""); },
         kInvalidLogSize},
        {"too many species", [](Continent& c) { c.tree_species.resize(kMaxTreeSpecies + 1); },
         kTooManySpecies},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh sample, so one change cannot hide or cause the refusal of
        // the next.
        Continent continent = sample_continent();
        c.change(continent);
        const auto valid = validate_continent(continent);
        if (c.expected.empty()) {
            EXPECT_TRUE(valid.has_value()) << valid.error();
        } else {
            ASSERT_FALSE(valid.has_value());
            EXPECT_EQ(valid.error(), c.expected);
        }
    }
}

TEST(PoseOnPath, FollowsThePathsExample) {
    // The first node rests for ticks 0 to 2 and travels until 6. The second has no wait, so the
    // way back runs from 6 to 10, where the period starts again.
    const std::vector<PathNode> path = {{{0.0f, 0.0f, 0.0f}, 65000, 2, 4},
                                        {{8.0f, 4.0f, -4.0f}, 500, 0, 4}};
    // Times are counted in fractions of a tick, kTickFraction to the tick.
    constexpr std::uint64_t kTick = kTickFraction;
    struct Case {
        std::uint64_t t;
        PathPose expected;
    };
    // From heading 65000 to 500 the short way is 1036 forward, through the wrap at 65536. Halfway,
    // at tick 4, that is 65000 + 518 = 65518; three quarters along, at tick 5, it is 65777, which
    // wraps to 241. The last case is 1000 whole periods later and must equal tick 4.
    const Case cases[] = {
        {0, {{0.0f, 0.0f, 0.0f}, 65000}},
        {1 * kTick, {{0.0f, 0.0f, 0.0f}, 65000}},
        {4 * kTick, {{4.0f, 2.0f, -2.0f}, 65518}},
        {5 * kTick, {{6.0f, 3.0f, -3.0f}, 241}},
        {6 * kTick, {{8.0f, 4.0f, -4.0f}, 500}},    // B has no wait: on its way back at once
        {8 * kTick, {{4.0f, 2.0f, -2.0f}, 65518}},  // 500 back to 65000 the short way
        {10 * kTick, {{0.0f, 0.0f, 0.0f}, 65000}},
        {1000 * 10 * kTick + 4 * kTick, {{4.0f, 2.0f, -2.0f}, 65518}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(pose_on_path(path, c.t), c.expected);
    }
}

TEST(PoseOnPath, RestsJumpsAndTurnsTheShortWay) {
    const std::vector<PathNode> resting = {{{1.0f, 2.0f, 3.0f}, 7, 10, 0}};
    // A single node gives the same pose at every time tried, up to the largest 64-bit value.
    for (const std::uint64_t t : {std::uint64_t{0}, std::uint64_t{123456789}, ~std::uint64_t{0}}) {
        EXPECT_EQ(pose_on_path(resting, t), (PathPose{{1.0f, 2.0f, 3.0f}, 7}));
    }
    // With no travel time the pose holds the first node through the last fraction of its wait and
    // is at the second node exactly one tick in, with nothing between.
    const std::vector<PathNode> jumping = {{{0.0f, 0.0f, 0.0f}, 0, 1, 0},
                                           {{5.0f, 0.0f, 0.0f}, 9, 1, 0}};
    EXPECT_EQ(pose_on_path(jumping, kTickFraction - 1).position.x, 0.0f);
    EXPECT_EQ(pose_on_path(jumping, kTickFraction), (PathPose{{5.0f, 0.0f, 0.0f}, 9}));

    // Exactly half a turn apart: the difference is -32768 both ways, so each leg turns backwards.
    const std::vector<PathNode> half_turn = {{{0.0f, 0.0f, 0.0f}, 0, 0, 2},
                                             {{0.0f, 0.0f, 0.0f}, 32768, 0, 2}};
    // Halfway through the first leg the heading is 0 - 16384, which wraps to 49152. Halfway
    // through the second, at tick 3, it is 32768 - 16384 = 16384.
    EXPECT_EQ(pose_on_path(half_turn, kTickFraction).heading, 49152);
    EXPECT_EQ(pose_on_path(half_turn, 3 * kTickFraction).heading, 16384);

    // The longest travel: the heading product stays within 64 bits.
    const std::vector<PathNode> longest = {{{0.0f, 0.0f, 0.0f}, 0, 0, 0xFFFF'FFFF},
                                           {{0.0f, 0.0f, 0.0f}, 32768, 0, 1}};
    // One fraction before arrival the turn is just short of -32768. Dropping the remainder towards
    // zero gives -32767, which wraps to 32769; rounding down would already give 32768.
    const std::uint64_t near_end = std::uint64_t{0xFFFF'FFFF} * kTickFraction - 1;
    EXPECT_EQ(pose_on_path(longest, near_end).heading, 32769);
}

// pose_on_path returns a plain pose and has no refusal to report, so a path that validation would
// have refused ends the process. EXPECT_DEATH runs the call in a child process and matches the
// text it prints.
TEST(PoseOnPathDeathTest, StopsOnPathsTheChecksRefuse) {
    EXPECT_DEATH(pose_on_path({}, 0), "empty path");
    const std::vector<PathNode> still = {{{0.0f, 0.0f, 0.0f}, 0, 0, 0}};
    EXPECT_DEATH(pose_on_path(still, 0), "zero period");
}

}  // namespace
}  // namespace qm::continent
