/*
 * Translates the GPU layer's own enums into Vulkan's and answers size and aspect questions about
 * formats. Texture formats go through one constant table, which serves format_info and the
 * conversions in both directions, so those cannot disagree. The other enums are converted by
 * switches that list each enumerator and end in fail_invariant, so a value outside the enum stops
 * there instead of reaching Vulkan. Apart from that constant table no state is kept. vk_check
 * closes the loop by turning a failed Vulkan result into a readable invariant failure.
 */
#include "qm_render/gpu/types.hpp"

#include <array>

#include "qm_core/result.hpp"
#include "qm_render/gpu/internal.hpp"

namespace qm::gpu {
namespace {

using S = TextureSampleType;

// Keeps a format's key, its Vulkan value and its properties in one row, so adding a format means
// one edit here besides the enum.
struct FormatRow {
    TextureFormat format;
    VkFormat vk;
    TextureFormatInfo info;
};

// Rows follow the order of TextureFormat because row() uses the enum value as the index. After the
// name come block bytes, block width and block height, then the depth, stencil, sRGB and
// compressed flags. A BC1 block is 8 bytes for 4 x 4 texels, so an 8 x 8 image takes 4 blocks or
// 32 bytes. The 5 bytes of depth32float_stencil8 are 4 of depth plus 1 of stencil. If the array
// size grows without a new row, the last entry is value-initialised as r8unorm and row() rejects
// it.
constexpr std::array<FormatRow, 24> kFormats{{
    {TextureFormat::r8unorm, VK_FORMAT_R8_UNORM, {"r8unorm", 1, 1, 1, false, false, false, false, S::float_}},
    {TextureFormat::r8uint, VK_FORMAT_R8_UINT, {"r8uint", 1, 1, 1, false, false, false, false, S::uint}},
    {TextureFormat::rg8unorm, VK_FORMAT_R8G8_UNORM, {"rg8unorm", 2, 1, 1, false, false, false, false, S::float_}},
    {TextureFormat::rgba8unorm, VK_FORMAT_R8G8B8A8_UNORM, {"rgba8unorm", 4, 1, 1, false, false, false, false, S::float_}},
    {TextureFormat::rgba8unorm_srgb, VK_FORMAT_R8G8B8A8_SRGB, {"rgba8unorm-srgb", 4, 1, 1, false, false, true, false, S::float_}},
    {TextureFormat::bgra8unorm, VK_FORMAT_B8G8R8A8_UNORM, {"bgra8unorm", 4, 1, 1, false, false, false, false, S::float_}},
    {TextureFormat::bgra8unorm_srgb, VK_FORMAT_B8G8R8A8_SRGB, {"bgra8unorm-srgb", 4, 1, 1, false, false, true, false, S::float_}},
    {TextureFormat::rgba8uint, VK_FORMAT_R8G8B8A8_UINT, {"rgba8uint", 4, 1, 1, false, false, false, false, S::uint}},
    {TextureFormat::r16float, VK_FORMAT_R16_SFLOAT, {"r16float", 2, 1, 1, false, false, false, false, S::float_}},
    {TextureFormat::rgba16float, VK_FORMAT_R16G16B16A16_SFLOAT, {"rgba16float", 8, 1, 1, false, false, false, false, S::float_}},
    {TextureFormat::r32float, VK_FORMAT_R32_SFLOAT, {"r32float", 4, 1, 1, false, false, false, false, S::unfilterable_float}},
    {TextureFormat::r32uint, VK_FORMAT_R32_UINT, {"r32uint", 4, 1, 1, false, false, false, false, S::uint}},
    {TextureFormat::rg32float, VK_FORMAT_R32G32_SFLOAT, {"rg32float", 8, 1, 1, false, false, false, false, S::unfilterable_float}},
    {TextureFormat::rgba32float, VK_FORMAT_R32G32B32A32_SFLOAT, {"rgba32float", 16, 1, 1, false, false, false, false, S::unfilterable_float}},
    {TextureFormat::depth32float, VK_FORMAT_D32_SFLOAT, {"depth32float", 4, 1, 1, true, false, false, false, S::depth}},
    {TextureFormat::depth32float_stencil8, VK_FORMAT_D32_SFLOAT_S8_UINT, {"depth32float-stencil8", 5, 1, 1, true, true, false, false, S::depth}},
    {TextureFormat::bc1_rgba_unorm, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, {"bc1-rgba-unorm", 8, 4, 4, false, false, false, true, S::float_}},
    {TextureFormat::bc1_rgba_unorm_srgb, VK_FORMAT_BC1_RGBA_SRGB_BLOCK, {"bc1-rgba-unorm-srgb", 8, 4, 4, false, false, true, true, S::float_}},
    {TextureFormat::bc3_rgba_unorm, VK_FORMAT_BC3_UNORM_BLOCK, {"bc3-rgba-unorm", 16, 4, 4, false, false, false, true, S::float_}},
    {TextureFormat::bc3_rgba_unorm_srgb, VK_FORMAT_BC3_SRGB_BLOCK, {"bc3-rgba-unorm-srgb", 16, 4, 4, false, false, true, true, S::float_}},
    {TextureFormat::bc4_r_unorm, VK_FORMAT_BC4_UNORM_BLOCK, {"bc4-r-unorm", 8, 4, 4, false, false, false, true, S::float_}},
    {TextureFormat::bc5_rg_unorm, VK_FORMAT_BC5_UNORM_BLOCK, {"bc5-rg-unorm", 16, 4, 4, false, false, false, true, S::float_}},
    {TextureFormat::bc7_rgba_unorm, VK_FORMAT_BC7_UNORM_BLOCK, {"bc7-rgba-unorm", 16, 4, 4, false, false, false, true, S::float_}},
    {TextureFormat::bc7_rgba_unorm_srgb, VK_FORMAT_BC7_SRGB_BLOCK, {"bc7-rgba-unorm-srgb", 16, 4, 4, false, false, true, true, S::float_}},
}};

// Looks a format up in constant time. The argument must be a declared enumerator, since it becomes
// the array index before anything is compared. The reference points into the constant table and
// stays valid for the whole run.
const FormatRow& row(TextureFormat format) {
    const auto& r = kFormats[static_cast<std::size_t>(format)];
    // Catches a table that has drifted from the enum: with the r8uint and rg8unorm rows swapped,
    // asking for r8uint would find rg8unorm and stop here, rather than hand back the wrong block
    // size.
    check(r.format == format, "texture format table is in enum order");
    return r;
}

}  // namespace

// Callers may keep the reference, as it refers to static data.
const TextureFormatInfo& format_info(TextureFormat format) { return row(format).info; }

// Gives the tightly packed size of one attribute: component count times component size. unorm16x4
// is 4 x 2 = 8 bytes and float32x3 is 3 x 4 = 12. Padding between attributes is not part of it. A
// new vertex format needs a case here and in the to_vk overload for VertexFormat.
std::uint32_t vertex_format_size(VertexFormat format) {
    switch (format) {
        case VertexFormat::uint8x2: case VertexFormat::sint8x2: case VertexFormat::unorm8x2: case VertexFormat::snorm8x2:
            return 2;
        case VertexFormat::uint8x4: case VertexFormat::sint8x4: case VertexFormat::unorm8x4: case VertexFormat::snorm8x4:
        case VertexFormat::uint16x2: case VertexFormat::sint16x2: case VertexFormat::unorm16x2:
        case VertexFormat::snorm16x2: case VertexFormat::float16x2: case VertexFormat::float32:
        case VertexFormat::uint32: case VertexFormat::sint32:
            // Three shapes share this size: four 1-byte, two 2-byte or one 4-byte component.
            return 4;
        case VertexFormat::uint16x4: case VertexFormat::sint16x4: case VertexFormat::unorm16x4:
        case VertexFormat::snorm16x4: case VertexFormat::float16x4: case VertexFormat::float32x2:
        case VertexFormat::uint32x2: case VertexFormat::sint32x2:
            return 8;
        case VertexFormat::float32x3: case VertexFormat::uint32x3: case VertexFormat::sint32x3:
            return 12;
        case VertexFormat::float32x4: case VertexFormat::uint32x4: case VertexFormat::sint32x4:
            return 16;
    }
    // The switch has no default, so compilers that warn about unhandled enumerators can point out
    // a missing case; only a value outside the enum gets this far.
    fail_invariant("unknown vertex format");
}

namespace internal {

VkFormat to_vk(TextureFormat format) { return row(format).vk; }

// The inverse of to_vk for texture formats. Vulkan's numbering does not follow the table, so this
// scans it; each VkFormat occurs in one row, so the first match is the only one. A format the
// layer does not offer, such as VK_FORMAT_R8G8B8A8_SNORM, gives nullopt rather than a failure, and
// callers must handle that.
std::optional<TextureFormat> from_vk(VkFormat format) {
    for (const auto& r : kFormats)
        if (r.vk == format) return r.format;
    return std::nullopt;
}

// Keeps component count, width and numeric kind. The kind decides what the shader reads: a byte of
// 255 arrives as 1.0 through unorm8x4 but as the integer 255 through uint8x4.
VkFormat to_vk(VertexFormat format) {
    switch (format) {
        case VertexFormat::uint8x2: return VK_FORMAT_R8G8_UINT;
        case VertexFormat::uint8x4: return VK_FORMAT_R8G8B8A8_UINT;
        case VertexFormat::sint8x2: return VK_FORMAT_R8G8_SINT;
        case VertexFormat::sint8x4: return VK_FORMAT_R8G8B8A8_SINT;
        case VertexFormat::unorm8x2: return VK_FORMAT_R8G8_UNORM;
        case VertexFormat::unorm8x4: return VK_FORMAT_R8G8B8A8_UNORM;
        case VertexFormat::snorm8x2: return VK_FORMAT_R8G8_SNORM;
        case VertexFormat::snorm8x4: return VK_FORMAT_R8G8B8A8_SNORM;
        case VertexFormat::uint16x2: return VK_FORMAT_R16G16_UINT;
        case VertexFormat::uint16x4: return VK_FORMAT_R16G16B16A16_UINT;
        case VertexFormat::sint16x2: return VK_FORMAT_R16G16_SINT;
        case VertexFormat::sint16x4: return VK_FORMAT_R16G16B16A16_SINT;
        case VertexFormat::unorm16x2: return VK_FORMAT_R16G16_UNORM;
        case VertexFormat::unorm16x4: return VK_FORMAT_R16G16B16A16_UNORM;
        case VertexFormat::snorm16x2: return VK_FORMAT_R16G16_SNORM;
        case VertexFormat::snorm16x4: return VK_FORMAT_R16G16B16A16_SNORM;
        case VertexFormat::float16x2: return VK_FORMAT_R16G16_SFLOAT;
        case VertexFormat::float16x4: return VK_FORMAT_R16G16B16A16_SFLOAT;
        case VertexFormat::float32: return VK_FORMAT_R32_SFLOAT;
        case VertexFormat::float32x2: return VK_FORMAT_R32G32_SFLOAT;
        case VertexFormat::float32x3: return VK_FORMAT_R32G32B32_SFLOAT;
        case VertexFormat::float32x4: return VK_FORMAT_R32G32B32A32_SFLOAT;
        case VertexFormat::uint32: return VK_FORMAT_R32_UINT;
        case VertexFormat::uint32x2: return VK_FORMAT_R32G32_UINT;
        case VertexFormat::uint32x3: return VK_FORMAT_R32G32B32_UINT;
        case VertexFormat::uint32x4: return VK_FORMAT_R32G32B32A32_UINT;
        case VertexFormat::sint32: return VK_FORMAT_R32_SINT;
        case VertexFormat::sint32x2: return VK_FORMAT_R32G32_SINT;
        case VertexFormat::sint32x3: return VK_FORMAT_R32G32B32_SINT;
        case VertexFormat::sint32x4: return VK_FORMAT_R32G32B32A32_SINT;
    }
    fail_invariant("unknown vertex format");
}

// Spelled out case by case, so reordering CompareFunction cannot silently change which test is
// used.
VkCompareOp to_vk(CompareFunction function) {
    switch (function) {
        case CompareFunction::never: return VK_COMPARE_OP_NEVER;
        case CompareFunction::less: return VK_COMPARE_OP_LESS;
        case CompareFunction::equal: return VK_COMPARE_OP_EQUAL;
        case CompareFunction::less_equal: return VK_COMPARE_OP_LESS_OR_EQUAL;
        case CompareFunction::greater: return VK_COMPARE_OP_GREATER;
        case CompareFunction::not_equal: return VK_COMPARE_OP_NOT_EQUAL;
        case CompareFunction::greater_equal: return VK_COMPARE_OP_GREATER_OR_EQUAL;
        case CompareFunction::always: return VK_COMPARE_OP_ALWAYS;
    }
    fail_invariant("unknown compare function");
}

// The plain src, dst and constant factors map to Vulkan's colour factors, which use the alpha
// component when they are applied to the alpha channel. The _alpha variants use alpha for the
// colour channels too.
VkBlendFactor to_vk(BlendFactor factor) {
    switch (factor) {
        case BlendFactor::zero: return VK_BLEND_FACTOR_ZERO;
        case BlendFactor::one: return VK_BLEND_FACTOR_ONE;
        case BlendFactor::src: return VK_BLEND_FACTOR_SRC_COLOR;
        case BlendFactor::one_minus_src: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
        case BlendFactor::src_alpha: return VK_BLEND_FACTOR_SRC_ALPHA;
        case BlendFactor::one_minus_src_alpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::dst: return VK_BLEND_FACTOR_DST_COLOR;
        case BlendFactor::one_minus_dst: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
        case BlendFactor::dst_alpha: return VK_BLEND_FACTOR_DST_ALPHA;
        case BlendFactor::one_minus_dst_alpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
        // For colour this is the smaller of source alpha and one minus destination alpha: with
        // 0.75 and 0.5 it is 0.5. For the alpha channel the factor is 1.
        case BlendFactor::src_alpha_saturated: return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
        case BlendFactor::constant: return VK_BLEND_FACTOR_CONSTANT_COLOR;
        case BlendFactor::one_minus_constant: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
    }
    fail_invariant("unknown blend factor");
}

// Subtract takes destination from source and reverse_subtract does the opposite: with weighted
// inputs of 0.75 and 0.25 they give 0.5 and -0.5. Min and max ignore the blend factors.
VkBlendOp to_vk(BlendOperation operation) {
    switch (operation) {
        case BlendOperation::add: return VK_BLEND_OP_ADD;
        case BlendOperation::subtract: return VK_BLEND_OP_SUBTRACT;
        case BlendOperation::reverse_subtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
        case BlendOperation::min: return VK_BLEND_OP_MIN;
        case BlendOperation::max: return VK_BLEND_OP_MAX;
    }
    fail_invariant("unknown blend operation");
}

// The clamp and wrap variants differ only at the ends of the range: in an 8-bit stencil,
// incrementing 255 stays at 255 with clamp and becomes 0 with wrap.
VkStencilOp to_vk(StencilOperation operation) {
    switch (operation) {
        case StencilOperation::keep: return VK_STENCIL_OP_KEEP;
        case StencilOperation::zero: return VK_STENCIL_OP_ZERO;
        case StencilOperation::replace: return VK_STENCIL_OP_REPLACE;
        case StencilOperation::invert: return VK_STENCIL_OP_INVERT;
        case StencilOperation::increment_clamp: return VK_STENCIL_OP_INCREMENT_AND_CLAMP;
        case StencilOperation::decrement_clamp: return VK_STENCIL_OP_DECREMENT_AND_CLAMP;
        case StencilOperation::increment_wrap: return VK_STENCIL_OP_INCREMENT_AND_WRAP;
        case StencilOperation::decrement_wrap: return VK_STENCIL_OP_DECREMENT_AND_WRAP;
    }
    fail_invariant("unknown stencil operation");
}

// For a coordinate of 1.25, repeat samples at 0.25, mirror_repeat at 0.75, and clamp_to_edge uses
// the last texel.
VkSamplerAddressMode to_vk(AddressMode mode) {
    switch (mode) {
        case AddressMode::clamp_to_edge: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        case AddressMode::repeat: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case AddressMode::mirror_repeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    }
    fail_invariant("unknown address mode");
}

// Only the type is converted. Vulkan wants six layers for a cube view and a multiple of six for a
// cube array, and the layer count is not looked at here.
VkImageViewType to_vk(TextureViewDimension dimension) {
    switch (dimension) {
        case TextureViewDimension::d1: return VK_IMAGE_VIEW_TYPE_1D;
        case TextureViewDimension::d2: return VK_IMAGE_VIEW_TYPE_2D;
        case TextureViewDimension::d2_array: return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        case TextureViewDimension::cube: return VK_IMAGE_VIEW_TYPE_CUBE;
        case TextureViewDimension::cube_array: return VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
        case TextureViewDimension::d3: return VK_IMAGE_VIEW_TYPE_3D;
    }
    fail_invariant("unknown view dimension");
}

// Stages form a set, so each bit is tested separately rather than switched on. The bits must be
// translated, not cast: vertex and fragment together are 3 here but 0x11 in Vulkan. An empty set
// gives 0.
VkShaderStageFlags to_vk(ShaderStage stages) {
    VkShaderStageFlags flags = 0;
    if (has(stages, ShaderStage::vertex)) flags |= VK_SHADER_STAGE_VERTEX_BIT;
    if (has(stages, ShaderStage::fragment)) flags |= VK_SHADER_STAGE_FRAGMENT_BIT;
    return flags;
}

// Picks the image aspects for a view or copy of the given format. For depth32float, asking for all
// gives depth alone; for depth32float_stencil8 it gives depth and stencil. A request for one
// aspect is passed through as asked, so the caller must pick one that the format has.
VkImageAspectFlags aspect_mask(TextureFormat format, TextureAspect aspect) {
    const auto& info = format_info(format);
    // Testing depth is enough to recognise colour formats because the table has no stencil-only
    // format. The requested aspect is ignored for them.
    if (!info.has_depth) return VK_IMAGE_ASPECT_COLOR_BIT;
    switch (aspect) {
        case TextureAspect::depth_only: return VK_IMAGE_ASPECT_DEPTH_BIT;
        case TextureAspect::stencil_only: return VK_IMAGE_ASPECT_STENCIL_BIT;
        case TextureAspect::all: break;
    }
    return VK_IMAGE_ASPECT_DEPTH_BIT | (info.has_stencil ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
}

// Returns views of string literals, so the result never dangles. Unlike the enum switches this one
// has a default, since VkResult has many more codes than are listed; those share one generic name
// and the number is not reported.
std::string_view vk_result_name(VkResult result) {
    switch (result) {
        case VK_SUCCESS: return "VK_SUCCESS";
        case VK_NOT_READY: return "VK_NOT_READY";
        case VK_TIMEOUT: return "VK_TIMEOUT";
        case VK_SUBOPTIMAL_KHR: return "VK_SUBOPTIMAL_KHR";
        case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
        case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
        case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
        case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
        case VK_ERROR_LAYER_NOT_PRESENT: return "VK_ERROR_LAYER_NOT_PRESENT";
        case VK_ERROR_EXTENSION_NOT_PRESENT: return "VK_ERROR_EXTENSION_NOT_PRESENT";
        case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
        case VK_ERROR_INCOMPATIBLE_DRIVER: return "VK_ERROR_INCOMPATIBLE_DRIVER";
        case VK_ERROR_FORMAT_NOT_SUPPORTED: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
        case VK_ERROR_SURFACE_LOST_KHR: return "VK_ERROR_SURFACE_LOST_KHR";
        case VK_ERROR_OUT_OF_DATE_KHR: return "VK_ERROR_OUT_OF_DATE_KHR";
        case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR: return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
        default: return "VkResult error";
    }
}

// For calls where anything but VK_SUCCESS is fatal. That includes VK_NOT_READY, VK_TIMEOUT and
// VK_SUBOPTIMAL_KHR, which Vulkan does not class as errors, so callers that expect those must
// examine the result themselves. With what set to vkCreateImage, a message reads: GPU:
// vkCreateImage failed: VK_ERROR_OUT_OF_DEVICE_MEMORY.
void vk_check(VkResult result, std::string_view what) {
    // Leaving first keeps the success path free of string building.
    if (result == VK_SUCCESS) return;
    std::string message = "GPU: ";
    message += what;
    message += " failed: ";
    message += vk_result_name(result);
    fail_invariant(message);
}

}  // namespace internal
}  // namespace qm::gpu
