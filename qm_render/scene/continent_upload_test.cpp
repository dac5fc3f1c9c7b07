// test-labels: forest
#include "qm_render/scene/continent_upload.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qm_render/scene/testing/forest_fixture.hpp"

namespace qm::gpu {
namespace {

using scene::MeshData;

// Copies the bytes out, so a value can be read at an offset that does not suit its alignment.
template <typename T>
T read_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
    T value;
    EXPECT_LE(offset + sizeof(T), bytes.size());
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

TEST(FoliageVertices, KeepTheirLayoutAndMarkLeafClumps) {
    foliage::FoliageLevel level;
    // The three vertices cover a leaf clump numbered 0, which a plain non-zero test would miss, a
    // wood vertex, and a leaf whose flag bit is already set.
    level.vertices = {{{1, 2, 3}, 0x11223344, {0.5f, 0.25f}, 0x7F010203, 0},
                      {{4, 5, 6}, 0x55667788, {0.75f, 1.0f}, 0x01020304, foliage::kWoodClump},
                      {{7, 8, 9}, 0, {0, 0}, 0x80000000, 3}};
    const auto bytes = pack_foliage_vertices(level);
    ASSERT_EQ(bytes.size(), 3u * 32);
    EXPECT_EQ(read_at<float>(bytes, 0), 1.0f);
    EXPECT_EQ(read_at<float>(bytes, 8), 3.0f);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 12), 0x11223344u);
    EXPECT_EQ(read_at<float>(bytes, 16), 0.5f);
    EXPECT_EQ(read_at<float>(bytes, 20), 0.25f);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 24), 0xFF010203u);  // clump 0: bit 7 of byte 4
    EXPECT_EQ(read_at<std::uint16_t>(bytes, 28), 0u);
    EXPECT_EQ(read_at<std::uint16_t>(bytes, 30), 0u);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 32 + 24), 0x01020304u);  // wood: unchanged
    EXPECT_EQ(read_at<std::uint16_t>(bytes, 32 + 28), foliage::kWoodClump);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 64 + 24), 0x80000000u);  // already set
    EXPECT_EQ(read_at<std::uint16_t>(bytes, 64 + 28), 3u);
    EXPECT_TRUE(pack_foliage_vertices({}).empty());
}

// Builds a part whose position, normal and u change with the vertex number, so a swapped or
// skipped vertex shows up in a comparison.
formats::StaticPart part_with(std::size_t vertices, std::uint16_t texture,
                              std::uint16_t night_texture, std::uint8_t emission) {
    formats::StaticPart part;
    part.texture = texture;
    for (std::size_t i = 0; i < vertices; ++i) {
        const float f = static_cast<float>(i);
        part.vertices.push_back(
            {{f, f + 0.5f, -f}, 0xA0B0C0D0u + std::uint32_t(i), {f * 0.25f, 1.0f}, 0x00112233u});
    }
    // A triangle fan round vertex 0: four vertices give 0, 1, 2 and 0, 2, 3; fewer than three give
    // no indices.
    for (std::uint32_t i = 0; i + 2 < vertices; ++i)
        part.indices.insert(part.indices.end(), {0, i + 1, i + 2});
    part.detail.night_texture = night_texture;
    part.detail.night_emission = emission;
    return part;
}

TEST(PartMeshes, CarryTheirLayersAndOffsetEachPartsIndices) {
    MeshData mesh;
    append_part_mesh(mesh, part_with(3, 7, 0, 0xC8), 100);
    append_part_mesh(mesh, part_with(4, 2, 5, 0x40), 100);
    EXPECT_EQ(mesh.vertex_count, 7u);
    ASSERT_EQ(mesh.vertices.size(), 7u * sizeof(PartMeshVertex));
    // The second part's fan 0, 1, 2, 0, 2, 3 moves up by the three vertices of the first.
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 3, 5, 6}));
    const auto vertex = [&](std::size_t n) {
        return read_at<PartMeshVertex>(mesh.vertices, n * sizeof(PartMeshVertex));
    };
    // Layer 107 is base 100 plus texture 7. Night texture 0 leaves the layer bits at zero, while
    // the emission 0xC8 stays in the top byte.
    EXPECT_EQ(vertex(1), (PartMeshVertex{1, 1.5f, -1, 0xA0B0C0D1u, 0.25f, 1.0f, 0x00112233u, 107,
                                         0xC8000000u}));
    // Window texture 5 at base 100: layer 105 below the emission byte.
    EXPECT_EQ(vertex(4).texture, 102u);
    EXPECT_EQ(vertex(4).night, 0x40000000u | 105u);
    // The night layer keeps to 24 bits; the emission byte stays whole.
    MeshData high;
    // 0x00FFFFFF + 1 is 0x01000000, which would spill into the emission byte; masked to 24 bits,
    // it leaves layer 0.
    append_part_mesh(high, part_with(3, 0, 1, 0xFF), 0x00FFFFFF);
    EXPECT_EQ(read_at<PartMeshVertex>(high.vertices, 0).night, 0xFF000000u);
}

TEST(PartMeshes, OneMeshForEachMovingPartNumberedAmongAllParts) {
    scene::SceneTile tile = testing::bare_tile({0, 0});
    EXPECT_TRUE(moving_part_meshes(tile, 0).empty());
    tile.client.parts = {part_with(3, 0, 0, 0), part_with(3, 1, 0, 0), part_with(4, 2, 0, 0),
                         part_with(3, 3, 0, 0)};
    // One part has only the first motion word and another only the second, since either alone
    // makes a part move.
    tile.client.parts[1].ref_a = 9;
    tile.client.parts[3].ref_b = 1;
    const auto meshes = moving_part_meshes(tile, 10);
    ASSERT_EQ(meshes.size(), 2u);
    // The still parts 0 and 2 are counted, so the moving ones keep numbers 1 and 3 and are not
    // renumbered 0 and 1.
    EXPECT_EQ(meshes[0].first, 1u);
    EXPECT_EQ(meshes[1].first, 3u);
    MeshData alone;
    append_part_mesh(alone, tile.client.parts[3], 10);
    EXPECT_EQ(meshes[1].second, alone);
    EXPECT_EQ(alone.indices, (std::vector<std::uint32_t>{0, 1, 2}));  // a fresh mesh each
}

TEST(LinearColour, RaisesEachChannelToThePowerOf2Point2PerSeason) {
    library::PalettePage one;
    one.seasons = {std::vector<formats::Rgb>(256, {0, 0, 0})};
    one.seasons[0][7] = {255, 0, 128};
    library::PalettePage four;
    four.seasons.assign(4, std::vector<formats::Rgb>(256));
    // Red runs 0, 80, 160, 240 through the seasons, so a season read from the wrong table changes
    // the result.
    for (std::uint8_t s = 0; s < 4; ++s)
        four.seasons[s][7] = {static_cast<std::uint8_t>(s * 80), 255, 0};

    std::vector<float> out;
    library::linear_colour(out, &one, 7);
    ASSERT_EQ(out.size(), 12u);
    const float half = std::pow(128.0f / 255.0f, 2.2f);
    // The single season has to appear four times over, at floats 0, 3, 6 and 9.
    for (std::size_t s = 0; s < 4; ++s) {
        EXPECT_EQ(out[3 * s], 1.0f);
        EXPECT_EQ(out[3 * s + 1], 0.0f);
        EXPECT_EQ(out[3 * s + 2], half);
    }
    EXPECT_NEAR(half, 0.2195197f, 1e-6f);
    library::linear_colour(out, &four, 7);
    ASSERT_EQ(out.size(), 24u);
    // The second entry starts at float 12 and each season takes three, so 12, 15 and 21 are the
    // reds of seasons 0, 1 and 3, and 22 is season 3's green.
    EXPECT_EQ(out[12], 0.0f);
    EXPECT_EQ(out[15], std::pow(80.0f / 255.0f, 2.2f));
    EXPECT_EQ(out[21], std::pow(240.0f / 255.0f, 2.2f));
    EXPECT_EQ(out[22], 1.0f);
    library::linear_colour(out, nullptr, 7);
    EXPECT_EQ(std::vector<float>(out.begin() + 24, out.end()), std::vector<float>(12, 0.0f));
}

formats::Texture texture(std::uint16_t w, std::uint16_t h) {
    formats::Texture t;
    t.width = w;
    t.height = h;
    return t;
}

TEST(TextureSplit, CostsBothArraysAtAThreshold) {
    // The longer sides are 64, 100, 256 and 300; the shorter ones must not influence the split.
    const std::vector<formats::Texture> textures = {texture(32, 64), texture(100, 20),
                                                    texture(256, 256), texture(300, 40)};
    struct Case {
        std::uint32_t min_small, small_layers, extra, threshold;
        TextureSplit expected;
    } cases[] = {
        {0, 5, 0, 64, {100 * 100 + 0, 64, 64, 300, 3}},
        {0, 5, 1, 128, {0, 128, 100, 300, 3}},
        {0, 5, 0, 512, {0, 512, 300, 1, 0}},
        {8, 0, 0, 4, {0, 4, 8, 300, 4}},
    };
    // Side 64 sits exactly on the threshold and counts as small; the other three are large: 20480
    // + 270000 = 290480.
    cases[0].expected.cost = 64ull * 64 * 5 + 300ull * 300 * 3;
    // Only 256 and 300 are large here, and the extra layer makes the third: 50000 + 270000 =
    // 320000.
    cases[1].expected.cost = 100ull * 100 * 5 + 300ull * 300 * 3;
    cases[2].expected.cost = 300ull * 300 * 5 + 1;  // no large texture: side 1, one layer
    // All four textures are above the threshold, so the small side comes from the minimum of 8,
    // and zero small layers are charged as one: 64 + 360000.
    cases[3].expected.cost = 8ull * 8 + 300ull * 300 * 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        EXPECT_EQ(texture_split_cost(textures, c.min_small, c.small_layers, c.extra, c.threshold),
                  c.expected);
    }
    // With no textures, both arrays count as one layer of one texel, hence cost 2, while
    // large_layers stays 0.
    EXPECT_EQ(texture_split_cost({}, 0, 0, 0, 64), (TextureSplit{2, 64, 1, 1, 0}));
    // Equal cost: the lower threshold sorts first.
    EXPECT_LT((TextureSplit{10, 64, 1, 1, 0}), (TextureSplit{10, 128, 1, 1, 0}));
    // (2^32 - 1) squared still fits in 64 bits; the third factor overflows and sticks at the
    // maximum, and adding the large array's cost of 1 must not wrap it to 0.
    const TextureSplit huge = texture_split_cost({}, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 64);
    EXPECT_EQ(huge.cost, std::numeric_limits<std::uint64_t>::max());
}

TEST(GearFamilyCopy, CopiesSlotHiddenBonesAndLevels) {
    gear::GearFamily family;
    family.slot = 4;
    family.hidden_bones = {2, 7};
    family.levels[1].bones = {0, 1};
    family.levels[1].indices = {0, 1, 2};
    family.levels[2].texture = {1, 2, 3, 4};
    family.levels[2].texture_side = 1;
    const gear::GearFamily copy = copy_gear_family(family);
    EXPECT_EQ(copy, family);
    // Equal contents at another address show that the texels were copied and not shared.
    EXPECT_NE(copy.levels[2].texture.data(), family.levels[2].texture.data());
}

}  // namespace
}  // namespace qm::gpu
