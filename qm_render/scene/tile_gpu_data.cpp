/*
 * Turns one scene tile into its GPU record, from plain boxes to uploaded meshes. upload_tile
 * drives the rest: cell_boxes gives the boxes that vertical_range widens, and the mesh from
 * static_parts_mesh is both uploaded and handed to part_switching. Those last two must skip the
 * same moving parts in the same order, because the switching runs are offsets counted into that
 * mesh's indices.
 */
#include "qm_render/scene/tile_gpu_data.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm_core/result.hpp"
#include "qm_render/scene/continent_upload.hpp"
#include "qm_render/scene/overview_mesh.hpp"
#include "qm_render/scene/water_mesh.hpp"
#include "qm_render/zoom/globe.hpp"

namespace qm::gpu {

namespace {

// A tile side is 512 units with a sample every 4, plus the closing edge: 512 / 4 + 1.
constexpr std::size_t kSamples = 129;

}  // namespace

// Without a planet all four colours of the cell get the fallback, so the result is uniform.
formats::CellColours water_colour(const std::optional<overview::Planet>& planet) {
    if (planet) return zoom::water_colour(*planet);
    formats::CellColours colour;
    colour.colours.fill(zoom::kFallbackColour);
    return colour;
}

// Boxes run 16 to a row, x first: i = 17 gives x0 = z0 = 32 and reads rows and columns 8 to 16.
std::array<CellBox, kCellBoxes> cell_boxes(std::span<const float> heights) {
    check(heights.size() == kSamples * kSamples, "a tile holds 129 x 129 height samples");
    std::array<CellBox, kCellBoxes> boxes{};
    for (std::size_t i = 0; i < kCellBoxes; ++i) {
        const std::size_t x0 = 32 * (i % 16);
        const std::size_t z0 = 32 * (i / 16);
        float low = std::numeric_limits<float>::infinity();
        float high = -std::numeric_limits<float>::infinity();
        // The inclusive bound takes in the edge samples shared with neighbours, so adjoining boxes
        // both cover their seam. The last cell ends at 480 / 4 + 8 = 128, the last index of the
        // grid.
        for (std::size_t row = z0 / 4; row <= z0 / 4 + 8; ++row) {
            for (std::size_t column = x0 / 4; column <= x0 / 4 + 8; ++column) {
                const float h = heights[row * kSamples + column];
                if (std::isnan(h)) continue;
                low = std::min(low, h);
                high = std::max(high, h);
            }
        }
        // When all 81 samples are NaN the limits stay infinite and inverted, and such a box widens
        // nothing in vertical_range.
        boxes[i] = {static_cast<float>(x0), low - 2.0f, static_cast<float>(z0),
                    static_cast<float>(x0 + 32), high + 40.0f, static_cast<float>(z0 + 32)};
    }
    return boxes;
}

VerticalRange vertical_range(std::span<const CellBox> cells, const formats::ClientTile& client) {
    VerticalRange range{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (const CellBox& box : cells) {
        range.lowest = std::min(range.lowest, box.min_y);
        range.highest = std::max(range.highest, box.max_y);
    }
    for (const formats::StaticPart& part : client.parts) {
        for (const formats::PartVertex& v : part.vertices) {
            range.lowest = std::min(range.lowest, v.position.y);
            range.highest = std::max(range.highest, v.position.y);
        }
    }
    return range;
}

scene::MeshData static_parts_mesh(const formats::ClientTile& client, std::uint32_t first_layer) {
    scene::MeshData mesh;
    for (const formats::StaticPart& part : client.parts) {
        if (!moving_part(part)) append_part_mesh(mesh, part, first_layer);
    }
    return mesh;
}

std::optional<PartSwitching> part_switching(const formats::ClientTile& client, std::span<const std::uint32_t> indices) {
    PartSwitching record;
    // Running index offset: each static part takes the half-open run [at, end), so two parts of 36
    // indices give 0 to 36 and 36 to 72.
    std::uint64_t at = 0;
    bool switched = false;
    for (const formats::StaticPart& part : client.parts) {
        if (moving_part(part)) continue;
        const formats::PartDetail& d = part.detail;
        const std::uint64_t end = at + part.indices.size();
        record.ranges.push_back({at, end, d.range_low, d.range_high, d.detail_point, d.detail_kind});
        switched = switched || d.detail_kind != 0;
        at = end;
    }
    // The total must equal the mesh's index count, otherwise the runs would select the wrong
    // triangles.
    if (!switched || at != indices.size()) return std::nullopt;
    record.indices.assign(indices.begin(), indices.end());
    // Every part starts at level 0 and shown, which agrees with upload_tile setting
    // shown_index_count to the full count.
    record.levels.assign(record.ranges.size(), 0);
    record.shown.assign(record.ranges.size(), 1);
    record.dirty = true;
    return record;
}

std::expected<void, std::string> upload_tile(TileGpu& record, const Device& device, const scene::SceneTile& tile,
                                             std::uint32_t first_layer, const formats::CellColours& water) {
    const formats::ClientTile& client = tile.client;
    record.coarse_choice = {};
    record.cells = cell_boxes(tile.server.ground);
    const VerticalRange range = vertical_range(record.cells, client);
    record.lowest = range.lowest;
    record.highest = range.highest;

    const scene::MeshData parts = static_parts_mesh(client, first_layer);
    QM_TRY_LET(parts_mesh, upload_mesh(device, "parts", parts));
    record.parts = std::move(*parts_mesh);
    record.shown_index_count = static_cast<std::uint32_t>(parts.indices.size());
    QM_TRY_LET(water_mesh, upload_mesh(device, "water", scene::water_mesh(tile)));
    record.water = std::move(*water_mesh);
    record.part_switching = part_switching(client, parts.indices);

    // Cleared first because the loop appends; a record filled twice would otherwise keep its old
    // moving parts.
    record.moving_parts.clear();
    for (auto& [number, mesh] : moving_part_meshes(tile, first_layer)) {
        check(number < client.parts.size(), "a moving part names one of its tile's parts");
        const formats::StaticPart& part = client.parts[number];
        QM_TRY_LET(uploaded, upload_mesh(device, "moving part", mesh));
        // upload_mesh yields an optional inside an expected, empty for a mesh without indices; the
        // double dereference below relies on this check.
        check(uploaded->has_value(), "a moving part has indices");
        record.moving_parts.push_back({**uploaded, part.ref_a, part.ref_b,
                                       {part.origin.x, part.origin.y, part.origin.z}, part.detail.detail_kind});
    }
    // Reset first so that a tile without overview data doesn't keep an earlier mesh.
    record.overview.reset();
    if (tile.overview) {
        QM_TRY_LET(overview, upload_mesh(device, "overview", scene::overview_mesh(*tile.overview, water, nullptr)));
        record.overview = std::move(*overview);
    }
    return {};
}

}  // namespace qm::gpu
