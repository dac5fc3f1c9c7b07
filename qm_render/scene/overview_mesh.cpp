/*
 * Builds the overview mesh in two passes: first one vertex per grid point, row by row, then two
 * triangles per grid square. A vertex takes either the water height and colour or the ground
 * height and a blend of ground and forest colours. The index pass relies on each point having
 * appended exactly one vertex, so that point (i, j) is vertex 33 * i + j.
 */
#include "qm_render/scene/overview_mesh.hpp"

#include <algorithm>
#include <limits>

#include "qm_core/result.hpp"

namespace qm::scene {

namespace {

constexpr std::size_t kSide = 33;
constexpr float kSpacing = 16.0f;
constexpr std::uint32_t kFull = 255 * 255;

// Integer blend, rounded to nearest; c runs from 0 (own colour) to `kFull` (forest), and a larger
// c would wrap `kFull - c`. For own 100, forest 200 and c = 128 * 255 = 32640, the result is
// 9799012 / 65025 = 150.
std::uint8_t fade(std::uint8_t own, std::uint8_t forest, std::uint32_t c) {
    return static_cast<std::uint8_t>((own * (kFull - c) + forest * c + kFull / 2) / kFull);
}

OverviewMeshVertex coloured(float x, float y, float z, const formats::CellColours& colours) {
    OverviewMeshVertex v{x, y, z, {}, {}, {}};
    for (std::size_t k = 0; k < 4; ++k) {
        v.red[k] = colours.colours[k].red;
        v.green[k] = colours.colours[k].green;
        v.blue[k] = colours.colours[k].blue;
    }
    return v;
}

}  // namespace

MeshData overview_mesh(const overview::OverviewTile& data, const formats::CellColours& water,
                       const std::array<std::uint8_t, 256>* cover) {
    // The loops below index these grids without bounds tests, so their sizes are settled first.
    check(data.ground.size() == kOverviewVertices && data.water.size() == kOverviewVertices &&
              data.sample_colours.size() == kOverviewVertices &&
              data.cell_colours.size() == overview::kTileCells &&
              data.cell_bytes.size() == overview::kTileCells,
          "overview grids have the wrong size");
    MeshData mesh;
    mesh.vertices.reserve(kOverviewVertices * sizeof(OverviewMeshVertex));
    mesh.indices.reserve(kOverviewIndices);
    for (std::size_t i = 0; i < kSide; ++i) {
        for (std::size_t j = 0; j < kSide; ++j) {
            const std::size_t v = kSide * i + j;
            const float x = kSpacing * static_cast<float>(j);
            const float z = kSpacing * static_cast<float>(i);
            const float ground = data.ground[v];
            const float surface = data.water[v];
            // Water level with the ground does not count, and a surface of minus infinity can
            // never pass.
            if (surface > -std::numeric_limits<float>::infinity() && surface > ground) {
                append_bytes(mesh.vertices, coloured(x, surface, z, water));
                continue;
            }
            // Two vertex steps span a chunk, and a vertex on a shared border belongs to the later
            // one. The last row and column would give 16, hence the clamp: i = 5, j = 32 gives 15
            // + 16 * 2 = 47.
            const std::size_t k =
                std::min<std::size_t>(j / 2, 15) + 16 * std::min<std::size_t>(i / 2, 15);
            const std::uint32_t b = cover ? (*cover)[k] : 255;
            const std::uint32_t c = b * data.cell_bytes[k];
            formats::CellColours mixed;
            for (std::size_t n = 0; n < 4; ++n) {
                const formats::Rgb own = data.sample_colours[v].colours[n];
                const formats::Rgb forest = data.cell_colours[k].colours[n];
                mixed.colours[n] = {fade(own.red, forest.red, c), fade(own.green, forest.green, c),
                                    fade(own.blue, forest.blue, c)};
            }
            append_bytes(mesh.vertices, coloured(x, ground, z, mixed));
        }
    }
    for (std::uint32_t r = 0; r < kSide - 1; ++r) {
        for (std::uint32_t col = 0; col < kSide - 1; ++col) {
            // Both triangles share the edge from g + 1 to g + 33 and wind the same way. The last
            // square has g = 1054, so g + 34 = 1088 is the last vertex.
            const std::uint32_t g = kSide * r + col;
            mesh.indices.insert(mesh.indices.end(), {g, g + 33, g + 1, g + 1, g + 33, g + 34});
        }
    }
    mesh.vertex_count = kOverviewVertices;
    return mesh;
}

}  // namespace qm::scene
