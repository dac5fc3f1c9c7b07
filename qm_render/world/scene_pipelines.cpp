#include "qm_render/world/scene_pipelines.hpp"

#include <optional>
#include <vector>

namespace qm::world {

std::expected<ScenePipelines, std::string> create_scene_pipelines(const gpu::Device& device,
                                                                  const WorldPipelineLayouts& layouts,
                                                                  const gpu::ShaderModule& terrain,
                                                                  const gpu::ShaderModule& world) {
    struct Want {
        const char* label;
        const gpu::ShaderModule* module;
        const char* vertex;
        const char* fragment;  // none for a shadow pipeline
        VertexKind kind;
        bool blended;
    };
    const Want wants[] = {
        {"terrain", &terrain, "vs_terrain", "fs_terrain", VertexKind::terrain, false},
        {"terrain shadow", &terrain, "vs_terrain_shadow", nullptr, VertexKind::terrain, false},
        {"parts", &world, "vs_part", "fs_part", VertexKind::part, false},
        {"cover through the window", &world, "vs_part", "fs_part_window", VertexKind::part, false},
        {"parts shadow", &world, "vs_part_shadow", nullptr, VertexKind::part, false},
        {"water", &world, "vs_water", "fs_water", VertexKind::water, true},
        {"ground arc", &world, "vs_ground_arc", "fs_ground_arc", VertexKind::coloured, true},
        {"solids", &world, "vs_solid", "fs_solid", VertexKind::coloured, false},
        {"overview", &world, "vs_overview", "fs_overview", VertexKind::overview, false},
        {"globe", &world, "vs_globe", "fs_globe", VertexKind::overview, false},
    };
    std::vector<gpu::RenderPipeline> made;
    for (const Want& w : wants) {
        WorldPipelineDesc desc{{vertex_layout(w.kind)},
                               w.label,
                               *w.module,
                               w.vertex,
                               w.fragment ? std::optional<std::string>(w.fragment) : std::nullopt,
                               w.blended};
        auto pipeline = create_world_pipeline(device, layouts, desc);
        if (!pipeline) return std::unexpected(pipeline.error());
        made.push_back(*pipeline);
    }
    return ScenePipelines{made[0], made[1], made[2], made[3], made[4], made[5], made[6], made[7], made[8], made[9]};
}

}  // namespace qm::world
