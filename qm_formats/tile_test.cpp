// test-labels: formats
#include "qm_formats/tile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "qm_formats/testing/byte_edits.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::tile {
namespace {

using Bytes = std::vector<std::uint8_t>;
using formats::kNonzeroReserved;
using formats::kTrailingBytes;
using formats::kTruncatedRecord;

constexpr float kInf = std::numeric_limits<float>::infinity();
// The bit positions are spelled out here and not taken from the header, so a change of the
// library's constants makes these tests fail.
constexpr std::uint64_t kTree = std::uint64_t{1} << 63;
constexpr std::uint64_t kLog = std::uint64_t{1} << 62;

// A square of side size with its low corner at (x0, z0), reaching from height 0 to a level top at
// 3. With ordinary arguments it passes Prism::check as it stands, so a test can break one rule at
// a time.
Prism box_prism(std::uint64_t id, float x0, float z0, float size = 2.0f) {
    Prism prism;
    prism.id = id;
    prism.vertex_count = 4;
    prism.vertices[0] = {x0, z0};
    prism.vertices[1] = {x0 + size, z0};
    prism.vertices[2] = {x0 + size, z0 + size};
    prism.vertices[3] = {x0, z0 + size};
    prism.y_min = 0.0f;
    prism.top = {0.0f, 0.0f, 3.0f};
    return prism;
}

// A valid cylinder at (10, 10), half a unit in radius and 4 high. Its kind stays solid and it has
// no switch or platform, which the trunk switch cases rely on.
Cylinder post(std::uint64_t id) {
    Cylinder cylinder;
    cylinder.id = id;
    cylinder.x = 10.0f;
    cylinder.z = 10.0f;
    cylinder.radius = 0.5f;
    cylinder.bottom = 0.0f;
    cylinder.top = 4.0f;
    return cylinder;
}

// Fills the optional parts too, with water, a prism and a cylinder, and makes single samples and
// cells differ from their neighbours, so a section lost or moved on the way shows up in a
// comparison. Ids 1 and 2 are used; a collider added with either is a duplicate.
ServerTile sample_tile() {
    ServerTile tile = packgen::flat_tile({-2, 7}, 1.5f);
    tile.ground[5] = 2.25f;
    packgen::set_cell(tile.blocked, 3, 5);
    WaterLayer water;
    packgen::set_cell(water.cells, 127, 127);
    water.heights.assign(kSampleCount, 0.5f);
    tile.water = water;
    tile.prisms.push_back(box_prism(1, -1020.0f, 3590.0f));
    tile.cylinders.push_back(post(2));
    return tile;
}

TEST(ServerTile, RoundTripsThroughTheWriter) {
    const ServerTile tile = sample_tile();
    const Bytes bytes = packgen::write_server_tile(tile);
    EXPECT_EQ(bytes.size(),
              20 + 4 * kSampleCount + 2 * kCellBitsSize + 4 * kSampleCount + 4 + 128 + 4 + 48);
    const auto read = read_server_tile(bytes);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, tile);
    EXPECT_TRUE(cell_flag(read->blocked, 3, 5));
    EXPECT_FALSE(cell_flag(read->blocked, 4, 5));

    // A version 1 tile without water lacks one bit set, one height array and the cylinder count,
    // and the size below leaves them out.
    ServerTile dry = packgen::flat_tile({0, 0}, 0.0f, 1);
    dry.prisms.push_back(box_prism(9, 1.0f, 1.0f));
    const Bytes dry_bytes = packgen::write_server_tile(dry);
    EXPECT_EQ(dry_bytes.size(), 20 + 4 * kSampleCount + kCellBitsSize + 4 + 128);
    EXPECT_EQ(read_server_tile(dry_bytes), dry);
}

// The round trip above would still pass if writer and reader moved a field together, so this test
// pins the bytes themselves.
TEST(ServerTile, StoredRecordsMatchTheDocumentedOffsets) {
    // Each byte of the id differs, so p[0] = 0x08 and p[7] = 0x01 show that the low byte comes
    // first.
    Prism prism = box_prism(0x0102030405060708, 1.0f, 2.0f);
    prism.kind = ColliderKind::climb_surface;
    prism.surface_type = 0xBEEF;
    prism.switch_id = 0x1111;
    prism.platform_id = 0x2222;
    packgen::ByteWriter out;
    packgen::write_prism(out, prism);
    const Bytes& p = out.view();
    ASSERT_EQ(p.size(), 128u);
    const auto f32_at = [](const Bytes& b, std::size_t at) {
        float v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    EXPECT_EQ(p[0], 0x08);
    EXPECT_EQ(p[7], 0x01);
    EXPECT_EQ(p[8], 4);                     // vertex count
    EXPECT_EQ(p[9], 2);                     // kind
    EXPECT_EQ(p[10] | p[11] << 8, 0xBEEF);  // surface type
    EXPECT_EQ(f32_at(p, 24), 3.0f);         // top constant
    EXPECT_EQ(p[28] | p[29] << 8, 0x1111);  // switch id
    EXPECT_EQ(p[36] | p[37] << 8, 0x2222);  // platform id
    // Vertex i starts at 44 + 8 * i, so vertex 1 is at 52, and its x is 1 + 2 = 3. The eight slots
    // end at 108, where the reserved bytes begin.
    EXPECT_EQ(f32_at(p, 44), 1.0f);         // vertex 0 x
    EXPECT_EQ(f32_at(p, 48), 2.0f);         // vertex 0 z
    EXPECT_EQ(f32_at(p, 52), 3.0f);         // vertex 1 x
    EXPECT_EQ(Bytes(p.begin() + 108, p.end()), Bytes(20, 0));

    Cylinder cylinder = post(5);
    cylinder.kind = ColliderKind::water_volume;
    cylinder.switch_id = kTree;
    packgen::ByteWriter cyl;
    packgen::write_cylinder(cyl, cylinder);
    const Bytes& c = cyl.view();
    ASSERT_EQ(c.size(), 48u);
    EXPECT_EQ(c[8], 1);
    EXPECT_EQ(c[9], 0);
    EXPECT_EQ(f32_at(c, 20), 0.5f);  // radius
    EXPECT_EQ(f32_at(c, 28), 4.0f);  // top
    // The switch id fills bytes 32 to 39, low byte first, so bit 63 is the top bit of byte 39.
    EXPECT_EQ(c[39], 0x80);          // switch id bit 63
    EXPECT_EQ(Bytes(c.begin() + 40, c.end()), Bytes(8, 0));
}

using formats::testing::appended;
using formats::testing::first;
using formats::testing::patched;

TEST(ServerTile, ReaderRefusesInCheckOrder) {
    const Bytes valid = packgen::write_server_tile(sample_tile());
    // 20 + 66564 + 4096 + 66564 = 137244, which holds only for a tile with water, such as
    // sample_tile makes.
    constexpr std::size_t kPrismCountAt =
        20 + 4 * kSampleCount + 2 * kCellBitsSize + 4 * kSampleCount;
    // Past the prism count, the one prism and the cylinder count lies the first byte of the
    // cylinder record. The count itself sits four bytes earlier.
    constexpr std::size_t kCylinderAt = kPrismCountAt + 4 + 128 + 4;
    ServerTile v1 = packgen::flat_tile({0, 0}, 0.0f, 1);
    const Bytes v1_bytes = packgen::write_server_tile(v1);
    struct Case {
        const char* name;
        Bytes input;
        Refusal expected;
    };
    // Cases follow the order of the reader's steps. Four bytes with a wrong magic are unsupported,
    // not truncated, as the magic is judged before the rest of the header is asked for. Removing
    // the last byte leaves 47 of the cylinder's 48, so the section check refuses the count before
    // the record is read. The last three inputs are well formed as a layout, and their faults are
    // found by the validation at the end.
    const Case cases[] = {
        {"empty", {}, kTruncatedRecord},
        {"three bytes", first(valid, 3), kTruncatedRecord},
        {"wrong magic, four bytes", Bytes{'Q', 'M', 'T', 'X'}, kUnsupportedServerTile},
        {"five bytes", first(valid, 5), kTruncatedRecord},
        {"format version 2", patched(valid, 4, {2}), kUnsupportedServerTile},
        {"seven bytes", first(valid, 7), kTruncatedRecord},
        {"collision version 0", patched(valid, 6, {0, 0}), kUnsupportedCollisionVersion},
        {"collision version 3", patched(valid, 6, {3, 0}), kUnsupportedCollisionVersion},
        {"collision version 0x0101", patched(valid, 6, {1, 1}), kUnsupportedCollisionVersion},
        {"sixteen bytes", first(valid, 16), kTruncatedRecord},
        {"flags 2 with room for water", patched(valid, 16, {2}), kUnknownTileFlags},
        {"nineteen bytes", first(valid, 19), kTruncatedRecord},
        {"reserved byte 18", patched(valid, 18, {1}), kNonzeroReserved},
        {"ground cut", first(valid, 20 + 4 * kSampleCount - 1), kTruncatedRecord},
        {"blocked cells cut", first(valid, 20 + 4 * kSampleCount + 100), kTruncatedRecord},
        {"water heights cut", first(valid, kPrismCountAt - 2), kTruncatedRecord},
        {"prism count cut", first(valid, kPrismCountAt + 3), kTruncatedRecord},
        {"prism count 65537", patched(valid, kPrismCountAt, {1, 0, 1, 0}),
         kInvalidCollisionSection},
        {"prism count past the bytes", patched(valid, kPrismCountAt, {2, 0, 0, 0}),
         kInvalidCollisionSection},
        {"prism kind 3", patched(valid, kPrismCountAt + 4 + 9, {3}), kUnknownColliderKind},
        {"prism reserved byte", patched(valid, kPrismCountAt + 4 + 127, {1}), kNonzeroReserved},
        {"cylinder count cut", first(valid, kCylinderAt - 1), kTruncatedRecord},
        {"cylinder count past the bytes", patched(valid, kCylinderAt - 4, {2}),
         kInvalidCylinderSection},
        {"cylinder kind before its reserved byte", patched(valid, kCylinderAt + 8, {3, 1}),
         kUnknownColliderKind},
        {"cylinder reserved byte", patched(valid, kCylinderAt + 9, {1}), kNonzeroReserved},
        {"last byte removed: the cylinder count no longer fits", first(valid, valid.size() - 1),
         kInvalidCylinderSection},
        {"one byte appended", appended(valid, {0}), kTrailingBytes},
        {"version 1 followed by a cylinder count", appended(v1_bytes, {0, 0, 0, 0}),
         kTrailingBytes},
        {"NaN ground", patched(valid, 20 + 4 * 100, {0, 0, 0xC0, 0x7F}), kBadHeightSamples},
        {"infinite water height", patched(valid, kPrismCountAt - 4, {0, 0, 0x80, 0x7F}),
         kBadHeightSamples},
        {"bad prism", patched(valid, kPrismCountAt + 4 + 8, {2}), kPrismVertexCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_server_tile(c.input);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.expected);
    }
}

TEST(ServerTile, SizeAndColliderLimits) {
    ServerTile full = packgen::flat_tile({0, 0}, 0.0f);
    full.water = WaterLayer{{}, std::vector<float>(kSampleCount, 0.0f)};
    // Lays 65536 prisms on a 256 by 256 grid, half a unit wide at a spacing of 1: i = 257 goes to
    // (1, 1). Ids are i + 1 because 0 is refused.
    for (std::uint32_t i = 0; i < kMaxColliders; ++i) {
        full.prisms.push_back(
            box_prism(i + 1, static_cast<float>(i % 256), static_cast<float>(i / 256), 0.5f));
    }
    Bytes bytes = packgen::write_server_tile(full);
    ASSERT_EQ(bytes.size(), kMaxServerTileSize);
    const auto read = read_server_tile(bytes);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->prisms.size(), kMaxColliders);

    // Two faults at once, one byte too many and a bad magic; the size refusal must win.
    bytes.push_back(0);
    bytes[0] = 'X';
    EXPECT_EQ(read_server_tile(bytes).error(), kTileTooLarge) << "before the magic";

    // Dropping the water frees 68612 bytes, so adding a cylinder stays under the size limit and
    // the collider limit is what refuses it.
    ServerTile dry = full;
    dry.water.reset();
    Bytes one_more = packgen::write_server_tile(dry);
    // With no cylinders the count is the last four bytes, low byte first. The 48 bytes added next
    // make room for the record, so the count fails on the shared limit and not on missing bytes.
    one_more[one_more.size() - 4] = 1;  // cylinder count 1
    one_more.resize(one_more.size() + kStoredCylinderSize);
    EXPECT_EQ(read_server_tile(one_more).error(), kInvalidCylinderSection);

    dry.cylinders.push_back(post(kMaxColliders + 1));
    EXPECT_EQ(validate_server_tile(dry).error(), kTooManyColliders);
}

TEST(ServerTile, ValidationOfDecodedTiles) {
    struct Case {
        const char* name;
        void (*change)(ServerTile&);
        Refusal expected;
    };
    // The prism with both an infinite corner and the used id 1 must report the corner, since the
    // validator checks a prism before it records its id.
    const Case cases[] = {
        {"short ground", [](ServerTile& t) { t.ground.pop_back(); }, kBadHeightSamples},
        {"short water", [](ServerTile& t) { t.water->heights.resize(10); }, kBadHeightSamples},
        {"prism and cylinder share an id", [](ServerTile& t) { t.cylinders[0].id = 1; },
         kDuplicateColliderId},
        {"two prisms share an id",
         [](ServerTile& t) { t.prisms.push_back(box_prism(1, 50.0f, 50.0f)); },
         kDuplicateColliderId},
        {"prism check before the id",
         [](ServerTile& t) { t.prisms.push_back(box_prism(1, kInf, 50.0f)); }, kFootprintNonfinite},
        {"negative heights are fine",
         [](ServerTile& t) { t.ground.assign(kSampleCount, -300.0f); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerTile tile = sample_tile();
        c.change(tile);
        const auto valid = validate_server_tile(tile);
        if (c.expected.empty()) {
            EXPECT_TRUE(valid.has_value()) << valid.error();
        } else {
            ASSERT_FALSE(valid.has_value());
            EXPECT_EQ(valid.error(), c.expected);
        }
    }
}

// Slots past the given points stay zero, as the check demands of unused ones. At most 8 points
// fit.
Footprint footprint(std::initializer_list<Vec2> points) {
    Footprint out{};
    std::copy(points.begin(), points.end(), out.begin());
    return out;
}

// Visits every second corner of a regular pentagon: 90, 234, 18 degrees and so on. Each turn is
// 144 degrees to the same side, two full rounds in all, so a test of turn direction alone would
// take the star for convex.
Footprint star() {
    Footprint out{};
    const int order[] = {0, 2, 4, 1, 3};
    for (int i = 0; i < 5; ++i) {
        const double angle = 1.5707963267948966 + order[i] * 2.0 * 3.141592653589793 / 5.0;
        out[i] = {static_cast<float>(10.0 * std::cos(angle)),
                  static_cast<float>(10.0 * std::sin(angle))};
    }
    return out;
}

TEST(Footprint, ConvexAndSimpleOnly) {
    struct Case {
        const char* name;
        std::uint8_t count;
        Footprint vertices;
        Refusal expected;
    };
    // -0.0f compares equal to 0.0f, so the refusal expected for it shows that a plain comparison
    // with zero is not enough for spare slots.
    Footprint negative_zero = footprint({{0, 0}, {1, 0}, {0, 1}});
    negative_zero[3] = {-0.0f, 0.0f};
    Footprint stray = footprint({{0, 0}, {1, 0}, {0, 1}});
    stray[7] = {0.0f, 1.0f};
    // Either winding is accepted. A vertex on an edge, a collinear triangle and a repeated vertex
    // each give a turn of zero, which does not count as convex. The case with nine vertices lists
    // just three points, as the count alone must refuse it.
    const Case cases[] = {
        {"square, counter-clockwise", 4, footprint({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), {}},
        {"square, clockwise", 4, footprint({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), {}},
        {"octagon",
         8,
         footprint({{1, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {0, 1}}),
         {}},
        {"two vertices", 2, footprint({{0, 0}, {1, 0}}), kFootprintVertexCount},
        {"nine vertices", 9, footprint({{0, 0}, {1, 0}, {0, 1}}), kFootprintVertexCount},
        {"negative zero in a spare slot", 3, negative_zero, kUnusedVerticesNonzero},
        {"point in the last spare slot", 3, stray, kUnusedVerticesNonzero},
        {"NaN vertex", 3, footprint({{0, 0}, {std::nanf(""), 0}, {0, 1}}), kFootprintNonfinite},
        {"fifth vertex on an edge", 5, footprint({{0, 0}, {0.5f, 0}, {1, 0}, {1, 1}, {0, 1}}),
         kFootprintNotConvex},
        {"collinear triangle", 3, footprint({{0, 0}, {1, 1}, {2, 2}}), kFootprintNotConvex},
        {"repeated vertex", 4, footprint({{0, 0}, {1, 0}, {1, 0}, {0, 1}}), kFootprintNotConvex},
        {"concave quad", 4, footprint({{0, 0}, {2, 0}, {1, 0.5f}, {1, 2}}), kFootprintNotConvex},
        {"five-pointed star", 5, star(), kFootprintSelfIntersects},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_footprint(c.count, c.vertices);
        if (c.expected.empty()) {
            EXPECT_TRUE(checked.has_value()) << checked.error();
        } else {
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error(), c.expected);
        }
    }
}

TEST(Colliders, PrismChecksInOrder) {
    struct Case {
        const char* name;
        void (*change)(Prism&);
        Refusal expected;
    };
    const Case cases[] = {
        {"box", [](Prism&) {}, {}},
        {"sloped top",
         [](Prism& p) {
             // Over the box, with x and z from 0 to 2, the top is lowest at (0, 2): 10 - 0.25 * 2
             // = 9.5, well above the bottom at 0.
             p.top = {0.5f, -0.25f, 10.0f};
         },
         {}},
        {"two vertices", [](Prism& p) { p.vertex_count = 2; }, kPrismVertexCount},
        {"nine vertices", [](Prism& p) { p.vertex_count = 9; }, kPrismVertexCount},
        {"id 0", [](Prism& p) { p.id = 0; }, kZeroIds},
        {"switch id 0", [](Prism& p) { p.switch_id = 0; }, kZeroIds},
        {"platform id 0", [](Prism& p) { p.platform_id = 0; }, kZeroIds},
        {"NaN bottom", [](Prism& p) { p.y_min = std::nanf(""); }, kNonfinitePrismPlane},
        {"infinite plane", [](Prism& p) { p.top.z = kInf; }, kNonfinitePrismPlane},
        {"trunk switch on a prism", [](Prism& p) { p.switch_id = kTree; }, kTrunkSwitchMisuse},
        {"log switch on a prism",
         [](Prism& p) { p.switch_id = kTree | kLog | 0x0001'0002'0003; },
         {}},
        {"log switch with a reserved bit",
         [](Prism& p) { p.switch_id = kTree | kLog | std::uint64_t{1} << 50; }, kLogSwitchMisuse},
        {"log switch on a climb surface",
         [](Prism& p) {
             // The tree and log bits together make a log switch, which a climb surface may not
             // carry.
             p.switch_id = kTree | kLog;
             p.kind = ColliderKind::climb_surface;
         },
         kLogSwitchMisuse},
        {"ordinary switch on water",
         [](Prism& p) {
             // The log bit without the tree bit is an ordinary switch id, so water may carry it.
             p.switch_id = kLog;
             p.kind = ColliderKind::water_volume;
         },
         {}},
        {"switch before footprint",
         [](Prism& p) {
             p.switch_id = kTree;
             p.vertices[0].x = kInf;
         },
         kTrunkSwitchMisuse},
        {"top equals the bottom at one vertex",
         [](Prism& p) {
             // The top is 1.5 * x: 3 at x = 2 but 0 at x = 0, level with the bottom, and touching
             // is already refused.
             p.top = {1.5f, 0.0f, 0.0f};
         },
         kPrismTopBelowBottom},
        {"top below the bottom", [](Prism& p) { p.y_min = 5.0f; }, kPrismTopBelowBottom},
        {"top overflows at a vertex",
         [](Prism& p) {
             // Each coefficient is finite and passes the plane check, but at x = 2 the top comes
             // to 9e38, past the largest float of about 3.4e38.
             p.top = {3e38f, 0.0f, 3e38f};
         },
         kPrismTopBelowBottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prism prism = box_prism(1, 0.0f, 0.0f);
        c.change(prism);
        const auto checked = prism.check();
        if (c.expected.empty()) {
            EXPECT_TRUE(checked.has_value()) << checked.error();
        } else {
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error(), c.expected);
        }
    }
}

TEST(Colliders, CylinderChecksInOrder) {
    struct Case {
        const char* name;
        void (*change)(Cylinder&);
        Refusal expected;
    };
    const Case cases[] = {
        {"post", [](Cylinder&) {}, {}},
        {"solid trunk switch", [](Cylinder& c) { c.switch_id = kTree; }, {}},
        {"id 0", [](Cylinder& c) { c.id = 0; }, kZeroIds},
        {"platform id 0", [](Cylinder& c) { c.platform_id = 0; }, kZeroIds},
        {"radius 0", [](Cylinder& c) { c.radius = 0.0f; }, kBadCylinder},
        {"NaN radius", [](Cylinder& c) { c.radius = std::nanf(""); }, kBadCylinder},
        {"top at the bottom", [](Cylinder& c) { c.top = c.bottom; }, kBadCylinder},
        {"bounds overflow",
         [](Cylinder& c) {
             // x and radius are finite alone, but x + radius is 4e38 and becomes infinite.
             c.x = 3e38f;
             c.radius = 1e38f;
         },
         kBadCylinder},
        {"log switch on a cylinder", [](Cylinder& c) { c.switch_id = kTree | kLog; },
         kLogSwitchMisuse},
        {"trunk switch on water",
         [](Cylinder& c) {
             // The same switch id passes on a solid cylinder, so the kind is what is refused.
             c.switch_id = kTree;
             c.kind = ColliderKind::water_volume;
         },
         kTrunkSwitchMisuse},
        {"trunk switch with a reserved bit",
         [](Cylinder& c) { c.switch_id = kTree | std::uint64_t{1} << 61; }, kTrunkSwitchMisuse},
        {"bounds before the switch",
         [](Cylinder& c) {
             c.switch_id = kTree | kLog;
             c.radius = -1.0f;
         },
         kBadCylinder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cylinder cylinder = post(1);
        c.change(cylinder);
        const auto checked = cylinder.check();
        if (c.expected.empty()) {
            EXPECT_TRUE(checked.has_value()) << checked.error();
        } else {
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error(), c.expected);
        }
    }
}

// Without the stop, (128, 0) would read the flag of cell (0, 1), and (0, 128) would read past the
// 2048 bytes. EXPECT_DEATH runs each call in a child process, so the test itself goes on.
TEST(CellFlagDeathTest, StopsOutsideTheTile) {
    CellBits bits;
    packgen::set_cell(bits, 127, 0);
    EXPECT_EQ(bits.bytes[15], 0x80);
    EXPECT_TRUE(cell_flag(bits, 127, 0));
    EXPECT_DEATH(cell_flag(bits, 128, 0), "cell outside tile");
    EXPECT_DEATH(cell_flag(bits, 0, 128), "cell outside tile");
}

}  // namespace
}  // namespace qm::tile
