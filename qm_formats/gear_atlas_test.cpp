// test-labels: formats
#include "qm_formats/gear_atlas.hpp"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "tools/packgen/wearables.hpp"

namespace qm::gear {
namespace {

using character::MeshLevel;
using packgen::Quad;
using Texel = std::pair<std::uint16_t, std::uint16_t>;
using Corner = std::pair<double, double>;  // texel space

// A quad starts with its bone list entry, followed by x0, y0, x1, y1 in texels with the far sides
// exclusive: {0, 2, 3, 6, 8, {}} covers columns 2 to 5 and rows 3 to 7.
MeshLevel quads(std::uint16_t side, std::vector<Quad> list) { return packgen::quad_level({0, 1}, side, list); }

// Triangles with their own corners, given in texel space.
MeshLevel triangles(std::uint16_t side, const std::vector<std::array<Corner, 3>>& list) {
    MeshLevel level = packgen::quad_level({0}, side, {});
    for (const auto& triangle : list) {
        for (const auto& [x, y] : triangle) {
            character::MeshVertex vertex;
            vertex.weights = {255, 0, 0, 0};
            vertex.uv = {packgen::uv_of(x, side), packgen::uv_of(y, side)};
            // Taken before the push below, the vertex count is the index of the vertex about to be
            // added. No two triangles share an index, so islands can join only through equal uvs.
            level.indices.push_back(static_cast<std::uint16_t>(level.vertices.size()));
            level.vertices.push_back(vertex);
        }
    }
    return level;
}

// Half-open on both axes. x is the outer loop because island texels are sorted by x and then y,
// and the tests compare whole lists.
std::vector<Texel> block(std::uint16_t x0, std::uint16_t y0, std::uint16_t x1, std::uint16_t y1) {
    std::vector<Texel> out;
    for (std::uint16_t x = x0; x < x1; ++x) {
        for (std::uint16_t y = y0; y < y1; ++y) out.emplace_back(x, y);
    }
    return out;
}

using Pieces = std::vector<const MeshLevel*>;
// One flag for each of the two bones the levels here name; a shorter list would fail the bone
// check when the body is filtered.
const std::array<bool, 2> kNoneHidden{};

// The quad's two triangles share their diagonal and so form one island of 4 * 5 = 20 texels, which
// stays put because the atlas is empty.
TEST(GearAtlas, AQuadCoversExactlyItsTexels) {
    const MeshLevel level = quads(16, {{0, 2, 3, 6, 8, {}}});
    const auto islands = pack_atlas(Pieces{&level}, kNoneHidden, 16);
    ASSERT_TRUE(islands.has_value()) << islands.error();
    ASSERT_EQ(islands->size(), 1u);
    EXPECT_EQ((*islands)[0].texels, block(2, 3, 6, 8));
    EXPECT_EQ((*islands)[0].triangles, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ((*islands)[0].offset, (std::array<std::int32_t, 2>{0, 0}));
}

TEST(GearAtlas, PiecesNeverShareACellButOnePieceDoes) {
    // Body and gear cover the same texels: the body keeps its place, the gear takes the first free corner.
    const MeshLevel body = quads(16, {{0, 0, 0, 4, 4, {}}});
    const MeshLevel gear = quads(16, {{0, 0, 0, 4, 4, {}}});
    auto islands = pack_atlas(Pieces{&body, &gear}, kNoneHidden, 16);
    ASSERT_TRUE(islands.has_value()) << islands.error();
    ASSERT_EQ(islands->size(), 2u);
    EXPECT_EQ((*islands)[0].piece, 0u);
    EXPECT_EQ((*islands)[0].offset, (std::array<std::int32_t, 2>{0, 0}));
    EXPECT_EQ((*islands)[1].piece, 1u);
    // Both islands have 16 texels, so the stable sort places the body first. In row 0 the gear
    // clashes at x = 0 to 3, which makes 4 the first free column.
    EXPECT_EQ((*islands)[1].offset, (std::array<std::int32_t, 2>{4, 0}));

    // Two islands of one piece over the same texels (no uv edge in common) both stay put.
    const MeshLevel twice = triangles(16, {{{{0.5, 0.5}, {3.5, 0.5}, {0.5, 3.5}}},
                                           {{{0.5, 3.5}, {3.5, 0.5}, {3.5, 3.5}}},
                                           {{{0.6, 0.6}, {3.4, 0.6}, {0.6, 3.4}}},
                                           {{{0.6, 3.4}, {3.4, 0.6}, {3.4, 3.4}}}});
    islands = pack_atlas(Pieces{&twice}, kNoneHidden, 16);
    ASSERT_TRUE(islands.has_value()) << islands.error();
    ASSERT_EQ(islands->size(), 2u);
    EXPECT_EQ((*islands)[0].triangles, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ((*islands)[1].triangles, (std::vector<std::uint32_t>{2, 3}));
    // The inner pair of triangles is inset by a tenth of a texel: enough for its uvs to differ,
    // too little to change the cells it touches. Each of those cells already holds the same texel
    // of the same piece, so the second island needs no move.
    EXPECT_EQ((*islands)[0].texels, (*islands)[1].texels);
    EXPECT_EQ((*islands)[1].offset, (std::array<std::int32_t, 2>{0, 0}));
}

// The gear's 9 texels go before the body's 4 although the body is piece 0. The result is in
// placement order, so callers must read `piece` rather than rely on position.
TEST(GearAtlas, LargestIslandsArePlacedFirst) {
    const MeshLevel body = quads(16, {{0, 0, 0, 2, 2, {}}});
    const MeshLevel gear = quads(16, {{0, 0, 0, 3, 3, {}}});
    const auto islands = pack_atlas(Pieces{&body, &gear}, kNoneHidden, 16);
    ASSERT_TRUE(islands.has_value()) << islands.error();
    ASSERT_EQ(islands->size(), 2u);
    EXPECT_EQ((*islands)[0].piece, 1u);
    EXPECT_EQ((*islands)[0].offset, (std::array<std::int32_t, 2>{0, 0}));
    EXPECT_EQ((*islands)[1].piece, 0u);
    EXPECT_EQ((*islands)[1].offset, (std::array<std::int32_t, 2>{3, 0}));
}

TEST(GearAtlas, AnIslandAsWideAsTheAtlasOnlyMovesDown) {
    const MeshLevel body_band = quads(16, {{0, 0, 0, 16, 4, {}}});
    const MeshLevel gear_band = quads(16, {{0, 0, 0, 16, 4, {}}});
    auto islands = pack_atlas(Pieces{&body_band, &gear_band}, kNoneHidden, 16);
    ASSERT_TRUE(islands.has_value()) << islands.error();
    // With a width equal to the atlas side, only x = 0 can be tried in each row. Rows 1 to 3 still
    // overlap the first band, so the second lands on row 4.
    EXPECT_EQ((*islands)[1].offset, (std::array<std::int32_t, 2>{0, 4}));

    const MeshLevel body_full = quads(16, {{0, 0, 0, 16, 16, {}}});
    // The full body has more texels, takes all 256 cells first and leaves the band nowhere to go.
    EXPECT_EQ(pack_atlas(Pieces{&body_full, &gear_band}, kNoneHidden, 16).error(), kAtlasOverflow);
    // Wider than the atlas, wherever it could go.
    const MeshLevel wide = quads(32, {{0, 0, 0, 17, 2, {}}});
    EXPECT_EQ(pack_atlas(Pieces{&wide}, kNoneHidden, 16).error(), kAtlasOverflow);
    // Its own place lies outside the atlas, so it is moved to the first corner.
    const MeshLevel far = quads(32, {{0, 20, 20, 24, 24, {}}});
    islands = pack_atlas(Pieces{&far}, kNoneHidden, 16);
    ASSERT_TRUE(islands.has_value()) << islands.error();
    // The smallest column and row are both 20, and they move to 0.
    EXPECT_EQ((*islands)[0].offset, (std::array<std::int32_t, 2>{-20, -20}));
}

// Triangles without area must still claim the cells they lie on. When all three uvs are equal, the
// three edges share one key and the triangle is joined with itself, which must still give a single
// island.
TEST(GearAtlas, DegenerateAndEdgeUvsStillCoverTexels) {
    struct Case {
        const char* name;
        std::uint16_t side;
        std::array<Corner, 3> corners;
        std::vector<Texel> texels;
    };
    const Case cases[] = {
        {"three equal uvs", 16, {{{5.2, 7.7}, {5.2, 7.7}, {5.2, 7.7}}}, {{5, 7}}},
        {"uv 65535", 16, {{{16.0, 16.0}, {16.0, 16.0}, {16.0, 16.0}}}, {{15, 15}}},
        {"uv 0", 8, {{{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}}}, {{0, 0}}},
        {"a thin sliver", 16, {{{2.5, 1.5}, {6.5, 1.5}, {2.5, 1.5}}}, block(2, 1, 7, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshLevel level = triangles(c.side, {c.corners});
        // The atlas side stays 16 even for the texture of side 8; the two sizes are independent.
        const auto islands = pack_atlas(Pieces{&level}, kNoneHidden, 16);
        ASSERT_TRUE(islands.has_value()) << islands.error();
        ASSERT_EQ(islands->size(), 1u);
        EXPECT_EQ((*islands)[0].texels, c.texels);
    }
    // A texture of side 0 has no texels at all.
    const MeshLevel blank = triangles(0, {{{{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}}}});
    EXPECT_EQ(pack_atlas(Pieces{&blank}, kNoneHidden, 16).error(), kEmptyIsland);
}

TEST(GearAtlas, IslandsJoinAtSharedUvEdgesOnly) {
    // Triangles 0 and 2 share a uv edge; 1 shares its positions' edge with 0 but not its uvs (a seam).
    const MeshLevel level = triangles(16, {{{{0.5, 0.5}, {4.5, 0.5}, {0.5, 4.5}}},
                                           {{{10.5, 0.5}, {14.5, 0.5}, {10.5, 4.5}}},
                                           {{{4.5, 0.5}, {0.5, 4.5}, {4.5, 4.5}}}});
    const auto islands = pack_atlas(Pieces{&level}, kNoneHidden, 16);
    ASSERT_TRUE(islands.has_value()) << islands.error();
    ASSERT_EQ(islands->size(), 2u);
    // Triangles 0 and 2 both have the edge from (4.5, 0.5) to (0.5, 4.5), so they join although
    // triangle 1 stands between them in the index list.
    EXPECT_EQ((*islands)[0].triangles, (std::vector<std::uint32_t>{0, 2}));
    // Cells along the diagonal are touched by both halves but appear once in the 25 expected
    // texels.
    EXPECT_EQ((*islands)[0].texels, block(0, 0, 5, 5));
    EXPECT_EQ((*islands)[1].triangles, (std::vector<std::uint32_t>{1}));
}

TEST(GearAtlas, HiddenBodyTrianglesBelongToNoIsland) {
    // Quad 0 leans on bone list entry 0 (skeleton bone 0), quad 1 on entry 1 (skeleton bone 1).
    const MeshLevel body = quads(16, {{0, 0, 0, 4, 4, {}}, {1, 8, 8, 12, 12, {}}});
    const MeshLevel gear = quads(16, {{1, 0, 0, 2, 2, {}}});
    // Hides bone 1, which the body's second quad and the gear both lean on, so the two pieces can
    // be told apart by how they treat the same flag.
    const std::array<bool, 2> hidden = {false, true};
    const auto islands = pack_atlas(Pieces{&body, &gear}, hidden, 16);
    ASSERT_TRUE(islands.has_value()) << islands.error();
    ASSERT_EQ(islands->size(), 2u);
    // Triangles 2 and 3 of the body are gone, leaving 16 texels, still more than the gear's 4, so
    // the body comes first.
    EXPECT_EQ((*islands)[0].triangles, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ((*islands)[0].piece, 0u);
    // Gear keeps every triangle, whatever its bones.
    EXPECT_EQ((*islands)[1].piece, 1u);
    // Both gear triangles lean on the hidden bone and are still packed.
    EXPECT_EQ((*islands)[1].triangles.size(), 2u);
}

}  // namespace
}  // namespace qm::gear
