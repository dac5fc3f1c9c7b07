/*
 * Turns the bytes of a server tile into a triangle list ready to draw. Ground cells and solid
 * prisms are first laid out in world coordinates, each triangle with its own three vertices and
 * one shared normal. Then validate_exported_tile measures the box around them all, and moves and
 * scales every position by it. The order matters: the box must hold the whole mesh before the
 * first vertex is rescaled, and an empty mesh is refused before it is measured.
 */
#include "qm_render/character/exported_tile.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "qm_formats/tile.hpp"

namespace qm::gpu {
namespace {

using Point = std::array<float, 3>;

Point minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

void add_triangle(std::vector<LocalMeshVertex>& out, const Point& p0, const Point& p1, const Point& p2,
                  const std::array<float, 3>& colour) {
    const Point normal = internal::flat_normal(p0, p1, p2);
    out.push_back({p0, normal, colour});
    out.push_back({p1, normal, colour});
    out.push_back({p2, normal, colour});
}

void add_ground(std::vector<LocalMeshVertex>& out, const tile::ServerTile& t) {
    // A tile covers 512 units, 128 cells of 4, so key x = -3 starts at -1536.
    const float ox = static_cast<float>(t.key.x) * 512.0f;
    const float oz = static_cast<float>(t.key.z) * 512.0f;
    const auto height = [&](std::size_t x, std::size_t z) { return t.ground[x + tile::kSamplesPerSide * z]; };
    for (std::size_t z = 0; z < tile::kCellsPerSide; ++z) {
        for (std::size_t x = 0; x < tile::kCellsPerSide; ++x) {
            // A blocked cell leaves a hole: neither of its triangles is added.
            if (tile::cell_flag(t.blocked, x, z)) continue;
            const float x0 = ox + 4.0f * static_cast<float>(x);
            const float x1 = ox + 4.0f * static_cast<float>(x + 1);
            const float z0 = oz + 4.0f * static_cast<float>(z);
            const float z1 = oz + 4.0f * static_cast<float>(z + 1);
            const Point a{x0, height(x, z), z0};
            const Point b{x0, height(x, z + 1), z1};
            const Point c{x1, height(x + 1, z), z0};
            const Point d{x1, height(x + 1, z + 1), z1};
            // The two triangles share the diagonal b to c. Both are wound so that the cross
            // product points up: for a flat cell, (0,0,4) x (4,0,0) = (0,16,0).
            add_triangle(out, a, b, c, kGroundColour);
            add_triangle(out, c, b, d, kGroundColour);
        }
    }
}

// A prism of n corners gives n - 2 triangles per cap and 2n for its walls, 12 for a box.
// vertex_count must not exceed 8, the size of the corner arrays.
void add_solid(std::vector<LocalMeshVertex>& out, const tile::Prism& prism) {
    const std::size_t n = prism.vertex_count;
    std::array<Point, 8> top{};
    std::array<Point, 8> bottom{};
    for (std::size_t i = 0; i < n; ++i) {
        const float x = prism.vertices[i].x;
        const float z = prism.vertices[i].z;
        // The top may slope: its height is a plane evaluated at each corner, while the bottom is
        // level at y_min.
        top[i] = {x, prism.top.x * x + prism.top.z * z + prism.top.constant, z};
        bottom[i] = {x, prism.y_min, z};
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        add_triangle(out, top[0], top[i], top[i + 1], kSolidColour);
        // The last two corners are swapped against the top cap, so the bottom faces the other way.
        add_triangle(out, bottom[0], bottom[i + 1], bottom[i], kSolidColour);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        add_triangle(out, bottom[i], bottom[j], top[j], kSolidColour);
        add_triangle(out, bottom[i], top[j], top[i], kSolidColour);
    }
}

}  // namespace

namespace internal {

std::array<float, 3> flat_normal(const Point& p0, const Point& p1, const Point& p2) {
    const Point a = minus(p1, p0);
    const Point b = minus(p2, p0);
    const Point n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const float squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    const float length = std::sqrt(squared);
    // Written as a negated test so that a NaN lands here too, as does a cross product too small to
    // square. An overflow shows as an infinite length.
    if (!(squared > 0.0f) || !std::isfinite(length)) return {0.0f, 1.0f, 0.0f};
    return {n[0] / length, n[1] / length, n[2] / length};
}

}  // namespace internal

Result<LocalMesh> validate_exported_tile(std::span<const std::uint8_t> bytes) {
    QM_TRY_LET(decoded, tile::read_server_tile(bytes));
    const tile::ServerTile& t = *decoded;

    LocalMesh mesh;
    mesh.tile = t.key;
    mesh.vertices.reserve(tile::kCellsPerSide * tile::kCellsPerSide * 6);
    add_ground(mesh.vertices, t);
    for (const tile::Prism& prism : t.prisms) {
        if (prism.kind == tile::ColliderKind::solid) add_solid(mesh.vertices, prism);
    }
    if (mesh.vertices.empty()) return std::unexpected(kNoDrawableGeometry);

    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    Point low{kInfinity, kInfinity, kInfinity};
    Point high{-kInfinity, -kInfinity, -kInfinity};
    for (const LocalMeshVertex& v : mesh.vertices) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const float value = v.position[axis];
            // A NaN leaves the box alone, but its vertex is still refused below, since scaling
            // keeps it NaN.
            if (std::isnan(value)) continue;
            if (value < low[axis]) low[axis] = value;
            if (value > high[axis]) high[axis] = value;
        }
    }
    Point centre{};
    float extent = kMinExtent;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        centre[axis] = (low[axis] + high[axis]) / 2.0f;
        const float span = high[axis] - low[axis];
        // One extent serves all three axes, which keeps the proportions. Starting from kMinExtent
        // keeps the division below away from zero.
        if (span > extent) extent = span;
    }
    // Normals need no change: a shift and an equal positive scale leave directions as they were.
    for (LocalMeshVertex& v : mesh.vertices) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const float scaled = (v.position[axis] - centre[axis]) / extent * kLocalMeshSide;
            if (!std::isfinite(scaled)) return std::unexpected(kGeometryOutOfRange);
            v.position[axis] = scaled;
        }
    }
    return mesh;
}

}  // namespace qm::gpu
