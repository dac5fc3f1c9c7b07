#include "qm_client/walk/testing/sample_world.hpp"

#include <utility>

#include "qm_client/walk/frame/continent.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::walk_testing {

std::expected<SampleWorld, std::string> sample_world(const gpu::Device& device, std::uint32_t width,
                                                     std::uint32_t height) {
    auto made = world::create_world_renderer(device, gpu::TextureFormat::rgba8unorm_srgb, width, height, false);
    if (!made) return std::unexpected(made.error());
    SampleWorld sample{walk::WorldRendererBox(new world::WorldRenderer(std::move(*made))), {}};
    session::ContinentLoadJob job;
    job.folder = session_testing::shared_sample_pack();
    // The tiles around the spawn as the program loads them: the spawn stands on the centre
    // tile's west edge, and the camera behind it looks from the tile beyond.
    job.radius = 1;
    auto rendered = walk::continent_render_step(*sample.renderer)(job);
    if (!rendered) return std::unexpected(rendered.error().full_text());
    sample.loaded.gpu = std::move(rendered->gpu);
    sample.loaded.tile = TileKey{0, 0};
    sample.loaded.scene_tiles = rendered->scene_tiles;
    return sample;
}

}  // namespace qm::walk_testing
