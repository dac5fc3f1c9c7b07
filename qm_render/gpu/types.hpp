/*
 * Defines the vocabulary in which GPU resources and pipeline state are described, independent of
 * Vulkan's own types. Usages, shader stages and colour masks are bit sets that get their operators
 * from one macro; the other enums hold a single choice. Format properties are not stored with the
 * enum but looked up through format_info and vertex_format_size.
 */
#pragma once

// Plain values shared by every part of the GPU layer: formats, usages, states and extents,
// named after WebGPU's so that a renderer written against WebGPU maps one to one.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::gpu {

// Scoped enums have no bit operators, so this is invoked once after each flag enum. has() asks for
// all the given bits: with copy_src = 1 and copy_dst = 2, a set of 1 does not have 3. It is true
// for none whatever the set. The complement also sets bits that no enumerator names, so it is
// meant for masking, as in set & ~bit.
#define QM_GPU_FLAGS(Type)                                                                   \
    constexpr Type operator|(Type a, Type b) {                                               \
        return static_cast<Type>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b)); \
    }                                                                                        \
    constexpr Type operator&(Type a, Type b) {                                               \
        return static_cast<Type>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b)); \
    }                                                                                        \
    constexpr Type operator~(Type a) { return static_cast<Type>(~static_cast<std::uint32_t>(a)); } \
    constexpr bool has(Type set, Type bit) { return (set & bit) == bit; }

// Each use is its own bit, so uses add up: map_read with copy_dst, as for a readback buffer, is 1
// + 8 = 9.
enum class BufferUsage : std::uint32_t {
    none = 0,
    map_read = 1 << 0,
    map_write = 1 << 1,
    copy_src = 1 << 2,
    copy_dst = 1 << 3,
    index = 1 << 4,
    vertex = 1 << 5,
    uniform = 1 << 6,
    storage = 1 << 7,
    indirect = 1 << 8,
    query_resolve = 1 << 9,
};
QM_GPU_FLAGS(BufferUsage)

enum class TextureUsage : std::uint32_t {
    none = 0,
    copy_src = 1 << 0,
    copy_dst = 1 << 1,
    texture_binding = 1 << 2,
    storage_binding = 1 << 3,
    render_attachment = 1 << 4,
};
QM_GPU_FLAGS(TextureUsage)

enum class ShaderStage : std::uint32_t {
    none = 0,
    vertex = 1 << 0,
    fragment = 1 << 1,
};
QM_GPU_FLAGS(ShaderStage)

enum class ColorWrite : std::uint32_t {
    none = 0,
    red = 1 << 0,
    green = 1 << 1,
    blue = 1 << 2,
    alpha = 1 << 3,
    // The union of the four bits above, 1 + 2 + 4 + 8.
    all = 0xF,
};
QM_GPU_FLAGS(ColorWrite)

enum class TextureFormat : std::uint8_t {
    // The order is load-bearing: each value is the index of its row in kFormats, from r8unorm at 0
    // to bc7_rgba_unorm_srgb at 23. Insert or move a format in both places together.
    r8unorm,
    r8uint,
    rg8unorm,
    rgba8unorm,
    rgba8unorm_srgb,
    bgra8unorm,
    bgra8unorm_srgb,
    rgba8uint,
    r16float,
    rgba16float,
    r32float,
    r32uint,
    rg32float,
    rgba32float,
    depth32float,
    depth32float_stencil8,
    bc1_rgba_unorm,
    bc1_rgba_unorm_srgb,
    bc3_rgba_unorm,
    bc3_rgba_unorm_srgb,
    bc4_r_unorm,
    bc5_rg_unorm,
    bc7_rgba_unorm,
    bc7_rgba_unorm_srgb,
};

// In the format table the 32-bit float colour formats are unfilterable_float, while the 16-bit
// ones are float_. The trailing underscore avoids the keyword.
enum class TextureSampleType : std::uint8_t { float_, unfilterable_float, depth, sint, uint };

// Sizes are per block, so image dimensions are rounded up to whole blocks: a 10 x 10 BC1 image is
// 3 x 3 blocks of 8 bytes, 72 in all. Uncompressed formats have 1 x 1 blocks, which makes
// block_bytes the size of a texel.
struct TextureFormatInfo {
    std::string_view name;  // WebGPU spelling, for messages
    std::uint32_t block_bytes;
    std::uint32_t block_width;
    std::uint32_t block_height;
    bool has_depth;
    bool has_stencil;
    bool srgb;
    bool compressed;
    // For a combined depth-stencil format this describes the depth part.
    TextureSampleType sample_type;
};
const TextureFormatInfo& format_info(TextureFormat format);

enum class TextureDimension : std::uint8_t { d1, d2, d3 };
enum class TextureViewDimension : std::uint8_t { d1, d2, d2_array, cube, cube_array, d3 };
enum class TextureAspect : std::uint8_t { all, stencil_only, depth_only };

enum class AddressMode : std::uint8_t { clamp_to_edge, repeat, mirror_repeat };
enum class FilterMode : std::uint8_t { nearest, linear };
enum class CompareFunction : std::uint8_t {
    never,
    less,
    equal,
    less_equal,
    greater,
    not_equal,
    greater_equal,
    always,
};

enum class IndexFormat : std::uint8_t { uint16, uint32 };
enum class VertexStepMode : std::uint8_t { vertex, instance };
// Names give the component type and then the count; no suffix means one component.
enum class VertexFormat : std::uint8_t {
    uint8x2, uint8x4, sint8x2, sint8x4, unorm8x2, unorm8x4, snorm8x2, snorm8x4,
    uint16x2, uint16x4, sint16x2, sint16x4, unorm16x2, unorm16x4, snorm16x2, snorm16x4,
    float16x2, float16x4,
    float32, float32x2, float32x3, float32x4,
    uint32, uint32x2, uint32x3, uint32x4,
    sint32, sint32x2, sint32x3, sint32x4,
};
std::uint32_t vertex_format_size(VertexFormat format);

// Lists take separate vertices for each primitive and strips share them: six vertices make two
// triangles as a list and four as a strip.
enum class PrimitiveTopology : std::uint8_t {
    point_list,
    line_list,
    line_strip,
    triangle_list,
    triangle_strip,
};
// Winding as WebGPU defines it: in normalised device coordinates with y up.
enum class FrontFace : std::uint8_t { ccw, cw };
enum class CullMode : std::uint8_t { none, front, back };

enum class BlendFactor : std::uint8_t {
    zero, one, src, one_minus_src, src_alpha, one_minus_src_alpha,
    dst, one_minus_dst, dst_alpha, one_minus_dst_alpha, src_alpha_saturated,
    constant, one_minus_constant,
};
enum class BlendOperation : std::uint8_t { add, subtract, reverse_subtract, min, max };
enum class StencilOperation : std::uint8_t {
    keep, zero, replace, invert, increment_clamp, decrement_clamp, increment_wrap, decrement_wrap,
};

enum class LoadOp : std::uint8_t { clear, load };
enum class StoreOp : std::uint8_t { store, discard };

// The defaults of one let a plain 2D size be given as width and height alone. The third member
// counts layers for 2D textures and slices for 3D ones.
struct Extent3d {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t depth_or_array_layers = 1;
    friend bool operator==(const Extent3d&, const Extent3d&) = default;
};

// For a layered texture z selects the first layer.
struct Origin3d {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t z = 0;
};

// Doubles hold any 32-bit integer exactly, so integer targets lose nothing. The default is
// transparent black.
struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;
};

}  // namespace qm::gpu
