/*
 * Describes the fifteen scene pipelines and later sorts the finished ones into named places. The
 * first function turns a table of shader entry points and vertex kinds into descriptors; the
 * caller makes a pipeline from each and passes the results to the second. Nothing but position
 * links the two halves, so the table's order and the indices below must change together.
 */
#include "qm_render/world/scene_pipelines.hpp"

#include <optional>

#include "qm_core/result.hpp"
#include <vector>

namespace qm::world {

// Walks the table in order and returns one descriptor for each row. The modules are only pointed
// to while the call runs.
std::vector<gpu::RenderPipelineDescriptor> scene_pipeline_descriptors(const WorldPipelineLayouts& layouts,
                                                                      const gpu::ShaderModule& terrain,
                                                                      const gpu::ShaderModule& foliage,
                                                                      const gpu::ShaderModule& world) {
    struct Want {
        // One row of the table. The vertex kind picks the layout of the first buffer, and an
        // instanced row gets the instance layout as its second.
        const char* label;
        const gpu::ShaderModule* module;
        const char* vertex;
        const char* fragment;  // none for a shadow pipeline
        VertexKind kind;
        bool blended;
        bool instanced = false;  // a second buffer of instances
    };
    // A row's position is its index in the finished list, so inserting one in the middle shifts
    // those after it. The far forest shares the foliage module but has no instance buffer.
    // Pipelines for the view through the window differ from their plain ones in label and fragment
    // entry alone.
    const Want wants[] = {
        {"terrain", &terrain, "vs_terrain", "fs_terrain", VertexKind::terrain, false},
        {"terrain shadow", &terrain, "vs_terrain_shadow", nullptr, VertexKind::terrain, false},
        {"foliage", &foliage, "vs_foliage", "fs_foliage", VertexKind::foliage, false, true},
        {"foliage shadow", &foliage, "vs_foliage_shadow", nullptr, VertexKind::foliage, false, true},
        {"grass and litter", &foliage, "vs_small", "fs_small", VertexKind::small, false, true},
        {"far forest", &foliage, "vs_far", "fs_far", VertexKind::far, false},
        {"parts", &world, "vs_part", "fs_part", VertexKind::part, false},
        {"cover through the window", &world, "vs_part", "fs_part_window", VertexKind::part, false},
        {"parts shadow", &world, "vs_part_shadow", nullptr, VertexKind::part, false},
        {"water", &world, "vs_water", "fs_water", VertexKind::water, true},
        {"ground arc", &world, "vs_ground_arc", "fs_ground_arc", VertexKind::coloured, true},
        {"solids", &world, "vs_solid", "fs_solid", VertexKind::coloured, false},
        {"overview", &world, "vs_overview", "fs_overview", VertexKind::overview, false},
        {"globe", &world, "vs_globe", "fs_globe", VertexKind::overview, false},
        {"foliage through the window", &foliage, "vs_foliage", "fs_foliage_window", VertexKind::foliage, false, true},
    };
    std::vector<gpu::RenderPipelineDescriptor> descriptors;
    for (const Want& w : wants) {
        std::vector<gpu::VertexBufferLayout> buffers{vertex_layout(w.kind)};
        if (w.instanced) buffers.push_back(vertex_layout(VertexKind::instance));
        // A null fragment name must become an empty optional, because building a string from a
        // null pointer is undefined.
        WorldPipelineDesc desc{std::move(buffers),
                               w.label,
                               *w.module,
                               w.vertex,
                               w.fragment ? std::optional<std::string>(w.fragment) : std::nullopt,
                               w.blended};
        descriptors.push_back(world_pipeline_descriptor(layouts, desc));
    }
    return descriptors;
}

ScenePipelines scene_pipelines_of(std::span<const gpu::RenderPipeline> made) {
    // Guards the fixed indices below against a short list. It tests the count only; a wrong order
    // would pass.
    check(made.size() == kScenePipelineCount, "the scene pipelines come fifteen, in their order");
    // The fields are not in table order: parts is the seventh row, hence index 6, while foliage is
    // the third, index 2. All have the same type, so the compiler cannot catch a swapped index.
    return ScenePipelines{.terrain = made[0],
                          .terrain_shadow = made[1],
                          .parts = made[6],
                          .cover_through_window = made[7],
                          .parts_shadow = made[8],
                          .water = made[9],
                          .ground_arc = made[10],
                          .solids = made[11],
                          .overview = made[12],
                          .globe = made[13],
                          .foliage = made[2],
                          .foliage_shadow = made[3],
                          .grass_and_litter = made[4],
                          .far_forest = made[5],
                          .foliage_through_window = made[14]};
}

}  // namespace qm::world
