#pragma once

// What a world frame draws its finished picture into: the window surface's current image or,
// for captures and tests, any texture with render-attachment use.

#include <cstdint>

#include "qm_render/gpu/texture.hpp"

namespace qm::world {

struct FrameTarget {
    gpu::TextureView view;  // the texture's default view
    gpu::Texture texture;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    gpu::TextureFormat format = gpu::TextureFormat::rgba8unorm_srgb;

    static FrameTarget of(const gpu::Texture& texture) {
        return {texture.create_view(), texture, texture.width(), texture.height(), texture.format()};
    }
};

}  // namespace qm::world
