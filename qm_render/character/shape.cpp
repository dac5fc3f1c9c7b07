/*
 * Reduces a triangle list to numbered points and the edges between them. Each corner becomes a key
 * of skin and position; the sorted, distinct keys fix the point numbers, and clusters and edges
 * are both built from that one order. This is why a point's place among the keys is also its place
 * when the clusters' positions are counted through.
 */
#include "qm_render/character/shape.hpp"

#include <algorithm>
#include <bit>
#include <compare>

#include "qm_core/result.hpp"

namespace qm::character {

namespace {

// Skin first, so that equal skins sit together and make one cluster each.
struct ShapeKey {
    std::array<std::uint8_t, 4> bones{};
    std::array<std::uint8_t, 4> weights{};
    std::array<std::uint32_t, 3> position{};
    friend auto operator<=>(const ShapeKey&, const ShapeKey&) = default;
};

// 0.0 and -0.0 are equal but differ in their bits, so both become 0 and share a point. Ordering by
// bits is consistent but not numeric: negative values come after positive ones.
std::uint32_t position_bits(float v) { return v == 0.0f ? 0u : std::bit_cast<std::uint32_t>(v); }

ShapeKey key_of(const MeshVertex& v) {
    return {v.bones, v.weights,
            {position_bits(v.position.x), position_bits(v.position.y), position_bits(v.position.z)}};
}

}  // namespace

CharacterShape character_shape(std::span<const MeshVertex> vertices, std::span<const std::uint16_t> indices,
                               std::size_t count) {
    check(count <= indices.size(), "a mesh's shape count lies within its indices");
    std::vector<ShapeKey> corner_keys;
    corner_keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        check(indices[i] < vertices.size(), "a mesh's indices name its vertices");
        corner_keys.push_back(key_of(vertices[indices[i]]));
    }
    std::vector<ShapeKey> keys = corner_keys;
    std::sort(keys.begin(), keys.end());
    // unique drops only neighbouring repeats, so the sort has to come first.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // 65536 points take the numbers 0 to 65535, the most that 16 bits hold.
    check(keys.size() <= 65536, "a mesh's points are numbered in 16 bits");

    CharacterShape shape;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const ShapeKey& key = keys[k];
        // Sorting by skin first means a change from the previous key is enough to start a new
        // cluster.
        if (k == 0 || key.bones != keys[k - 1].bones || key.weights != keys[k - 1].weights)
            shape.clusters.push_back({{}, key.bones, key.weights});
        shape.clusters.back().positions.push_back({std::bit_cast<float>(key.position[0]),
                                                   std::bit_cast<float>(key.position[1]),
                                                   std::bit_cast<float>(key.position[2])});
    }

    const auto point = [&](std::size_t corner) {
        // Every corner key is in the list, so the search finds it exactly.
        const auto at = std::lower_bound(keys.begin(), keys.end(), corner_keys[corner]);
        return static_cast<std::uint16_t>(at - keys.begin());
    };
    for (std::size_t t = 0; t < count / 3; ++t) {
        const std::uint16_t a = point(3 * t), b = point(3 * t + 1), c = point(3 * t + 2);
        for (const auto& [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
            shape.edges.emplace_back(std::min(p, q), std::max(p, q));
    }
    // Smaller number first makes (a, b) and (b, a) the same pair, so an edge shared by two
    // triangles is kept once.
    std::sort(shape.edges.begin(), shape.edges.end());
    shape.edges.erase(std::unique(shape.edges.begin(), shape.edges.end()), shape.edges.end());
    return shape;
}

}  // namespace qm::character
