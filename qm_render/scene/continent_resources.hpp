#pragma once

// A loaded scene made into what the world renderer draws from, in one go on the continent
// loader thread while the main thread may be drawing: the ground layers, the object texture
// arrays, the palette, the "frame" bind group over them, every tile's meshes and the globe.
// The result owns the scene and travels to the renderer by value.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "qm_render/character/build_worker.hpp"
#include "qm_render/gpu/buffer.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/pipeline.hpp"
#include "qm_render/scene/continent_gpu.hpp"
#include "qm_render/scene/mesh_data.hpp"
#include "qm_render/zoom/globe.hpp"

namespace qm::gpu {

// What the world renderer shares with the continent build.
struct WorldGpuContext {
    Device device;
    Queue queue;
    BindGroupLayout frame_layout;
    BindGroupLayout character_texture_layout;
    Buffer frame_uniforms;  // the "frame" block
};

// What the continent's character-build thread runs; tests give a scripted worker.
using BuildWorkerBody = std::function<void(character::BuildWorkerState)>;

// The continent's character-build link: a job channel of 64 and a result channel of 4. The
// thread starts only when the scene has bodies and some build wears gear, on copies of the
// scene's bodies, builds and faces; otherwise both channels are closed from the start.
character::BuildWorkerEnds start_character_builds(const scene::Scene& scene, const BuildWorkerBody& worker);

// The globe mesh's vertices as bytes.
scene::MeshData globe_mesh_data(const zoom::OverviewMesh& mesh);

// The textures, bind group, tile records and globe of a scene, which the result owns. The
// device's array-layer limit refuses too many object or sheet textures; nothing of the build
// survives a refusal.
// The first `build_count` default bodies are uploaded and the character-build thread runs
// `worker`.
std::expected<ContinentGpu, std::string> create_continent_resources(const WorldGpuContext& context,
                                                                    scene::Scene scene, bool plants_flag,
                                                                    std::uint32_t build_count,
                                                                    const BuildWorkerBody& worker = character::build_worker);

// The continent loader's entry: the resources, then the terrain for the season (0 to 3).
std::expected<ContinentGpu, std::string> build_continent_gpu(const WorldGpuContext& context, scene::Scene scene,
                                                             bool plants_flag, std::uint32_t season,
                                                             std::uint32_t build_count,
                                                             const BuildWorkerBody& worker = character::build_worker);

}  // namespace qm::gpu
