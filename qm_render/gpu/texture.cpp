/*
 * Creates textures, views and samplers on Vulkan and uploads texel data. A descriptor is checked
 * first, then a shared state object takes over each Vulkan handle as it is made, and the state's
 * destructor releases it and lowers the matching live counter. Texture contents travel as pending
 * commands: create_texture queues an initial clear or fill, and write_texture copies the caller's
 * bytes into staging memory and queues a copy from there. Staging and the pending list are shared
 * by the whole device, so both are touched with core.mutex held.
 */
#include "qm_render/gpu/texture.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "qm_core/result.hpp"
#include "qm_render/gpu/encoder.hpp"
#include "qm_render/gpu/internal.hpp"

namespace qm::gpu {

using namespace internal;

namespace {

// Rounds up, so a partly covered block counts as whole: 10 texels in blocks of 4 give (10 + 3) / 4
// = 3. With a block of 1 it returns the texel count.
std::uint32_t blocks(std::uint32_t texels, std::uint32_t block) { return (texels + block - 1) / block; }

VkImageType image_type(TextureDimension dimension) {
    switch (dimension) {
        case TextureDimension::d1: return VK_IMAGE_TYPE_1D;
        case TextureDimension::d2: return VK_IMAGE_TYPE_2D;
        case TextureDimension::d3: return VK_IMAGE_TYPE_3D;
    }
    fail_invariant("unknown texture dimension");
}

std::string refuse(const TextureDescriptor& d, std::string_view why) {
    return "texture \"" + d.label + "\": " + std::string(why);
}

}  // namespace

// Also cleans up after a create_texture that failed halfway: if the memory allocation fails, the
// image alone is destroyed and only its counter drops. With `owned` false, the handles are left
// for their real owner. The image goes before the memory it is bound to.
TextureState::~TextureState() {
    if (!owned) return;
    if (image != VK_NULL_HANDLE) {
        vkDestroyImage(core->device, image, nullptr);
        core->live.images.fetch_sub(1, std::memory_order_relaxed);
    }
    if (memory != VK_NULL_HANDLE) {
        vkFreeMemory(core->device, memory, nullptr);
        core->live.device_bytes.fetch_sub(static_cast<std::int64_t>(memory_bytes), std::memory_order_relaxed);
    }
}

// The body runs before the members are destroyed, so the texture and its core are still reachable
// here. A null view was never counted, so nothing is subtracted for it.
TextureViewState::~TextureViewState() {
    if (view == VK_NULL_HANDLE) return;
    vkDestroyImageView(texture->core->device, view, nullptr);
    texture->core->live.views.fetch_sub(1, std::memory_order_relaxed);
}

SamplerState::~SamplerState() {
    if (sampler == VK_NULL_HANDLE) return;
    vkDestroySampler(core->device, sampler, nullptr);
    core->live.samplers.fetch_sub(1, std::memory_order_relaxed);
}

// Every descriptor refusal happens before any Vulkan object exists and returns a message with the
// texture's label. From vkCreateImage on, `state` holds what has been made, so an early return
// releases it through the destructor.
std::expected<Texture, std::string> Device::create_texture(const TextureDescriptor& d) const {
    DeviceCore& core = *this->core();
    const auto& info = format_info(d.format);
    const auto& limits = core.limits;
    const Extent3d& size = d.size;
    // Later steps rely on this: with no side at zero, `largest` is at least 1 and at least one mip
    // level is allowed.
    if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0)
        return std::unexpected(refuse(d, "every side must be at least 1"));
    switch (d.dimension) {
        case TextureDimension::d1:
            if (size.width > limits.max_texture_dimension_1d || size.height != 1 || size.depth_or_array_layers != 1)
                return std::unexpected(refuse(d, "exceeds this device's 1-D texture size"));
            break;
        case TextureDimension::d2:
            if (size.width > limits.max_texture_dimension_2d || size.height > limits.max_texture_dimension_2d)
                return std::unexpected(refuse(d, "exceeds this device's maximum 2-D texture size " +
                                                     std::to_string(limits.max_texture_dimension_2d)));
            // For 2-D textures the third size is a layer count with its own limit; for 3-D
            // textures it is a depth, held to the same limit as width and height.
            if (size.depth_or_array_layers > limits.max_texture_array_layers)
                return std::unexpected(refuse(d, std::to_string(size.depth_or_array_layers) +
                                                     " layers exceed this device's " +
                                                     std::to_string(limits.max_texture_array_layers) + " array layers"));
            break;
        case TextureDimension::d3:
            if (std::max({size.width, size.height, size.depth_or_array_layers}) > limits.max_texture_dimension_3d)
                return std::unexpected(refuse(d, "exceeds this device's 3-D texture size"));
            break;
    }
    if (info.compressed) {
        if (!has(core.features, Features::texture_compression_bc))
            return std::unexpected(refuse(d, "BC formats need the texture-compression-bc feature"));
        // Applies to the base level only; smaller mip levels may end in a partial block, which the
        // fill below rounds up.
        if (size.width % info.block_width != 0 || size.height % info.block_height != 0)
            return std::unexpected(refuse(d, "a compressed texture's size must be whole blocks"));
    }
    // Depth shrinks along the mip chain but array layers do not, so layers must not lengthen it.
    const std::uint32_t largest = std::max({size.width, size.height,
                                            d.dimension == TextureDimension::d3 ? size.depth_or_array_layers : 1u});
    // The bit width is the length of the full chain down to one texel: 300 needs 9 bits, for
    // levels 300, 150, 75, 37, 18, 9, 4, 2 and 1.
    const std::uint32_t most_mips = static_cast<std::uint32_t>(std::bit_width(largest));
    if (d.mip_level_count == 0 || d.mip_level_count > most_mips)
        return std::unexpected(refuse(d, "mip level count out of range"));
    if (d.sample_count != 1 && d.sample_count != 4) return std::unexpected(refuse(d, "sample count must be 1 or 4"));
    if (d.sample_count == 4 && (d.mip_level_count != 1 || d.dimension != TextureDimension::d2 ||
                                size.depth_or_array_layers != 1 || !has(d.usage, TextureUsage::render_attachment)))
        return std::unexpected(refuse(d, "a multisampled texture is one 2-D render attachment level"));

    auto state = std::make_shared<TextureState>();
    state->core = this->core();
    state->descriptor = d;
    VkImageCreateInfo image{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    image.imageType = image_type(d.dimension);
    image.format = to_vk(d.format);
    // The third size goes either here or into arrayLayers, and the other is 1: a size of 6 becomes
    // depth 6 with one layer in 3-D, but depth 1 with six layers in 2-D.
    image.extent = {size.width, size.height, d.dimension == TextureDimension::d3 ? size.depth_or_array_layers : 1u};
    image.mipLevels = d.mip_level_count;
    image.arrayLayers = d.dimension == TextureDimension::d3 ? 1u : size.depth_or_array_layers;
    image.samples = d.sample_count == 4 ? VK_SAMPLE_COUNT_4_BIT : VK_SAMPLE_COUNT_1_BIT;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Transfer use is added whatever the descriptor asks for, since the initial fill below writes
    // to the image even when the caller never copies to it.
    image.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (has(d.usage, TextureUsage::texture_binding)) image.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (has(d.usage, TextureUsage::storage_binding)) image.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    if (has(d.usage, TextureUsage::render_attachment))
        image.usage |= info.has_depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Vulkan accepts this flag only for square 2-D images with at least six layers, and cube views
    // need it, so each texture that qualifies gets it.
    if (d.dimension == TextureDimension::d2 && size.depth_or_array_layers >= 6 && size.width == size.height)
        image.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    // Without this flag Vulkan refuses a view whose format differs from the image's; create_view
    // admits just the formats listed here.
    if (!d.view_formats.empty()) image.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
    image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkResult result = vkCreateImage(core.device, &image, nullptr, &state->image);
    if (result != VK_SUCCESS) return std::unexpected(refuse(d, vk_result_name(result)));
    // Counted right after success, so the destructor's subtraction balances even if a later step
    // fails.
    core.live.images.fetch_add(1, std::memory_order_relaxed);
    VkMemoryRequirements needs;
    vkGetImageMemoryRequirements(core.device, state->image, &needs);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = needs.size;
    alloc.memoryTypeIndex = core.memory_type(needs.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    result = vkAllocateMemory(core.device, &alloc, nullptr, &state->memory);
    if (result != VK_SUCCESS) return std::unexpected(refuse(d, vk_result_name(result)));
    // Kept because the destructor must subtract the same number that is added here.
    state->memory_bytes = needs.size;
    core.live.device_bytes.fetch_add(static_cast<std::int64_t>(needs.size), std::memory_order_relaxed);
    vk_check(vkBindImageMemory(core.device, state->image, state->memory, 0), "vkBindImageMemory");
    core.set_name(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<std::uint64_t>(state->image), d.label);

    // The lock spans the whole fill, as stage_locked and push_pending_locked expect the mutex to
    // be held by their caller.
    std::lock_guard lock(core.mutex);
    if (!info.compressed) {
        core.push_pending_locked(ClearTextureCmd{state});
    } else {
        // Compressed images cannot be cleared; they are filled from zeroed staging memory.
        for (std::uint32_t level = 0; level < d.mip_level_count; ++level) {
            const std::uint32_t w = mip_extent(size.width, level), h = mip_extent(size.height, level);
            // Sizes are in blocks, rounded up: with 4x4 blocks, a level 2 texels wide still takes
            // one block, so its staging row is 4 texels long while the copied extent stays 2.
            const std::uint32_t bw = blocks(w, info.block_width), bh = blocks(h, info.block_height);
            const std::uint32_t layers = image.arrayLayers;
            // One staging range holds every layer of the level, so a single copy command per level
            // is enough.
            auto staged = core.stage_locked({}, std::size_t{bw} * bh * info.block_bytes * layers);
            core.push_pending_locked(BufferToTextureCmd{staged.buffer, staged.offset, bw * info.block_width,
                                                        bh * info.block_height,
                                                        {state, level, {}, TextureAspect::all},
                                                        {w, h, layers}});
        }
    }
    return Texture(std::move(state));
}

const std::string& Texture::label() const { return state_->descriptor.label; }
const TextureDescriptor& Texture::descriptor() const { return state_->descriptor; }

// Fills each unset field with a default drawn from the texture and stores the resolved values in
// the view state. Bad arguments go to check() instead of coming back as an error as in
// create_texture. The state refers to the texture's state, which its destructor needs.
TextureView Texture::create_view(const TextureViewDescriptor& d) const {
    const TextureDescriptor& t = state_->descriptor;
    auto view = std::make_shared<TextureViewState>();
    view->texture = state_;
    view->label = d.label.empty() ? t.label : d.label;
    view->format = d.format.value_or(t.format);
    check(view->format == t.format ||
              std::find(t.view_formats.begin(), t.view_formats.end(), view->format) != t.view_formats.end(),
          "GPU: a view format must be the texture's or one of its view formats");
    // A 3-D texture has a single array layer however deep it is, so its views must start at layer
    // 0.
    const std::uint32_t layers = t.dimension == TextureDimension::d3 ? 1u : t.size.depth_or_array_layers;
    // The default follows the texture's shape, with d2_array for 2-D textures of several layers.
    // Cube views are never chosen by default; the caller has to name them.
    TextureViewDimension fallback = TextureViewDimension::d2;
    if (t.dimension == TextureDimension::d1) fallback = TextureViewDimension::d1;
    else if (t.dimension == TextureDimension::d3) fallback = TextureViewDimension::d3;
    else if (layers > 1) fallback = TextureViewDimension::d2_array;
    view->dimension = d.dimension.value_or(fallback);
    view->aspect = d.aspect;
    view->base_mip_level = d.base_mip_level;
    // Must come before the subtraction below, which would wrap around for a base level past the
    // end. With 5 levels and base 2, the default count is 3.
    check(d.base_mip_level < t.mip_level_count, "GPU: view base mip level out of range");
    view->mip_level_count = d.mip_level_count.value_or(t.mip_level_count - d.base_mip_level);
    check(view->mip_level_count >= 1 && view->mip_level_count <= t.mip_level_count - d.base_mip_level,
          "GPU: view mip range out of range");
    view->base_array_layer = d.base_array_layer;
    check(d.base_array_layer < layers, "GPU: view base layer out of range");
    // These dimensions show one layer, so they default to a count of 1 even on an array; others
    // take all that remain. For 6 layers and base 2, d2 gets 1 layer and d2_array gets 4.
    const bool single = view->dimension == TextureViewDimension::d1 || view->dimension == TextureViewDimension::d2 ||
                        view->dimension == TextureViewDimension::d3;
    view->array_layer_count = d.array_layer_count.value_or(single ? 1u : layers - d.base_array_layer);
    check(view->array_layer_count >= 1 && view->array_layer_count <= layers - d.base_array_layer,
          "GPU: view layer range out of range");

    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = state_->image;
    info.viewType = to_vk(view->dimension);
    info.format = to_vk(view->format);
    // The aspects come from the view's format, which may differ from the texture's.
    info.subresourceRange.aspectMask = aspect_mask(view->format, view->aspect);
    info.subresourceRange.baseMipLevel = view->base_mip_level;
    info.subresourceRange.levelCount = view->mip_level_count;
    info.subresourceRange.baseArrayLayer = view->base_array_layer;
    info.subresourceRange.layerCount = view->array_layer_count;
    vk_check(vkCreateImageView(state_->core->device, &info, nullptr, &view->view), "vkCreateImageView");
    state_->core->live.views.fetch_add(1, std::memory_order_relaxed);
    state_->core->set_name(VK_OBJECT_TYPE_IMAGE_VIEW, reinterpret_cast<std::uint64_t>(view->view), view->label);
    return TextureView(std::move(view));
}

const std::string& TextureView::label() const { return state_->label; }
// Returns another handle to the same texture state, not a copy of the image.
Texture TextureView::texture() const { return Texture(state_->texture); }

// Builds the sampler in one call and, where the adapter lacks a capability, lowers the request
// instead of refusing it.
Sampler Device::create_sampler(const SamplerDescriptor& d) const {
    DeviceCore& core = *this->core();
    auto state = std::make_shared<SamplerState>();
    state->core = this->core();
    state->label = d.label;
    // Without linear filtering of depth, a comparison sampler takes one nearest sample.
    const bool nearest_only = d.compare.has_value() && !core.adapter->depth_linear_filter;
    // Turns linear into nearest when `nearest_only` is set; the mipmap mode below follows the same
    // rule, so no linear filtering is left in such a sampler.
    auto filter = [&](FilterMode mode) {
        return mode == FilterMode::linear && !nearest_only ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    };
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = filter(d.mag_filter);
    info.minFilter = filter(d.min_filter);
    info.mipmapMode = d.mipmap_filter == FilterMode::linear && !nearest_only ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                            : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = to_vk(d.address_mode_u);
    info.addressModeV = to_vk(d.address_mode_v);
    info.addressModeW = to_vk(d.address_mode_w);
    info.minLod = d.lod_min_clamp;
    info.maxLod = d.lod_max_clamp;
    // A request above the device's maximum is lowered to it, so 16 on a device that allows 8 gives
    // 8. Values of 1 or less leave anisotropy off.
    if (d.max_anisotropy > 1 && core.adapter->anisotropy && !nearest_only) {
        info.anisotropyEnable = VK_TRUE;
        info.maxAnisotropy = std::min<float>(d.max_anisotropy, core.adapter->properties.limits.maxSamplerAnisotropy);
    }
    if (d.compare) {
        info.compareEnable = VK_TRUE;
        info.compareOp = to_vk(*d.compare);
    }
    // Takes effect only with an address mode that clamps to the border.
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    vk_check(vkCreateSampler(core.device, &info, nullptr, &state->sampler), "vkCreateSampler");
    core.live.samplers.fetch_add(1, std::memory_order_relaxed);
    core.set_name(VK_OBJECT_TYPE_SAMPLER, reinterpret_cast<std::uint64_t>(state->sampler), d.label);
    return Sampler(std::move(state));
}

const std::string& Sampler::label() const { return state_->label; }

// Checks the request, repacks the source rows into staging memory and queues the copy. The bytes
// are copied before it returns, so the caller may then reuse or free `data`.
void Queue::write_texture(const TexelCopyTextureInfo& destination, std::span<const std::byte> data,
                          const TexelCopyBufferLayout& layout, Extent3d size) const {
    DeviceCore& core = *owner_->core;
    const auto& texture = destination.texture.state();
    const TextureDescriptor& t = texture->descriptor;
    const auto& info = format_info(t.format);
    check(has(t.usage, TextureUsage::copy_dst), "GPU: write_texture needs a copy-dst texture");
    check(!info.has_depth, "GPU: write_texture into a depth texture");
    check(t.sample_count == 1, "GPU: write_texture into a multisampled texture");
    check(destination.mip_level < t.mip_level_count, "GPU: write_texture mip level out of range");
    const std::uint32_t mw = mip_extent(t.size.width, destination.mip_level);
    const std::uint32_t mh = mip_extent(t.size.height, destination.mip_level);
    // At lower mip levels a 3-D texture loses depth, while an array keeps all its layers.
    const std::uint32_t md = t.dimension == TextureDimension::d3 ? mip_extent(t.size.depth_or_array_layers, destination.mip_level)
                                                                 : t.size.depth_or_array_layers;
    // Each origin is compared first and then subtracted, because origin plus size could wrap in 32
    // bits: 4294967295 + 2 is 1 and would pass. On a 64-texel side, origin 60 leaves room for 4.
    check(destination.origin.x <= mw && size.width <= mw - destination.origin.x &&
              destination.origin.y <= mh && size.height <= mh - destination.origin.y &&
              destination.origin.z <= md && size.depth_or_array_layers <= md - destination.origin.z,
          "GPU: write_texture outside the texture");
    // An empty write is still bounds-checked but queues nothing. Returning here also keeps `images
    // - 1` and `bh - 1` below from wrapping.
    if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) return;
    const std::uint32_t bw = blocks(size.width, info.block_width);
    const std::uint32_t bh = blocks(size.height, info.block_height);
    const std::uint64_t row = std::uint64_t{bw} * info.block_bytes;
    const std::uint64_t bytes_per_row = layout.bytes_per_row.value_or(static_cast<std::uint32_t>(row));
    // Counted in rows of blocks, not texels, to match `bh`; unset layout fields mean tightly
    // packed data.
    const std::uint64_t rows_per_image = layout.rows_per_image.value_or(bh);
    check(bytes_per_row >= row && rows_per_image >= bh, "GPU: write_texture layout smaller than the copy");
    const std::uint64_t images = size.depth_or_array_layers;
    // The last row needs only its own bytes, not the full pitch. For 10x3 texels of 4 bytes, one
    // layer, offset 0 and a pitch of 256, that is 2 * 256 + 40 = 552, not 768.
    const std::uint64_t needed =
        layout.offset + (images - 1) * rows_per_image * bytes_per_row + (bh - 1) * bytes_per_row + row;
    check(data.size() >= needed, "GPU: write_texture data shorter than its layout");

    std::lock_guard lock(core.mutex);
    // Rows are packed tightly in staging memory, so any source row pitch is accepted.
    auto staged = core.stage_locked({}, static_cast<std::size_t>(row * bh * images));
    // Rows land `row` bytes apart whatever the source pitch: in that same 10x3 case, the third row
    // is read at byte 512 and written at byte 80.
    std::byte* out = staged.buffer->host + staged.offset;
    for (std::uint64_t z = 0; z < images; ++z)
        for (std::uint64_t y = 0; y < bh; ++y)
            std::memcpy(out + (z * bh + y) * row, data.data() + layout.offset + z * rows_per_image * bytes_per_row +
                                                      y * bytes_per_row,
                        row);
    // Row length and image height are passed in texels rounded up to whole blocks, while `size`
    // keeps the exact extent: 10 texels in blocks of 4 give a row length of 12.
    core.push_pending_locked(BufferToTextureCmd{staged.buffer, staged.offset, bw * info.block_width,
                                                bh * info.block_height,
                                                {texture, destination.mip_level, destination.origin, destination.aspect},
                                                size});
}

}  // namespace qm::gpu
