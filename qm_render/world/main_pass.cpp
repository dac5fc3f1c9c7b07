/*
 * Records one frame's scene draws into a single render pass and tallies them in the frame's
 * counters as it goes. record_main_pass takes lists prepared beforehand, sets the two bind groups
 * once and walks the lists in a fixed order, setting a pipeline for each kind. Tile draws pass the
 * tile's index as their first instance, so the bind groups need not change between tiles.
 * draw_static_parts asks cuts_part_of whether a tile needs splitting and takes the pieces from
 * window_runs; the terrain and foliage helpers choose buffers and leave the pipeline to their
 * caller.
 */
#include "qm_render/world/main_pass.hpp"

#include "qm_core/result.hpp"
#include "qm_render/scene/continent_upload.hpp"

namespace qm::world {

namespace {

// One call is one draw, however many instances it has. The division is widened to 64 bits before
// the product: 30000 indices over 500000 instances make 5000000000 triangles, more than 32 bits
// hold.
void count_main(FrameCounters& counters, std::uint32_t count, std::uint32_t instances = 1) {
    ++counters.main_draws;
    counters.main_triangles += std::uint64_t{count} / 3 * instances;
}

// Parts go into the main totals as well as their own, so call this in place of count_main and not
// beside it.
void count_parts(FrameCounters& counters, std::uint32_t count) {
    count_main(counters, count);
    ++counters.parts_draws;
    counters.parts_triangles += count / 3;
}

// For meshes with 32-bit indices; the foliage batches use 16-bit ones and bind their own buffers.
void bind_mesh(gpu::RenderPassEncoder& pass, const gpu::GpuMesh& mesh) {
    pass.set_vertex_buffer(0, mesh.vertex_buffer);
    pass.set_index_buffer(mesh.index_buffer, gpu::IndexFormat::uint32);
}

void draw_static_parts(gpu::RenderPassEncoder& pass, const MainPassInputs& in, FrameCounters& counters) {
    const ScenePipelines& p = *in.pipelines;
    const gpu::ContinentGpu& continent = *in.continent;
    // Stands in when the continent has no cut set. Being a named object, it lets the reference
    // below bind to either set without copying one.
    static const std::set<camera::CutKey> kNothingCut;
    const std::set<camera::CutKey>& cut = continent.cut_set ? *continent.cut_set : kNothingCut;
    pass.set_pipeline(p.parts);
    if (in.hide_objects) return;
    for (const TileDraw& entry : in.visible) {
        if (entry.far) continue;
        const gpu::TileGpu& tile = continent.tiles[entry.tile];
        if (!tile.parts) continue;
        bind_mesh(pass, *tile.parts);
        const auto index = static_cast<std::uint32_t>(entry.tile);
        const TileKey key = continent.scene.tiles[entry.tile].key;
        // A tile the camera does not cut goes out in one draw of its whole shown list. The test is
        // a single lookup in the set, which spares walking the tile's parts.
        if (!in.window_open || !cuts_part_of(cut, key)) {
            pass.draw_indexed(tile.shown_index_count, 1, 0, 0, index);
            count_parts(counters, tile.shown_index_count);
            continue;
        }
        // "parts" is set again before a plain run that follows a window run, and after the last.
        bool window_set = false;
        for (const PartsRun& run : window_runs(continent.scene.tiles[entry.tile].client,
                                               tile.part_switching ? &*tile.part_switching : nullptr, key, cut)) {
            if (run.window) {
                pass.set_pipeline(p.cover_through_window);
                window_set = true;
            } else if (window_set) {
                pass.set_pipeline(p.parts);
                window_set = false;
            }
            pass.draw_indexed(run.count, 1, run.first, 0, index);
            count_parts(counters, run.count);
        }
        if (window_set) pass.set_pipeline(p.parts);
    }
}

}  // namespace

TerrainDraw draw_terrain_tile(gpu::RenderPassEncoder& pass, const gpu::TileGpu& tile, std::uint32_t index) {
    if (!tile.terrain) return {};
    const gpu::GpuMesh& terrain = *tile.terrain;
    pass.set_vertex_buffer(0, terrain.vertex_buffer);
    std::uint32_t count = terrain.index_count;
    const gpu::CoarseChoice& choice = tile.coarse_choice;
    // The level is checked against the list before it is used as an index, and an empty coarse
    // list falls back to the full one. Both lists index the vertex buffer already set.
    if (choice.coarse && choice.level < tile.coarse_ground.size() && tile.coarse_ground[choice.level].index_count != 0) {
        const gpu::CoarseLevel& coarse = tile.coarse_ground[choice.level];
        pass.set_index_buffer(coarse.buffer, gpu::IndexFormat::uint32);
        count = coarse.index_count;
    } else {
        pass.set_index_buffer(terrain.index_buffer, gpu::IndexFormat::uint32);
    }
    pass.draw_indexed(count, 1, 0, 0, index);
    // Hands back the count really drawn, coarse or full, so that the caller's triangle totals
    // follow the choice.
    return {true, count};
}

// Finds the mesh from the kind of key the batch holds. A species with no entry fails the check,
// and an index out of range or an absent stage fails in `at` or `value`, before anything is bound.
void draw_foliage_batch(gpu::RenderPassEncoder& pass, const gpu::ContinentResources& resources, const FoliageDraw& batch,
                        const gpu::Buffer& instance_buffer) {
    const gpu::Buffer* vertices = nullptr;
    const gpu::Buffer* indices = nullptr;
    if (const auto* plant = std::get_if<Plant>(&batch.key)) {
        const auto found = resources.species_meshes.find(plant->species);
        check(found != resources.species_meshes.end(), "no entry found for key");
        const gpu::FoliageLodGpu& lod =
            found->second.stages.at(plant->stage).value().at(plant->variant).at(plant->lod);
        vertices = &lod.vertices;
        indices = &lod.indices;
    } else if (const auto* grass = std::get_if<Grass>(&batch.key)) {
        const gpu::SmallMeshGpu& mesh = resources.grass_tuft_meshes.at(grass->mesh);
        vertices = &mesh.vertices;
        indices = &mesh.indices;
    } else {
        // Whatever is neither plant nor grass must be litter: `get` throws for another kind, so a
        // new kind of key needs a branch of its own above.
        const auto& litter = std::get<Litter>(batch.key);
        const auto found = resources.species_meshes.find(litter.species);
        check(found != resources.species_meshes.end(), "no entry found for key");
        const gpu::SmallMeshGpu& mesh = found->second.litter_meshes.at(litter.variant);
        vertices = &mesh.vertices;
        indices = &mesh.indices;
    }
    pass.set_vertex_buffer(0, *vertices);
    // Just the batch's own slice of the shared instance buffer is bound, which is why the draw
    // below starts at instance 0.
    pass.set_vertex_buffer(1, instance_buffer, batch.offset, std::uint64_t{kInstanceBytes} * batch.instance_count);
    pass.set_index_buffer(*indices, gpu::IndexFormat::uint16);
    pass.draw_indexed(batch.index_count, batch.instance_count, 0, 0, 0);
}

// Leans on CutKey ordering by class, tile x, tile z and then part. With part 7 of tile (2, 3) cut,
// the search from part 0 lands on that key; with none cut it lands on another tile's key, another
// class or the end, and the comparison says no.
bool cuts_part_of(const std::set<camera::CutKey>& cut, TileKey key) {
    const camera::CutKey from{camera::CutClass::part, key.x, key.z, 0};
    const auto it = cut.lower_bound(from);
    return it != cut.end() && it->klass == camera::CutClass::part && it->tile_x == key.x && it->tile_z == key.z;
}

// Three shown parts of 6, 12 and 9 indices with the second cut give {0, 6, plain}, {6, 12, window}
// and {18, 9, plain}. Neighbouring cut parts stay separate runs.
std::vector<PartsRun> window_runs(const formats::ClientTile& client, const gpu::PartSwitching* switching,
                                  TileKey key, const std::set<camera::CutKey>& cut) {
    std::vector<PartsRun> runs;
    // `s` is where the pending plain run began and `p` the position reached, both counted in the
    // tile's shown indices.
    std::uint32_t s = 0;
    std::uint32_t p = 0;
    std::size_t static_index = 0;
    for (std::size_t k = 0; k < client.parts.size(); ++k) {
        const formats::StaticPart& part = client.parts[k];
        // Three counts run side by side: `k` over all parts, as the cut keys number them,
        // `static_index` over those that do not move, as the switching table does, and `p` over
        // shown indices. A moving part advances only the first.
        if (gpu::moving_part(part)) continue;
        // Counted before the test for hidden parts, since the table has an entry for those too. A
        // hidden part then leaves `p` alone, because its indices are not in the shown list; a part
        // beyond the table's end counts as hidden.
        const std::size_t j = static_index++;
        if (switching && (j >= switching->shown.size() || switching->shown[j] == 0)) continue;
        const auto n = static_cast<std::uint32_t>(part.indices.size());
        if (cut.contains({camera::CutClass::part, key.x, key.z, static_cast<std::uint32_t>(k)})) {
            if (s < p) runs.push_back({s, p - s, false});
            runs.push_back({p, n, true});
            s = p + n;
        }
        p += n;
    }
    if (s < p) runs.push_back({s, p - s, false});
    return runs;
}

void record_main_pass(const gpu::CommandEncoder& encoder, const SceneTargets& targets, const Vec3& fog,
                      const std::optional<gpu::RenderPassTimestampWrites>& stamps, const MainPassInputs& in,
                      FrameCounters& counters) {
    // The multisampled colour is dropped once resolved, while the depth is kept past the end of
    // the pass. A depth cleared to 0 suits only pipelines whose test keeps the greater value.
    auto pass = encoder.begin_render_pass(
        {.label = "scene",
         .color_attachments = {{.view = targets.samples.view,
                                .resolve_target = targets.colour.view,
                                .load_op = gpu::LoadOp::clear,
                                .store_op = gpu::StoreOp::discard,
                                .clear_value = {fog[0], fog[1], fog[2], 1.0}}},
         .depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{.view = targets.depth.view,
                                                                           .depth_load_op = gpu::LoadOp::clear,
                                                                           .depth_store_op = gpu::StoreOp::store,
                                                                           .depth_clear_value = 0.0f},
         .timestamp_writes = stamps});
    // The pass has already begun, so the targets are still cleared to the fog colour and the
    // timestamps still written. Pipelines may be null up to here, hence the check after this
    // return.
    if (!in.continent || !in.continent->resources) {
        pass.end();
        return;
    }
    check(in.pipelines != nullptr, "the scene pass has its pipelines");
    const ScenePipelines& p = *in.pipelines;
    const gpu::ContinentGpu& continent = *in.continent;
    pass.set_bind_group(0, continent.resources->frame_group);
    pass.set_bind_group(1, targets.main_pass);

    pass.set_pipeline(p.terrain);
    for (const TileDraw& entry : in.visible) {
        if (entry.far) continue;
        const TerrainDraw drawn = draw_terrain_tile(pass, continent.tiles[entry.tile], static_cast<std::uint32_t>(entry.tile));
        if (!drawn.drawn) continue;
        count_main(counters, drawn.index_count);
        counters.terrain_triangles += drawn.index_count / 3;
    }

    pass.set_pipeline(p.overview);
    for (const TileDraw& entry : in.visible) {
        const gpu::TileGpu& tile = continent.tiles[entry.tile];
        if (!entry.far || !tile.overview) continue;
        bind_mesh(pass, *tile.overview);
        pass.draw_indexed(tile.overview->index_count, 1, 0, 0, static_cast<std::uint32_t>(entry.tile));
        count_main(counters, tile.overview->index_count);
    }

    if (in.planet_zoom && continent.resources->globe) {
        const gpu::GpuMesh& globe = *continent.resources->globe;
        pass.set_pipeline(p.globe);
        bind_mesh(pass, globe);
        pass.draw_indexed(globe.index_count, 1, 0, 0, 0);
        count_main(counters, globe.index_count);
    }

    draw_static_parts(pass, in, counters);

    pass.set_pipeline(p.parts);
    // The first instance is the part's own slot and not its tile's index, as one tile can have
    // several moving parts.
    for (const MovingPartDraw& entry : in.moving) {
        const gpu::MovingPartGpu& part = continent.tiles[entry.tile].moving_parts[entry.part];
        bind_mesh(pass, part.mesh);
        pass.draw_indexed(part.mesh.index_count, 1, 0, 0, entry.slot);
        count_parts(counters, part.mesh.index_count);
    }

    if (!in.far_forest.empty()) pass.set_pipeline(p.far_forest);
    for (const FarDraw& entry : in.far_forest) {
        // The lists and caches come from an earlier step of the same frame; these checks stop a
        // draw whose buffers that step did not leave in place.
        check(entry.tile < continent.tiles.size(), "prepared above");
        const auto& cache = continent.tiles[entry.tile].far_forest;
        check(cache.has_value() && cache->draw_indices.has_value(), "prepared above");
        check(cache->vertices.has_value() && cache->vertices->size() > 0, "nonempty far forest");
        pass.set_vertex_buffer(0, *cache->vertices);
        pass.set_index_buffer(*cache->draw_indices, gpu::IndexFormat::uint32);
        pass.draw_indexed(entry.index_count, 1, 0, 0, static_cast<std::uint32_t>(entry.tile));
        count_main(counters, entry.index_count);
        ++counters.far_forest_draws;
        counters.far_forest_triangles += entry.index_count / 3;
    }

    if (!in.foliage.empty()) check(in.instances != nullptr, "the frame's instances are uploaded");
    for (const FoliageDraw& batch : in.foliage) {
        // Tags 0 and 1 are plants, and higher ones grass and litter. Tag 1 goes through the window
        // only while it is open; otherwise it draws like tag 0.
        const std::uint8_t tag = key_tag(batch.key);
        if (tag == 0 || (tag == 1 && !in.window_open)) pass.set_pipeline(p.foliage);
        else if (tag == 1) pass.set_pipeline(p.foliage_through_window);
        else pass.set_pipeline(p.grass_and_litter);
        draw_foliage_batch(pass, *continent.resources, batch, *in.instances);
        count_main(counters, batch.index_count, batch.instance_count);
        if (tag <= 1) counters.plant_triangles += std::uint64_t{batch.index_count} / 3 * batch.instance_count;
    }

    if (in.ground_arcs) {
        pass.set_pipeline(p.ground_arc);
        pass.set_vertex_buffer(0, in.ground_arcs->first);
        pass.draw(in.ground_arcs->second);
        // These draws have no index buffer, so the count is of vertices; three still make a
        // triangle.
        count_main(counters, in.ground_arcs->second);
    }

    record_character_main(pass, in.characters, counters);

    if (in.solids) {
        pass.set_pipeline(p.solids);
        pass.set_vertex_buffer(0, in.solids->first);
        pass.draw(in.solids->second);
        count_main(counters, in.solids->second);
        counters.solids_triangles += in.solids->second / 3;
    }

    // Water is blended with what the targets already hold, so opaque draws have to be recorded
    // before it. Far tiles draw none.
    pass.set_pipeline(p.water);
    for (const TileDraw& entry : in.visible) {
        const gpu::TileGpu& tile = continent.tiles[entry.tile];
        if (entry.far || !tile.water) continue;
        bind_mesh(pass, *tile.water);
        pass.draw_indexed(tile.water->index_count, 1, 0, 0, static_cast<std::uint32_t>(entry.tile));
        count_main(counters, tile.water->index_count);
    }
    pass.end();
}

}  // namespace qm::world
