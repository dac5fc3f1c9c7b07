#pragma once

// What the world renderer keeps for the interface's people figures: their own character
// pipelines at the surface format and one sample, the "figure frame" uniform with its bind
// group, the figure bones, the people depth, and the builds by slot and index as they become
// drawable. Made once, when the character pack loader has delivered.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>

#include "qm_render/character/pack_loader.hpp"
#include "qm_render/gear/upload.hpp"
#include "qm_render/gpu/buffer.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/pipeline.hpp"
#include "qm_render/gpu/shader.hpp"
#include "qm_render/world/pipelines.hpp"
#include "qm_render/world/targets.hpp"

namespace qm::world {

inline constexpr std::uint64_t kFigureSlots = 12;
inline constexpr std::uint64_t kFigureBuildsPerSlot = 12;
// One instance header and at most 255 bones of a level's list.
inline constexpr std::uint64_t kFigureBonesBytes = 256 * 64;
// One entry of the object sizes the frame group's storage binding holds.
inline constexpr std::uint64_t kFigureObjectSizesBytes = 16;

// A build on the GPU with what posing it reads: skeleton, clips, standing height and the
// first level's bone list.
struct FigureBuild {
    character::Body body;
    gear::CharacterGpu gpu;
};

struct FiguresState {
    TargetTexture palette;  // "figure palette", 1 x 1, never sampled by figures
    TargetTexture layer;    // "figure layer", 1 x 1, serving all three layer arrays
    gpu::TextureView layer_array;
    gpu::Buffer frame;         // "figure frame", the character shader's Frame
    gpu::Buffer object_sizes;  // "figure object sizes"
    gpu::BindGroup frame_group;
    gpu::ShaderModule module;
    gpu::RenderPipeline plain;
    gpu::RenderPipeline outline;
    gpu::TextureFormat format = gpu::TextureFormat::rgba8unorm_srgb;
    TargetTexture people_depth;
    std::array<std::uint32_t, 2> depth_size{};
    gpu::Buffer bones;  // "figure bones"
    gpu::BindGroup bones_group;
    // One more than the highest index that arrived, per slot.
    std::array<std::uint64_t, kFigureSlots> counts{};
    std::array<std::array<std::optional<FigureBuild>, kFigureBuildsPerSlot>, kFigureSlots> builds;
    // Delivered and not yet uploaded, in arrival order.
    std::deque<character::CharacterPackEntry> pending;
};

// Every object of the figures on the world's device, the people depth at that size, with no
// builds. Fails with the GPU layer's text.
std::expected<FiguresState, std::string> create_figures_state(const gpu::Device& device, const WorldLayouts& layouts,
                                                              gpu::TextureFormat surface_format, std::uint32_t width,
                                                              std::uint32_t height);

// Makes a new people depth when the target's size is not the one it was made for.
std::expected<void, std::string> fit_people_depth(FiguresState& state, const gpu::Device& device,
                                                  std::uint32_t width, std::uint32_t height);

}  // namespace qm::world
