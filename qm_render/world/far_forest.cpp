/*
 * Merges the plants of distant cells into per-tile vertex and index buffers and gathers the wanted
 * parts for drawing. far_forest_cell handles one cell: it lays the tile out when its cache is
 * missing, outdated or overrun, bakes the cell's plants into their slot when they changed, and
 * records a pick if there is anything to draw. gather_far_forest then turns the picks into one
 * index list and draw per tile. The first sets the cache's stale mark and the second clears it
 * after copying, so a frame's cells come before its gather. Sizing and baking share the same last
 * level and leaf cut.
 */
#include "qm_render/world/far_forest.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>

#include "qm_core/result.hpp"
#include "qm_render/world/loose_litter.hpp"

namespace qm::world {

namespace {

// A species without an entry gets level 0, which leaves its index count uncut.
std::uint8_t level_of(const LeafLevelMap& levels, std::uint16_t code) {
    const auto found = levels.find(code);
    return found == levels.end() ? 0 : found->second;
}

std::uint32_t cut_count(const foliage::FoliageLevel& level, std::uint8_t leaves) {
    return leaf_cut(leaves, static_cast<std::uint32_t>(level.indices.size()), level.clump_ends);
}

// Maps -1..1 to -127..127, so 0.5 becomes 64. The first clamp matters after a turn, when rounding
// can push a component slightly past 1.
std::int8_t normal_byte(float n) {
    const float v = std::round(std::clamp(n, -1.0f, 1.0f) * 127.0f);
    return static_cast<std::int8_t>(std::clamp(v, -128.0f, 127.0f));
}

// The cast to a signed byte must come before the division: 0x81 is -127 and gives -1.0, where the
// unsigned value would give about 1.02.
float stored_normal(std::uint32_t normal, int component) {
    return static_cast<float>(static_cast<std::int8_t>((normal >> (8 * component)) & 0xFF)) / 127.0f;
}

// Shifting the bits out low byte first gives little-endian floats whatever the byte order of the
// host.
void append_f32(std::vector<std::uint8_t>& out, float v) {
    const auto w = std::bit_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(w >> shift));
}

// The plants a tile showing the world's forest can grow in a cell: one per site of every class.
std::vector<scene::PlantInstance> site_plants(const scene::SceneTile& tile, std::uint8_t cell,
                                              const scene::SpeciesMap& species) {
    std::vector<scene::PlantInstance> out;
    for (std::uint8_t c = 0; c < plant::kClassCount; ++c) {
        const plant::PlantSites& all = tile.client.plant_sites[c];
        for (const plant::PlantSite& site : plant::chunk_sites(all, cell)) {
            const auto named = scene::site_species(tile, c, site);
            if (!named) continue;
            auto instance = scene::site_instance(tile, c, site, named->first, named->second, species);
            if (!instance) continue;
            // The seed comes from the site's position in the class's whole list, not in the cell,
            // so skipped sites do not shift the seeds of later ones. The pointer difference needs
            // `site` to stay a reference into `all.sites`; a copy would break it.
            instance->seed = far_seed(static_cast<std::uint64_t>(&site - all.sites.data()));
            out.push_back(*instance);
        }
    }
    return out;
}

}  // namespace

// Returns a reference into the tile, or to a shared empty list, so nothing is copied for a cell.
// Do not hold it across a change of the tile's lists or compositions.
const std::vector<scene::PlantInstance>& far_plants(const gpu::TileGpu& tile, std::uint8_t cell) {
    static const std::vector<scene::PlantInstance> kNone;
    if (!tile.live()) return tile.chunk_lists[cell];
    const auto found = tile.compositions.find(cell);
    return found == tile.compositions.end() ? kNone : found->second;
}

std::uint32_t far_seed(std::uint64_t j) {
    // The constant fills bits above the low 32, so indices below 2^32 stay distinct. It also keeps
    // site 0 from staying 0, as zero would pass unchanged through each xor, shift and
    // multiplication below.
    std::uint64_t k = j | std::uint64_t{0xA0C4} << 32;
    k ^= k >> 33;
    k *= kMixA;
    k ^= k >> 33;
    k *= kMixB;
    k ^= k >> 33;
    return static_cast<std::uint32_t>(k);
}

// Checks species, stage and variant before indexing with them, so a plant the species map does not
// cover yields null and callers pass over it. The pointer leads into the species map and lives no
// longer than its entry.
const foliage::FoliageLevel* last_level(const scene::SpeciesMap& species, const scene::PlantInstance& plant) {
    const auto found = species.find(plant.code);
    if (found == species.end() || plant.stage >= foliage::kStageCount) return nullptr;
    const auto& stage = found->second.stages[plant.stage];
    if (!stage || plant.variant >= stage->size() || (*stage)[plant.variant].empty()) return nullptr;
    return &(*stage)[plant.variant].back();
}

SlotCounts foliage_slot_counts(std::span<const scene::PlantInstance> plants, const scene::SpeciesMap& species,
                               const LeafLevelMap& levels) {
    SlotCounts counts;
    for (const scene::PlantInstance& plant : plants) {
        const foliage::FoliageLevel* level = last_level(species, plant);
        if (!level) continue;
        // Vertices are counted in full while indices are cut, because baking copies the level's
        // whole vertex array even when the cut leaves some of it unused.
        counts.vertices += static_cast<std::uint32_t>(level->vertices.size());
        counts.indices += cut_count(*level, level_of(levels, plant.code));
    }
    return counts;
}

std::vector<gpu::FarForestSlot> far_forest_layout(const scene::SceneTile& scene_tile, const gpu::TileGpu& tile,
                                                  const scene::SpeciesMap& species, const LeafLevelMap& levels) {
    const bool forest = tile.live();
    // The largest snag of the tile's class 0 species. Vertices and indices are maximised
    // separately and may come from different variants, so the pair bounds each of them.
    SlotCounts snag;
    if (forest) {
        for (const std::uint16_t code : scene_tile.client.slot_tables[0]) {
            const auto found = species.find(code);
            if (code == 0 || found == species.end()) continue;
            const auto& snags = found->second.stages[foliage::kSnagStage];
            if (!snags) continue;
            for (const auto& variant : *snags) {
                if (variant.empty()) continue;
                snag.vertices = std::max(snag.vertices, static_cast<std::uint32_t>(variant.back().vertices.size()));
                snag.indices = std::max(snag.indices, cut_count(variant.back(), level_of(levels, code)));
            }
        }
    }
    std::vector<gpu::FarForestSlot> slots(gpu::kChunksPerTile);
    std::uint32_t vertices = 0;
    std::uint32_t indices = 0;
    for (std::size_t c = 0; c < slots.size(); ++c) {
        SlotCounts room = foliage_slot_counts(far_plants(tile, static_cast<std::uint8_t>(c)), species, levels);
        if (forest) {
            const auto sites = site_plants(scene_tile, static_cast<std::uint8_t>(c), species);
            const SlotCounts grown = foliage_slot_counts(sites, species, levels);
            const auto n = static_cast<std::uint32_t>(
                plant::chunk_sites(scene_tile.client.plant_sites[0], static_cast<std::uint32_t>(c)).size());
            // A forest cell gets room for a plant on every usable site plus one snag for each
            // class 0 site. With two such sites, 3 vertices per grown plant and snags of at most
            // 3, that is 6 + 2 x 3 = 12. The maximum with the present list keeps a denser list
            // from being squeezed.
            room.vertices = std::max(room.vertices, grown.vertices + n * snag.vertices);
            room.indices = std::max(room.indices, grown.indices + n * snag.indices);
        }
        // The running totals make the slots contiguous. A cell without room still gets a slot,
        // which starts where the next one does.
        slots[c].first_vertex = vertices;
        slots[c].first_index = indices;
        slots[c].vertex_room = room.vertices;
        slots[c].index_room = room.indices;
        vertices += room.vertices;
        indices += room.indices;
    }
    return slots;
}

SlotGeometry far_slot_geometry(std::span<const scene::PlantInstance> plants, const scene::SpeciesMap& species,
                               const LeafLevelMap& levels, std::uint32_t first_layer, const gpu::FarForestSlot& room) {
    SlotGeometry out;
    std::uint32_t emitted = 0;
    for (const scene::PlantInstance& p : plants) {
        const foliage::FoliageLevel* level = last_level(species, p);
        if (!level) continue;
        const std::uint32_t k = cut_count(*level, level_of(levels, p.code));
        const auto n = static_cast<std::uint32_t>(level->vertices.size());
        // Plants go in whole or not at all, since a partial one would leave indices without
        // vertices. The loop goes on after a miss, so a later, smaller plant may still fit.
        if (emitted + n > room.vertex_room || out.indices.size() + k > room.index_room) {
            out.fitted = false;
            continue;
        }
        const float cy = std::cos(p.turn);
        const float sy = std::sin(p.turn);
        for (const foliage::FoliageVertex& v : level->vertices) {
            const float x = p.scale * v.position.x;
            const float z = p.scale * v.position.z;
            // The scaled vertex is turned about the y axis and then moved to the plant: (1, 2, 0)
            // at scale 2 with a quarter turn, on a plant at (10, 1, 4), ends at (10, 5, 6).
            append_f32(out.vertices, p.x + cy * x - sy * z);
            append_f32(out.vertices, p.y + p.scale * v.position.y);
            append_f32(out.vertices, p.z + sy * x + cy * z);
            const float nx = stored_normal(v.normal, 0);
            const float ny = stored_normal(v.normal, 1);
            const float nz = stored_normal(v.normal, 2);
            // Normals are only turned: the scale is the same on all axes and does not change their
            // direction. The zero byte after the three components pads them to four.
            out.vertices.push_back(static_cast<std::uint8_t>(normal_byte(cy * nx - sy * nz)));
            out.vertices.push_back(static_cast<std::uint8_t>(normal_byte(ny)));
            out.vertices.push_back(static_cast<std::uint8_t>(normal_byte(sy * nx + cy * nz)));
            out.vertices.push_back(0);
            // The layer takes two bytes, low byte first, so it has to stay below 65536. With the
            // flag byte and a last zero byte the vertex comes to 12 + 4 + 4 = 20 bytes, which must
            // agree with kFarVertexBytes.
            const std::uint32_t layer = v.texture_index() + first_layer;
            out.vertices.push_back(static_cast<std::uint8_t>(layer));
            out.vertices.push_back(static_cast<std::uint8_t>(layer >> 8));
            out.vertices.push_back(static_cast<std::uint8_t>(v.packed >> 24));
            out.vertices.push_back(0);
        }
        // The leaf cut is a prefix of the level's indices, so stopping at k applies it. Adding
        // `emitted` moves them past the vertices of the plants before.
        for (std::uint32_t i = 0; i < k; ++i) out.indices.push_back(level->indices[i] + emitted);
        emitted += n;
    }
    return out;
}

void far_forest_cell(const FarFrame& frame, const gpu::Device& device, const scene::SceneTile& scene_tile,
                     gpu::TileGpu& tile, std::uint64_t tile_index, std::uint8_t cell,
                     std::vector<FarForestDraw>& picks, PlantCounters& plants, FarCounters& counters) {
    const scene::SpeciesMap& species = *frame.species;
    const std::vector<scene::PlantInstance>& list = far_plants(tile, cell);
    const bool drawable =
        std::ranges::any_of(list, [&](const scene::PlantInstance& p) { return last_level(species, p) != nullptr; });
    if (drawable) ++plants.drawable_cells;
    auto& cache = tile.far_forest;
    // Any of these discards the whole tile's layout, not just this cell's slot. The new slots
    // start unbuilt, so each cell is baked again when it is next drawn far.
    if (!cache || cache->season_key != frame.season_key || cache->overrun) {
        gpu::FarForestCache laid{.slots = far_forest_layout(scene_tile, tile, species, *frame.levels),
                                 .season_key = frame.season_key};
        // As the slots lie back to back, the end of the last one is the size of the tile. The sums
        // are 64-bit so that adding offset and room cannot wrap.
        const gpu::FarForestSlot& end = laid.slots.back();
        const std::uint64_t vertices = std::uint64_t{end.first_vertex} + end.vertex_room;
        const std::uint64_t indices = std::uint64_t{end.first_index} + end.index_room;
        if (indices > 0) {
            auto vb = device.create_buffer({"far forest", vertices * kFarVertexBytes,
                                            gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
            auto ib = device.create_buffer({"far forest", indices * 4,
                                            gpu::BufferUsage::index | gpu::BufferUsage::copy_dst | gpu::BufferUsage::copy_src});
            check(vb.has_value() && ib.has_value(), "far forest buffers are made");
            laid.vertices = std::move(*vb);
            laid.indices = std::move(*ib);
        }
        cache = std::move(laid);
    }
    // The forest clears a chunk's entry when its composition changes; a new table asks for all.
    if (!tile.chunk_uploads) tile.chunk_uploads.emplace(gpu::kChunksPerTile, gpu::ChunkUpload{false});
    gpu::ChunkUpload& upload = (*tile.chunk_uploads)[cell];
    check(cell < cache->slots.size(), "a far forest slot per cell");
    gpu::FarForestSlot& slot = cache->slots[cell];
    // The layout came out with no indices at all, so no buffers exist and there is nothing to
    // write or pick.
    if (!cache->indices) {
        if (drawable) ++plants.drawable_cells_without_draw;
        return;
    }
    // `built` covers a fresh layout, `current` a change of the cell's plants within an old one;
    // either alone calls for baking.
    if (!slot.built || !upload.current) {
        const auto start = std::chrono::steady_clock::now();
        std::uint32_t first_layer = 0;
        SlotGeometry geometry;
        {
            // Plant by plant, so that each takes its own species' first layer.
            gpu::FarForestSlot room = slot;
            std::uint32_t vertices = 0;
            for (const scene::PlantInstance& p : list) {
                if (frame.first_layers) {
                    const auto found = frame.first_layers->find(p.code);
                    first_layer = found == frame.first_layers->end() ? 0 : found->second;
                }
                // The room left shrinks with each plant. It cannot go below zero, because
                // far_slot_geometry accepts a plant only if it fits what was left.
                room.vertex_room = slot.vertex_room - vertices;
                room.index_room = slot.index_room - static_cast<std::uint32_t>(geometry.indices.size());
                SlotGeometry one = far_slot_geometry(std::span(&p, 1), species, *frame.levels, first_layer, room);
                geometry.fitted = geometry.fitted && one.fitted;
                // Each single-plant result counts its vertices from 0, so its indices move past
                // those already collected. This has to happen before `vertices` grows.
                for (std::uint32_t& i : one.indices) i += vertices;
                vertices += static_cast<std::uint32_t>(one.vertices.size() / kFarVertexBytes);
                geometry.vertices.insert(geometry.vertices.end(), one.vertices.begin(), one.vertices.end());
                geometry.indices.insert(geometry.indices.end(), one.indices.begin(), one.indices.end());
            }
        }
        // What fitted is still drawn this frame; the mark makes the next call for any cell of the
        // tile lay it out anew with room for the present lists.
        if (!geometry.fitted) cache->overrun = true;
        slot.vertex_count = static_cast<std::uint32_t>(geometry.vertices.size() / kFarVertexBytes);
        slot.index_count = static_cast<std::uint32_t>(geometry.indices.size());
        if (slot.index_count > 0) {
            // Indices become absolute within the tile's vertex buffer, so slots gathered into one
            // list need no vertex offset of their own.
            for (std::uint32_t& i : geometry.indices) i += slot.first_vertex;
            const gpu::Queue queue = device.queue();
            queue.write_buffer(*cache->vertices, std::uint64_t{slot.first_vertex} * kFarVertexBytes,
                               std::as_bytes(std::span(geometry.vertices)));
            queue.write_buffer(*cache->indices, std::uint64_t{slot.first_index} * 4,
                               std::as_bytes(std::span(geometry.indices)));
        }
        slot.built = true;
        upload.current = true;
        // A rebuilt slot can keep its index range while its contents differ, so gather_far_forest
        // could not tell from the ranges alone that it must copy again.
        cache->stale = true;
        const std::chrono::duration<float, std::milli> took = std::chrono::steady_clock::now() - start;
        counters.slowest_build_ms = std::max(counters.slowest_build_ms, took.count());
    }
    if (slot.index_count > 0) {
        picks.push_back({tile_index, cell});
        ++counters.cell_draws;
        counters.bytes += std::uint64_t{slot.index_count} * 4 + std::uint64_t{slot.vertex_count} * kFarVertexBytes;
    } else if (drawable) {
        ++plants.drawable_cells_without_draw;
    }
}

std::uint32_t gather_far_forest(const gpu::Device& device, const gpu::CommandEncoder& encoder,
                                std::span<gpu::TileGpu> tiles, std::span<const FarForestDraw> picks,
                                std::vector<FarDraw>& draws) {
    struct Range {
        std::uint64_t tile;
        std::uint32_t start, end;
    };
    std::vector<Range> ranges;
    for (const FarForestDraw& pick : picks) {
        check(pick.tile < tiles.size(), "a picked far forest tile is loaded");
        const auto& cache = tiles[pick.tile].far_forest;
        if (!cache) continue;
        check(pick.cell < cache->slots.size(), "a picked far forest cell has a slot");
        const gpu::FarForestSlot& slot = cache->slots[pick.cell];
        const std::uint32_t end = slot.first_index + slot.index_count;
        // Slots join only if they are neighbours in the picks and the earlier one's used indices
        // reach the next one's start: 0-2, 2-5 and 5-6 become 0-6. Unused room at a slot's end
        // breaks the run.
        if (!ranges.empty() && ranges.back().tile == pick.tile && ranges.back().end == slot.first_index)
            ranges.back().end = end;
        else
            ranges.push_back({pick.tile, slot.first_index, end});
    }
    std::uint32_t copies = 0;
    // Takes one run of equal tiles at a time. The picks of a tile must therefore be adjacent: a
    // second run would overwrite the same draw index buffer and add another draw.
    for (std::size_t i = 0; i < ranges.size();) {
        const std::uint64_t t = ranges[i].tile;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
        std::uint64_t total = 0;
        for (; i < ranges.size() && ranges[i].tile == t; ++i) {
            pairs.emplace_back(ranges[i].start, ranges[i].end);
            total += ranges[i].end - ranges[i].start;
        }
        if (total == 0) continue;
        auto& cache = tiles[t].far_forest;
        check(cache.has_value(), "drawn far forest");
        if (cache->stale || pairs != cache->ranges) {
            // The buffer only ever grows; a shorter list reuses it, and the draw's index count
            // keeps the leftover tail from being drawn.
            if (!cache->draw_indices || cache->draw_indices->size() < 4 * total) {
                // Readable as a copy source too, so that what was gathered can be checked.
                auto made = device.create_buffer({"far forest draw indices", 4 * total,
                                                  gpu::BufferUsage::index | gpu::BufferUsage::copy_dst |
                                                      gpu::BufferUsage::copy_src});
                check(made.has_value(), "far forest draw indices are made");
                cache->draw_indices = std::move(*made);
            }
            check(cache->indices.has_value(), "nonempty far forest");
            std::uint64_t offset = 0;
            for (const auto& [start, end] : pairs) {
                const std::uint64_t bytes = 4 * std::uint64_t{end - start};
                encoder.copy_buffer_to_buffer(*cache->indices, 4 * std::uint64_t{start}, *cache->draw_indices, offset,
                                              bytes);
                offset += bytes;
                ++copies;
            }
            cache->ranges = std::move(pairs);
            cache->stale = false;
        }
        // The draw is added even when nothing was copied, since the buffer still holds last time's
        // list.
        draws.push_back({t, static_cast<std::uint32_t>(total)});
    }
    return copies;
}

}  // namespace qm::world
