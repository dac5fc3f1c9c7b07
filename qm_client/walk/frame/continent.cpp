#include "qm_client/walk/frame/continent.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/scene/load.hpp"
#include "qm_render/scene/upload_clock.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::walk {

session::RenderStep continent_render_step(const world::WorldRenderer& renderer) {
    return [context = renderer.gpu_context()](
               const session::ContinentLoadJob& job) -> std::expected<session::RenderedScene, Failure> {
        using Clock = std::chrono::steady_clock;
        const auto ms_since = [](Clock::time_point t) {
            return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
        };
        const Clock::time_point start = Clock::now();
        auto scene = scene::load_checked(job.folder, TileKey{job.tile_x, job.tile_z}, job.radius);
        if (!scene) return std::unexpected(Failure::of(scene.error()));
        const std::uint64_t tiles = scene->tiles.size();
        const auto bodies = static_cast<std::uint32_t>(scene->bodies ? scene->bodies->size() : 0);
        session::StreamTimes times;
        times.tiles_ms = ms_since(start);
        const Clock::time_point built = Clock::now();
        const double upload_before = gpu::upload_clock_ms();
        auto continent = gpu::build_continent_gpu(context, std::move(*scene), false, job.detail, bodies);
        if (!continent) return std::unexpected(Failure::of(continent.error()));
        session::RenderedScene rendered;
        times.upload_ms = gpu::upload_clock_ms() - upload_before;
        times.meshes_ms = std::max(ms_since(built) - times.upload_ms, 0.0);
        rendered.times = times;
        rendered.gpu.data = std::make_shared<gpu::ContinentGpu>(std::move(*continent));
        rendered.scene_tiles = tiles;
        return rendered;
    };
}

void install_continent(world::WorldRenderer& renderer, session::ContinentGpu gpu) {
    // Only the render step above fills the data, always with a continent.
    auto continent = std::static_pointer_cast<gpu::ContinentGpu>(std::move(gpu.data));
    if (!continent) return;
    renderer.install_continent(std::move(*continent));
}

}  // namespace qm::walk
