// test-labels: characters
#include "qm_render/character/shape.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "qm_render/gear/mesh.hpp"
#include "tools/packgen/wearables.hpp"

namespace qm::character {
namespace {

using Edges = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

// The two weights add up to 255. Corners with the same weight0 share a skin, and another value
// puts a corner in a different cluster.
MeshVertex corner(float x, float y, float z, std::uint8_t weight0 = 255) {
    MeshVertex v;
    v.position = {x, y, z};
    v.bones = {0, 1, 0, 0};
    v.weights = {weight0, static_cast<std::uint8_t>(255 - weight0), 0, 0};
    return v;
}

// Every corner its own vertex, as character meshes hold them.
std::vector<std::uint16_t> plain_indices(std::size_t n) {
    std::vector<std::uint16_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint16_t>(i);
    return out;
}

TEST(CharacterShape, AClosedBoxHasEightPointsAndEighteenEdges) {
    // Corner c of the unit box at (c & 1, c >> 1 & 1, c >> 2), two triangles a face.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    std::vector<MeshVertex> vertices;
    for (const auto& f : faces) {
        // Each face is split along the diagonal from its first to its third corner, which makes 36
        // vertices for 8 places.
        for (const int c : {f[0], f[1], f[2], f[0], f[2], f[3]})
            vertices.push_back(corner(static_cast<float>(c & 1), static_cast<float>(c >> 1 & 1),
                                      static_cast<float>(c >> 2)));
    }
    const std::vector<std::uint16_t> indices = plain_indices(vertices.size());
    const CharacterShape shape = character_shape(vertices, indices, indices.size());
    ASSERT_EQ(shape.clusters.size(), 1u);
    EXPECT_EQ(shape.clusters[0].positions.size(), 8u);
    // The box's 12 edges and one diagonal for each of the 6 faces.
    EXPECT_EQ(shape.edges.size(), 18u);
    for (std::size_t i = 0; i < shape.edges.size(); ++i) {
        // Strictly smaller also rules out an edge from a point to itself.
        EXPECT_LT(shape.edges[i].first, shape.edges[i].second);
        if (i > 0) {
            // Strictly ascending means sorted and without repeats.
            EXPECT_LT(shape.edges[i - 1], shape.edges[i]);
        }
    }
    // Points follow their keys: x, then y, then z bit patterns.
    EXPECT_EQ(shape.clusters[0].positions[0], (Vec3{0, 0, 0}));
    EXPECT_EQ(shape.clusters[0].positions[1], (Vec3{0, 0, 1}));
    EXPECT_EQ(shape.clusters[0].positions[7], (Vec3{1, 1, 1}));
}

TEST(CharacterShape, PointsAreDistinctPlacesPerSkin) {
    struct Case {
        const char* what;
        std::vector<MeshVertex> vertices;
        std::size_t count;
        std::vector<std::size_t> cluster_sizes;
        Edges edges;
    } cases[] = {
        {"negative zero is zero", {corner(0.0f, 1, 2), corner(-0.0f, 1, 2), corner(1, 1, 2)}, 3, {2}, {{0, 0}, {0, 1}}},
        {"same place, other weights",
         {corner(0, 0, 0, 255), corner(0, 0, 0, 100), corner(1, 0, 0, 255)},
         3,
         {1, 2},
         {{0, 1}, {0, 2}, {1, 2}}},
        {"no indices", {corner(0, 0, 0)}, 0, {}, {}},
        {"two indices make no triangle", {corner(0, 0, 0), corner(1, 0, 0)}, 2, {2}, {}},
        {"a seventh index adds a point and no edge",
         {corner(0, 0, 0), corner(1, 0, 0), corner(2, 0, 0), corner(0, 0, 0), corner(2, 0, 0), corner(3, 0, 0),
          corner(9, 0, 0)},
         7,
         {5},
         {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}}},
    };
    // With other weights, the corner of weight 100 sorts before those of 255 and becomes point 0
    // in a cluster of its own, though it shares its place with point 1. With negative zero, two
    // corners of the triangle are one point, which leaves the edge (0, 0) from that point to
    // itself. In the last case x = 0, 1, 2, 3 and 9 make five points, and the edge from 0 to 2,
    // used by both triangles, appears once.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint16_t> indices = plain_indices(c.vertices.size());
        const CharacterShape shape = character_shape(c.vertices, indices, c.count);
        // Only the cluster sizes are compared, in cluster order, so a wrong grouping shows even
        // when the total number of points is right.
        std::vector<std::size_t> sizes;
        for (const SkinCluster& cluster : shape.clusters) sizes.push_back(cluster.positions.size());
        EXPECT_EQ(sizes, c.cluster_sizes);
        EXPECT_EQ(shape.edges, c.edges);
    }
}

TEST(CharacterShape, CountsOnlyTheIndicesBeforeTheSeventhSlot) {
    const packgen::Wearables pack = packgen::sample_wearables();
    const Body& body = pack.characters.bodies[0];
    const auto mesh = gear::build_geared_mesh(body, body, pack.gear, {}, 0, nullptr);
    ASSERT_TRUE(mesh.has_value());
    const CharacterShape whole = character_shape(mesh->vertices, mesh->indices, mesh->indices.size());
    // Three quads of one bone each: three clusters of four points, five edges a quad.
    ASSERT_EQ(whole.clusters.size(), 3u);
    for (const SkinCluster& cluster : whole.clusters) {
        // A quad's six corners come down to four points, since its two triangles share two of
        // them.
        EXPECT_EQ(cluster.positions.size(), 4u);
        EXPECT_EQ(cluster.weights, (std::array<std::uint8_t, 4>{255, 0, 0, 0}));
    }
    EXPECT_EQ(whole.edges.size(), 15u);
    // Six indices are the two triangles of the first quad. Limiting the count drops the other
    // quads' points as well as their edges, though the full vertex list is passed.
    const CharacterShape first = character_shape(mesh->vertices, mesh->indices, 6);
    EXPECT_EQ(first.clusters.size(), 1u);
    EXPECT_EQ(first.edges.size(), 5u);
}

}  // namespace
}  // namespace qm::character
