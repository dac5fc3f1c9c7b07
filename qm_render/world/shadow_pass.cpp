/*
 * Chooses what casts into each shadow cascade and records the depth passes that draw it.
 * cascade_tile_lists runs first, and its result comes back in through ShadowPassInputs; characters
 * are chosen later, inside the pass, by cascade_character_set. record_shadow_passes walks the
 * target layers, binds the frame and cascade groups, and leaves the drawing to draw_cascade. The
 * index c ties together the layer, the tile list, the foliage list and the offset into the cascade
 * buffer. The draws add to the caller's FrameCounters, which are not reset here.
 */
#include "qm_render/world/shadow_pass.hpp"

#include <algorithm>

#include "qm_core/result.hpp"
#include "qm_render/world/main_pass.hpp"

namespace qm::world {

namespace {

// Three indices make a triangle, so 36 indices with 4 instances add 48. The count is widened to 64
// bits before the multiplication so that large batches do not wrap.
void count_shadow(FrameCounters& counters, std::uint32_t count, std::uint32_t instances = 1) {
    ++counters.shadow_draws;
    counters.shadow_triangles += std::uint64_t{count} / 3 * instances;
}

// Parts go into the general shadow counters as well as their own, so the parts figures are a share
// of the totals and must not be added to them.
void count_parts_shadow(FrameCounters& counters, std::uint32_t count) {
    count_shadow(counters, count);
    ++counters.parts_shadow_draws;
    counters.parts_shadow_triangles += count / 3;
}

// The caller must ensure that c is within in.tiles, and each list must be in ascending order for
// the binary search below.
void draw_cascade(gpu::RenderPassEncoder& pass, const ShadowPassInputs& in, std::size_t c,
                  FrameCounters& counters) {
    const ScenePipelines& p = *in.pipelines;
    const gpu::ContinentGpu& continent = *in.continent;
    const std::vector<std::uint32_t>& tiles = in.tiles[c];

    pass.set_pipeline(p.terrain_shadow);
    for (const std::uint32_t index : tiles) {
        const TerrainDraw drawn = draw_terrain_tile(pass, continent.tiles.at(index), index);
        if (drawn.drawn) count_shadow(counters, drawn.index_count);
    }

    pass.set_pipeline(p.parts_shadow);
    // The flag covers the tiles' fixed parts only. Moving parts, foliage and characters below
    // depend on their own inputs.
    if (!in.hide_objects) {
        for (const std::uint32_t index : tiles) {
            const gpu::TileGpu& tile = continent.tiles.at(index);
            if (!tile.parts) continue;
            pass.set_vertex_buffer(0, tile.parts->vertex_buffer);
            pass.set_index_buffer(tile.parts->index_buffer, gpu::IndexFormat::uint32);
            // The tile's index goes in as the first instance, which is how the draw carries its
            // slot. Moving parts pass entry.slot there instead.
            pass.draw_indexed(tile.shown_index_count, 1, 0, 0, index);
            count_parts_shadow(counters, tile.shown_index_count);
        }
    }
    for (const MovingPartDraw& entry : in.moving) {
        // A moving part casts only into cascades whose list holds its tile. The search gives wrong
        // answers on an unsorted list.
        if (!std::binary_search(tiles.begin(), tiles.end(), static_cast<std::uint32_t>(entry.tile)))
            continue;
        const gpu::MovingPartGpu& part = continent.tiles.at(entry.tile).moving_parts.at(entry.part);
        pass.set_vertex_buffer(0, part.mesh.vertex_buffer);
        pass.set_index_buffer(part.mesh.index_buffer, gpu::IndexFormat::uint32);
        pass.draw_indexed(part.mesh.index_count, 1, 0, 0, entry.slot);
        count_parts_shadow(counters, part.mesh.index_count);
    }

    pass.set_pipeline(p.foliage_shadow);
    // The foliage span may have fewer entries than there are cascades. The instance buffer is
    // demanded only when there is a batch to draw, so it may stay null in a frame without plants.
    if (c < in.foliage.size() && !in.foliage[c].empty()) {
        check(in.instances != nullptr, "the frame's instances are uploaded");
        for (const FoliageDraw& batch : in.foliage[c]) {
            draw_foliage_batch(pass, *continent.resources, batch, *in.instances);
            count_shadow(counters, batch.index_count, batch.instance_count);
        }
    }

    if (!in.characters) return;
    const std::vector<std::size_t> set =
        cascade_character_set(in.splits, c, in.characters->distances);
    // Leaving here avoids setting the character pipeline and bones for a cascade that no character
    // casts into.
    if (set.empty()) return;
    in.characters->begin(pass);
    // An entry is an index into distances, and draw receives that same index, so both must follow
    // one order.
    for (const std::size_t entry : set) {
        const std::uint32_t count = in.characters->draw(pass, entry);
        count_shadow(counters, count);
        ++counters.character_shadow_draws;
        counters.character_shadow_triangles += count / 3;
    }
}

}  // namespace

std::vector<std::vector<std::uint32_t>> cascade_tile_lists(const gpu::ContinentGpu& continent,
                                                           const TileTable& slots,
                                                           std::span<const Mat4> light_matrices,
                                                           std::span<const TileDraw> visible,
                                                           bool planet_zoom) {
    std::vector<std::vector<std::uint32_t>> lists;
    if (planet_zoom) {
        std::vector<std::uint32_t> near;
        for (const TileDraw& entry : visible)
            if (!entry.far) near.push_back(static_cast<std::uint32_t>(entry.tile));
        // Sorted because draw_cascade searches the list by bisection: near tiles 7, 2, 5 become 2,
        // 5, 7, and each cascade gets the same copy.
        std::sort(near.begin(), near.end());
        lists.assign(light_matrices.size(), near);
        return lists;
    }
    // The smallest of the three sizes keeps each index valid in both tables: 10 tiles with 8
    // filled slots give 8 boxes. Box i stands for tile i.
    const std::size_t count = std::min({continent.tiles.size(), slots.size(), kTileSlots});
    std::vector<TileBox> boxes(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Vec4& o = slots[i];
        boxes[i] = {{o[0], o[1], o[2]}, continent.tiles[i].lowest, continent.tiles[i].highest};
    }
    for (const Mat4& matrix : light_matrices) lists.push_back(cascade_tiles(matrix, boxes));
    return lists;
}

std::vector<std::size_t> cascade_character_set(const CascadeSplits& splits, std::uint64_t c,
                                               std::span<const float> distances) {
    std::vector<std::size_t> set;
    for (std::size_t i = 0; i < distances.size(); ++i)
        if (cascade_takes(splits, c, distances[i])) set.push_back(i);
    return set;
}

void record_shadow_passes(
    const gpu::Device& device, const gpu::CommandEncoder& encoder, const SceneTargets& targets,
    const std::function<std::optional<gpu::RenderPassTimestampWrites>()>& stamps,
    const ShadowPassInputs& in, FrameCounters& counters) {
    const bool drawing = in.shadow_strength > 0.0f && in.continent && in.continent->resources;
    // Runs over the target layers rather than the tile lists, so a layer without a list is still
    // cleared and holds no depth from an earlier frame.
    for (std::size_t c = 0; c < targets.cascade_layers.size(); ++c) {
        auto pass = encoder.begin_render_pass(
            {.label = "shadow",
             .depth_stencil_attachment =
                 gpu::RenderPassDepthStencilAttachment{.view = targets.cascade_layers[c].view,
                                                       .depth_load_op = gpu::LoadOp::clear,
                                                       .depth_store_op = gpu::StoreOp::store,
                                                       .depth_clear_value = 1.0f},
             .timestamp_writes = stamps()});
        if (!drawing || c >= in.tiles.size()) {
            pass.end();
            continue;
        }
        // Checked only once something will be drawn; a pass that merely clears may leave these
        // pointers null.
        check(in.pipelines && in.cascade_layout && in.cascade_index,
              "the shadow passes have their objects");
        const gpu::BindGroup cascade =
            device.create_bind_group({"shadow cascade",
                                      *in.cascade_layout,
                                      {{0, gpu::BufferBinding{*in.cascade_index, 0, 16}}}});
        pass.set_bind_group(0, in.continent->resources->frame_group);
        // The group binds a 16-byte window and this offset slides it by 256 bytes per cascade:
        // cascade 2 reads bytes 512 to 527, so the buffer must reach that far.
        const std::uint32_t offset = static_cast<std::uint32_t>(256 * c);
        pass.set_bind_group(1, cascade, std::span(&offset, 1));
        draw_cascade(pass, in, c, counters);
        pass.end();
    }
}

}  // namespace qm::world
