#pragma once

// A world renderer on the validated test device, with offscreen targets to draw frames into
// and read back as RGBA.

#include <cstdint>
#include <optional>
#include <vector>

#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::world::testing {

struct Pixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    std::array<std::uint8_t, 3> at(std::uint32_t x, std::uint32_t y) const {
        const std::size_t i = (std::size_t{y} * width + x) * 4;
        return {rgba.at(i), rgba.at(i + 1), rgba.at(i + 2)};
    }
};

// A camera on the ground at height 2 m looking along +x, level.
CameraView level_camera();
// Noon on the March equinox at the equator, no clouds.
RenderOptions clear_noon();

class WorldTest : public gpu::testing::GpuTest {
protected:
    void make_renderer(std::uint32_t width, std::uint32_t height, bool high_quality = false);
    WorldRenderer& renderer() { return *renderer_; }
    // An rgba8unorm-srgb image of the renderer's size that can be read back.
    gpu::Texture make_target();
    Pixels read(const gpu::Texture& texture);
    // Records one frame into a new target and reads it back.
    Pixels frame(const CameraView& camera, const RenderOptions& options);

    std::optional<WorldRenderer> renderer_;
};

}  // namespace qm::world::testing
