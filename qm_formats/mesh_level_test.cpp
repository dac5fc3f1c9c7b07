// test-labels: formats
#include "qm_formats/mesh_level.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "tools/packgen/mesh_level_writer.hpp"
#include "tools/packgen/wearables.hpp"

namespace qm::character {
namespace {

using Bytes = std::vector<std::uint8_t>;
using formats::kNonzeroReserved;
using formats::kTruncatedRecord;

// The cases below rely on two bones, a 16-texel side, and at least six but fewer than nine
// vertices, so that vertex 5 exists and index 8 lies past the end.
MeshLevel good_level() {
    return packgen::quad_level({0, 1}, 16, {{0, 0, 0, 8, 8, {1, 2, 3, 4}}, {1, 8, 8, 16, 16, {5, 6, 7, 8}}});
}

Bytes stored(const MeshLevel& level) {
    packgen::ByteWriter out;
    packgen::write_level(out, level);
    return std::move(out).take();
}

// The remaining byte count is reported after a refusal as well as after a success.
Result<MeshLevel> read(const Bytes& bytes, std::size_t* left = nullptr) {
    PackReader reader(bytes);
    auto level = read_level(reader);
    if (left) *left = reader.remaining();
    return level;
}

// Copying bytes avoids an unaligned write, as offsets such as 3 and 7 are not multiples of four.
void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// Offsets in the stored form of a level with two bones.
constexpr std::size_t kVertexCountAt = 3;
// One count byte and two bone bytes come first, so the vertex count sits at 3, the index count at
// 7 and the first vertex at 11. A level with another number of bones shifts them all.
constexpr std::size_t kIndexCountAt = 7;
constexpr std::size_t kFirstVertexAt = 11;

TEST(MeshLevel, ReadsWhatWasWrittenAndTakesExactlyItsBytes) {
    const MeshLevel level = good_level();
    Bytes bytes = stored(level);
    bytes.push_back(0xEE);  // belongs to whatever follows
    std::size_t left = 0;
    const auto read_back = read(bytes, &left);
    ASSERT_TRUE(read_back.has_value()) << read_back.error();
    EXPECT_EQ(*read_back, level);
    EXPECT_EQ(left, 1u);
    EXPECT_TRUE(check_level(*read_back, 0, 2).has_value());
}

TEST(MeshLevel, ReadRefusesShortAndReservedBytes) {
    const Bytes good = stored(good_level());
    // Counted from the end: the texture takes 16 * 16 * 4 bytes, and before it stand the 2-byte
    // side and two reserved bytes.
    const std::size_t side_at = good.size() - 16 * 16 * 4 - 4;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> mutate;
        Refusal expected;
    };
    // Each row damages one place in a good file. Within a vertex, 12 bytes of position, 16 of
    // packed arrays and the material fill offsets 0 to 28, so offset 30 is the middle one of the
    // three reserved bytes.
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }, kTruncatedRecord},
        {"cut in the bone list", [](Bytes& b) { b.resize(2); }, kTruncatedRecord},
        {"cut in the counts", [](Bytes& b) { b.resize(kIndexCountAt + 2); }, kTruncatedRecord},
        {"65,536 vertices", [](Bytes& b) { put_u32(b, kVertexCountAt, 65'536); }, kTruncatedRecord},
        {"one vertex more than stored", [](Bytes& b) { put_u32(b, kVertexCountAt, 9 + 300); }, kTruncatedRecord},
        // 36 + 2 * 2^31 wraps to 36 in 32 bits; in 64 it is far more than the file.
        {"index count that wraps 32 bits", [](Bytes& b) { put_u32(b, kIndexCountAt, 0x8000'0000u); }, kTruncatedRecord},
        {"nonzero vertex reserved byte", [](Bytes& b) { b[kFirstVertexAt + 30] = 1; }, kNonzeroReserved},
        {"nonzero texture reserved byte", [=](Bytes& b) { b[side_at + 3] = 1; }, kNonzeroReserved},
        {"side 256",
         [=](Bytes& b) {
             // The low byte comes first, so 0 then 1 reads as 256. The bytes added below are
             // enough for a whole texture of that side, which leaves the limit of 128 as the
             // reason for the refusal.
             b[side_at] = 0;
             b[side_at + 1] = 1;
             b.resize(b.size() + 256 * 256 * 4);
         },
         kTruncatedRecord},
        {"cut in the texture", [](Bytes& b) { b.pop_back(); }, kTruncatedRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        c.mutate(bytes);
        const auto level = read(bytes);
        ASSERT_FALSE(level.has_value());
        EXPECT_EQ(level.error(), c.expected);
    }
}

TEST(MeshLevel, VertexCountOverflowIsDecidedBeforeAnyVertex) {
    // One vertex and 2^31 indices: the 32-bit sum of the sizes would claim 36 bytes.
    Bytes bytes = {1, 0};
    bytes.resize(bytes.size() + 8);
    put_u32(bytes, 2, 1);
    put_u32(bytes, 6, 0x8000'0000u);
    // Room for one vertex plus the side and its reserved bytes: 40 bytes remain after the counts.
    // A sum wrapped to 36 would fit in them, and the read would go on.
    bytes.resize(bytes.size() + 36 + 4, 0);
    EXPECT_EQ(read(bytes).error(), kTruncatedRecord);
}

// A side of 48 is under the reading limit of 128 but is not a power of two, so the bytes load and
// check_level is what turns them down.
TEST(MeshLevel, ReadsASide48TextureAndLeavesItToTheCheck) {
    MeshLevel level = good_level();
    level.texture_side = 48;
    level.texture.assign(48 * 48 * 4, 0);
    const auto read_back = read(stored(level));
    ASSERT_TRUE(read_back.has_value()) << read_back.error();
    EXPECT_EQ(check_level(*read_back, 0, 2).error(), kLevelBadTexture);
}

TEST(MeshLevel, CheckAppliesTheCeilingsOfItsLevelInOrder) {
    struct Case {
        const char* name;
        std::size_t level_index;
        std::function<void(MeshLevel&)> mutate;
        Refusal expected;  // empty: passes
    };
    // These helpers change one property and keep the rest valid: bone 0 exists in the skeleton,
    // index 0 names a real vertex, and the texture always has the byte count its side calls for.
    auto bones = [](std::size_t n) { return [n](MeshLevel& l) { l.bones.assign(n, 0); }; };
    auto indices = [](std::size_t n) { return [n](MeshLevel& l) { l.indices.assign(n, 0); }; };
    auto texture = [](std::uint16_t side) {
        return [side](MeshLevel& l) {
            l.texture_side = side;
            l.texture.assign(std::size_t{side} * side * 4, 0);
        };
    };
    // Triangles are indices divided by 3, rounded down: 7,501 gives 2,500, within the ceiling, and
    // fails only for its leftover index, while 7,503 gives 2,501 and 1,203 gives 401, each one too
    // many for its level.
    const Case cases[] = {
        {"good", 0, [](MeshLevel&) {}, {}},
        {"48 bones at level 0", 0, bones(48), {}},
        {"48 bones at level 1", 1, bones(48), kLevelBonesOverCeiling},
        {"24 bones at level 1", 1, bones(24), {}},
        {"13 bones at level 2", 2, bones(13), kLevelBonesOverCeiling},
        {"no bones", 0, bones(0), kLevelBonesOverCeiling},
        {"a bone beyond the skeleton", 0, [](MeshLevel& l) { l.bones[1] = 48; }, kLevelUnknownBone},
        {"7,500 indices at level 0", 0, indices(7'500), {}},
        {"7,501 indices at level 0", 0, indices(7'501), kLevelBadIndices},
        {"7,503 indices at level 0", 0, indices(7'503), kLevelOverTriangleCeiling},
        {"1,203 indices at level 2", 2, indices(1'203), kLevelOverTriangleCeiling},
        {"over the triangle ceiling before the vertex count", 1,
         [](MeshLevel& l) {
             // 3,003 indices make 1,001 triangles against a ceiling of 1,000, and the vertices are
             // gone too; the triangle ceiling is reported because it is checked first.
             l.indices.assign(3'003, 0);
             l.vertices.clear();
         },
         kLevelOverTriangleCeiling},
        {"no vertices", 0, [](MeshLevel& l) { l.vertices.clear(); }, kLevelVertexCount},
        {"side 0", 0, texture(0), kLevelBadTexture},
        {"side 48", 0, texture(48), kLevelBadTexture},
        {"side 128 at level 0", 0, texture(128), {}},
        {"side 64 at level 2", 2, texture(64), kLevelBadTexture},
        {"side 32 at level 2", 2, texture(32), {}},
        {"texture one byte short", 0, [](MeshLevel& l) { l.texture.pop_back(); }, kLevelBadTexture},
        {"an index past the vertices", 0, [](MeshLevel& l) { l.indices[4] = 8; }, kLevelBadIndices},
        {"NaN position", 0, [](MeshLevel& l) { l.vertices[3].position.y = std::numeric_limits<float>::quiet_NaN(); },
         kVertexBadPosition},
        {"infinite position", 0,
         [](MeshLevel& l) { l.vertices[0].position.z = -std::numeric_limits<float>::infinity(); }, kVertexBadPosition},
        {"weights sum to 254", 0,
         [](MeshLevel& l) {
             l.vertices[2].weights = {200, 54, 0, 0};
         },
         kVertexBadWeights},
        {"weights 255 0 0 0 on slots 0 200 200 200",
         0,
         [](MeshLevel& l) {
             // With a single bone in the list, entry 200 is far out of range, but the slots
             // holding it have weight 0 and are skipped.
             l.bones = {0};
             for (auto& v : l.vertices) v.bones = {0, 200, 200, 200};
         },
         {}},
        {"a weighted slot past the bone list", 0,
         [](MeshLevel& l) {
             // The list has entries 0 and 1, so entry 2 is the first one missing. The weights 128
             // + 127 still sum to 255, which lets the vertex pass the weight check and reach the
             // bone check.
             l.vertices[1].bones = {0, 2, 0, 0};
             l.vertices[1].weights = {128, 127, 0, 0};
         },
         kVertexUnknownBone},
        {"material 2", 0, [](MeshLevel& l) { l.vertices[5].material = 2; }, {}},
        {"material 3", 0, [](MeshLevel& l) { l.vertices[5].material = 3; }, kVertexUnknownMaterial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshLevel level = good_level();
        c.mutate(level);
        // A skeleton of 48 bones makes 47 the highest valid bone index, so the row that stores 48
        // is just past it.
        const auto checked = check_level(level, c.level_index, 48);
        if (c.expected.empty()) {
            EXPECT_TRUE(checked.has_value()) << checked.error();
        } else {
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error(), c.expected);
        }
    }
    // The skeleton's size bounds the bone list's values.
    EXPECT_EQ(check_level(good_level(), 0, 1).error(), kLevelUnknownBone);
}

TEST(MeshLevel, DominantSlotIsTheHeaviestAndTheLowestOfATie) {
    struct Case {
        std::array<std::uint8_t, 4> weights;
        std::size_t slot;
    };
    // Each set sums to 255, as in a checked vertex. In the third, slots 1 and 2 tie at 100 and the
    // lower one wins.
    const Case cases[] = {{{64, 64, 64, 63}, 0}, {{0, 0, 0, 255}, 3}, {{50, 100, 100, 5}, 1}, {{10, 20, 100, 125}, 3}};
    MeshLevel level;
    level.bones = {7, 5, 3, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.weights));
        MeshVertex vertex;
        // The list and the entries run in opposite directions, so slot, entry and bone differ:
        // slot 0 holds entry 3, which is skeleton bone 1. Returning the entry, or using the slot
        // directly in the list, would give 3 or 7 instead.
        vertex.bones = {3, 2, 1, 0};
        vertex.weights = c.weights;
        EXPECT_EQ(dominant_slot(vertex), c.slot);
        EXPECT_EQ(dominant_bone(level, vertex), level.bones[vertex.bones[c.slot]]);
    }
}

}  // namespace
}  // namespace qm::character
