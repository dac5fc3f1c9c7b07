#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/types.hpp"

namespace qm::gpu {

namespace internal {
struct TextureState;
struct TextureViewState;
struct SamplerState;
}  // namespace internal

struct TextureDescriptor {
    std::string label;
    Extent3d size;
    std::uint32_t mip_level_count = 1;
    std::uint32_t sample_count = 1;
    TextureDimension dimension = TextureDimension::d2;
    TextureFormat format = TextureFormat::rgba8unorm;
    TextureUsage usage = TextureUsage::none;
    std::vector<TextureFormat> view_formats;
};

struct TextureViewDescriptor {
    std::string label;
    std::optional<TextureFormat> format;           // the texture's by default
    std::optional<TextureViewDimension> dimension;  // 2d, or 2d-array for layered textures
    TextureAspect aspect = TextureAspect::all;
    std::uint32_t base_mip_level = 0;
    std::optional<std::uint32_t> mip_level_count;  // the rest of the chain by default
    std::uint32_t base_array_layer = 0;
    std::optional<std::uint32_t> array_layer_count;  // the rest of the layers by default
};

class TextureView {
public:
    const std::string& label() const;
    Texture texture() const;

    const std::shared_ptr<internal::TextureViewState>& state() const { return state_; }
    explicit TextureView(std::shared_ptr<internal::TextureViewState> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<internal::TextureViewState> state_;
};

// New textures read as zero. The layer tracks each texture's layout and moves it between
// uses; callers never see layouts or barriers.
class Texture {
public:
    const std::string& label() const;
    const TextureDescriptor& descriptor() const;
    Extent3d size() const { return descriptor().size; }
    TextureFormat format() const { return descriptor().format; }
    std::uint32_t width() const { return size().width; }
    std::uint32_t height() const { return size().height; }

    TextureView create_view(const TextureViewDescriptor& descriptor = {}) const;

    const std::shared_ptr<internal::TextureState>& state() const { return state_; }
    explicit Texture(std::shared_ptr<internal::TextureState> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<internal::TextureState> state_;
};

struct SamplerDescriptor {
    std::string label;
    AddressMode address_mode_u = AddressMode::clamp_to_edge;
    AddressMode address_mode_v = AddressMode::clamp_to_edge;
    AddressMode address_mode_w = AddressMode::clamp_to_edge;
    FilterMode mag_filter = FilterMode::nearest;
    FilterMode min_filter = FilterMode::nearest;
    FilterMode mipmap_filter = FilterMode::nearest;
    float lod_min_clamp = 0.0f;
    float lod_max_clamp = 32.0f;
    std::optional<CompareFunction> compare;
    std::uint16_t max_anisotropy = 1;
};

// A comparison sampler on a device that cannot filter depth textures linearly filters
// with nearest instead (one sample per comparison).
class Sampler {
public:
    const std::string& label() const;

    const std::shared_ptr<internal::SamplerState>& state() const { return state_; }
    explicit Sampler(std::shared_ptr<internal::SamplerState> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<internal::SamplerState> state_;
};

}  // namespace qm::gpu
