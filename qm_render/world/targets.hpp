#pragma once

// The offscreen targets a world frame draws into: the layered depth of the shadow cascades,
// the four-sample colour and depth of the main pass, and the one-sample colour it resolves
// into for the post pass; the two bind groups over them; and the interface's people depth.
// The set is rebuilt whole on a size or quality change, never patched.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "qm_render/gpu/buffer.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/pipeline.hpp"
#include "qm_render/gpu/texture.hpp"
#include "qm_render/world/pipelines.hpp"

namespace qm::world {

// A texture with its default view and the descriptor it was made with.
struct TargetTexture {
    gpu::Texture texture;
    gpu::TextureView view;
    gpu::TextureDescriptor descriptor;
};

struct CascadeLayer {
    gpu::TextureView view;  // one layer of "shadow cascades"
    gpu::Texture texture;
};

struct SceneTargets {
    std::vector<CascadeLayer> cascade_layers;
    TargetTexture colour;   // "scene colour", one sample, resolve target and post input
    TargetTexture samples;  // "scene samples", four samples
    TargetTexture depth;    // "scene depth", four samples, read by the post pass
    gpu::BindGroup main_pass;
    gpu::BindGroup post;
    std::uint32_t internal_width = 1;
    std::uint32_t internal_height = 1;
    std::uint64_t estimated_bytes = 0;
};

struct InternalSize {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    friend bool operator==(const InternalSize&, const InternalSize&) = default;
};

// The standard preset caps the internal height at 1080 on a taller output.
InternalSize internal_size(bool high_quality, std::uint32_t output_width, std::uint32_t output_height);

struct CascadeShape {
    std::uint32_t side = 1024;
    std::uint32_t layers = 2;
};
CascadeShape cascade_shape(bool high_quality);

// Cascade layers plus 36 bytes an internal pixel: 4 single-sampled colour, 16 four-sample
// colour, 16 four-sample depth.
std::uint64_t estimated_target_bytes(bool high_quality, InternalSize internal);

std::expected<SceneTargets, std::string> create_scene_targets(const gpu::Device& device, const WorldLayouts& layouts,
                                                              bool high_quality, std::uint32_t output_width,
                                                              std::uint32_t output_height, const gpu::Buffer& post,
                                                              const gpu::Buffer& lights,
                                                              const gpu::Buffer& light_grid,
                                                              const gpu::Sampler& shadow_sampler);

// "people depth": the depth the interface's people figures are drawn over.
std::expected<TargetTexture, std::string> create_people_depth(const gpu::Device& device, std::uint32_t width,
                                                              std::uint32_t height);

}  // namespace qm::world
