/*
 * Describes what a render pipeline is built from and wraps the finished GPU objects in cheap
 * handles. The descriptors are plain aggregates that nest: layout entries form bind group layouts,
 * these form a pipeline layout, and that joins the shader stages and fixed-function state in the
 * render pipeline descriptor. The handle classes hold just a shared pointer to an internal state,
 * so copies refer to the same object. Nothing here validates a descriptor; its values are plain
 * data until a device or batch call reads them.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qm_render/gpu/buffer.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/shader.hpp"
#include "qm_render/gpu/texture.hpp"
#include "qm_render/gpu/types.hpp"

namespace qm::gpu {

namespace internal {
// Forward declarations are enough here because a shared_ptr member may point to an incomplete
// type; code that makes or looks into a state needs its full definition.
struct BindGroupLayoutState;
struct BindGroupState;
struct PipelineLayoutState;
struct RenderPipelineState;
}  // namespace internal

enum class BufferBindingType : std::uint8_t { uniform, storage, read_only_storage };
struct BufferBindingLayout {
    BufferBindingType type = BufferBindingType::uniform;
    bool has_dynamic_offset = false;
    std::uint64_t min_binding_size = 0;
};

enum class SamplerBindingType : std::uint8_t { filtering, non_filtering, comparison };
struct SamplerBindingLayout {
    SamplerBindingType type = SamplerBindingType::filtering;
};

struct TextureBindingLayout {
    TextureSampleType sample_type = TextureSampleType::float_;
    TextureViewDimension view_dimension = TextureViewDimension::d2;
    bool multisampled = false;
};

using BindingType = std::variant<BufferBindingLayout, SamplerBindingLayout, TextureBindingLayout>;

struct BindGroupLayoutEntry {
    std::uint32_t binding = 0;
    ShaderStage visibility = ShaderStage::none;
    // Left unset, this holds the variant's first alternative, a uniform buffer layout, so sampler
    // and texture entries must name their type. Reordering the alternatives would change that
    // default.
    BindingType type;
};

struct BindGroupLayoutDescriptor {
    std::string label;
    std::vector<BindGroupLayoutEntry> entries;
};

// Copying this handle copies the shared pointer, so all copies keep one state alive and compare
// equal through state(). A moved-from handle holds a null state.
class BindGroupLayout {
public:
    const std::string& label() const;

    const std::shared_ptr<internal::BindGroupLayoutState>& state() const { return state_; }
    explicit BindGroupLayout(std::shared_ptr<internal::BindGroupLayoutState> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<internal::BindGroupLayoutState> state_;
};

struct BufferBinding {
    Buffer buffer;
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> size;  // to the end of the buffer by default
};

using BindingResource = std::variant<BufferBinding, Sampler, TextureView>;

struct BindGroupEntry {
    std::uint32_t binding = 0;
    BindingResource resource;
};

struct BindGroupDescriptor {
    std::string label;
    // There is no default constructor for this handle, so a descriptor cannot be created without
    // giving it a layout.
    BindGroupLayout layout;
    std::vector<BindGroupEntry> entries;
};

class BindGroup {
public:
    const std::string& label() const;

    const std::shared_ptr<internal::BindGroupState>& state() const { return state_; }
    explicit BindGroup(std::shared_ptr<internal::BindGroupState> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<internal::BindGroupState> state_;
};

struct PipelineLayoutDescriptor {
    std::string label;
    std::vector<BindGroupLayout> bind_group_layouts;
};

class PipelineLayout {
public:
    const std::string& label() const;

    const std::shared_ptr<internal::PipelineLayoutState>& state() const { return state_; }
    explicit PipelineLayout(std::shared_ptr<internal::PipelineLayoutState> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<internal::PipelineLayoutState> state_;
};

struct VertexAttribute {
    VertexFormat format = VertexFormat::float32x4;
    std::uint64_t offset = 0;
    std::uint32_t shader_location = 0;
};

// Callers fill this by position, so the field order matters. One float32x2 attribute at offset 0
// takes 2 × 4 = 8 bytes, which gives tightly packed vertices an array_stride of 8.
struct VertexBufferLayout {
    std::uint64_t array_stride = 0;
    VertexStepMode step_mode = VertexStepMode::vertex;
    std::vector<VertexAttribute> attributes;
};

struct VertexState {
    ShaderModule module;
    std::string entry_point;
    std::vector<VertexBufferLayout> buffers;
};

// The defaults compute src × 1 + dst × 0, so the source simply replaces what the target held.
struct BlendComponent {
    BlendFactor src_factor = BlendFactor::one;
    BlendFactor dst_factor = BlendFactor::zero;
    BlendOperation operation = BlendOperation::add;
};

struct BlendState {
    BlendComponent color;
    BlendComponent alpha;
    // colour = src × src alpha + dst × (1 − src alpha); alpha = src + dst × (1 − src alpha)
    static BlendState alpha_blending() {
        // Expects a source colour not yet multiplied by its alpha. With source 0.8, source alpha
        // 0.25 and an opaque target of 0.4, the colour is 0.8 × 0.25 + 0.4 × 0.75 = 0.5, and the
        // alpha is 0.25 + 1 × 0.75 = 1, so an opaque target stays opaque.
        return {{BlendFactor::src_alpha, BlendFactor::one_minus_src_alpha, BlendOperation::add},
                {BlendFactor::one, BlendFactor::one_minus_src_alpha, BlendOperation::add}};
    }
};

struct ColorTargetState {
    TextureFormat format = TextureFormat::rgba8unorm_srgb;
    std::optional<BlendState> blend;
    ColorWrite write_mask = ColorWrite::all;
};

struct FragmentState {
    ShaderModule module;
    std::string entry_point;
    std::vector<ColorTargetState> targets;
};

struct PrimitiveState {
    PrimitiveTopology topology = PrimitiveTopology::triangle_list;
    std::optional<IndexFormat> strip_index_format;
    FrontFace front_face = FrontFace::ccw;
    // With no culling the winding discards nothing, though it still decides whether the front or
    // back stencil state applies.
    CullMode cull_mode = CullMode::none;
};

// The defaults pass every test and keep the stored value, so an untouched face leaves the stencil
// buffer as it was.
struct StencilFaceState {
    CompareFunction compare = CompareFunction::always;
    StencilOperation fail_op = StencilOperation::keep;
    StencilOperation depth_fail_op = StencilOperation::keep;
    StencilOperation pass_op = StencilOperation::keep;
};

struct DepthStencilState {
    TextureFormat format = TextureFormat::depth32float;
    bool depth_write_enabled = false;
    // Together with depth writes off, this default lets every fragment pass and leaves the depth
    // buffer unchanged; a pipeline that needs depth testing must set both fields.
    CompareFunction depth_compare = CompareFunction::always;
    StencilFaceState stencil_front;
    StencilFaceState stencil_back;
    std::uint32_t stencil_read_mask = 0xFFFFFFFF;
    std::uint32_t stencil_write_mask = 0xFFFFFFFF;
    // Zero for the constant and the slope part adds no offset to the depth.
    std::int32_t depth_bias = 0;
    float depth_bias_slope_scale = 0.0f;
    float depth_bias_clamp = 0.0f;
};

struct MultisampleState {
    std::uint32_t count = 1;
    // One bit per sample; with all bits set the mask drops no sample.
    std::uint32_t mask = 0xFFFFFFFF;
    bool alpha_to_coverage_enabled = false;
};

// The layout and the vertex module have to be supplied, while primitive and multisample state have
// usable defaults. Designated initialisers must follow the field order.
struct RenderPipelineDescriptor {
    std::string label;
    PipelineLayout layout;
    VertexState vertex;
    PrimitiveState primitive;
    std::optional<DepthStencilState> depth_stencil;
    MultisampleState multisample;
    // Empty for a pipeline without a fragment stage, so test it before reading the fragment
    // module.
    std::optional<FragmentState> fragment;
};

class RenderPipeline {
public:
    const std::string& label() const;
    // The layout of group `index` of the pipeline's layout.
    BindGroupLayout get_bind_group_layout(std::uint32_t index) const;

    const std::shared_ptr<internal::RenderPipelineState>& state() const { return state_; }
    explicit RenderPipeline(std::shared_ptr<internal::RenderPipelineState> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<internal::RenderPipelineState> state_;
};

}  // namespace qm::gpu
