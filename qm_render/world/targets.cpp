/*
 * Works out the sizes of the world's render targets and creates them with the views and bind
 * groups that refer to them. The quality flag and the output size go through internal_size and
 * cascade_shape, and create_scene_targets builds the textures from the results, stopping at the
 * first one that fails. Sizes are fixed at creation, so a change of output size or quality needs a
 * new set. The depth target for people is created separately, at a size its caller gives.
 */
#include "qm_render/world/targets.hpp"

#include <algorithm>

namespace qm::world {

namespace {

// The descriptor is stored beside the texture and its default view, so it is moved only after
// create_texture has used it.
std::expected<TargetTexture, std::string> make_target(const gpu::Device& device, gpu::TextureDescriptor descriptor) {
    auto texture = device.create_texture(descriptor);
    if (!texture) return std::unexpected(texture.error());
    return TargetTexture{*texture, texture->create_view(), std::move(descriptor)};
}

}  // namespace

InternalSize internal_size(bool high_quality, std::uint32_t output_width, std::uint32_t output_height) {
    // Standard quality caps the height at 1080 and scales the width to keep the aspect: 2560 by
    // 1440 becomes 1920 by 1080. A height of exactly 1080 is left alone, while 1921 by 1081 rounds
    // down to 1919 by 1080.
    if (!high_quality && output_height >= 1081) {
        const std::uint64_t width = std::uint64_t{output_width} * 1080 / output_height;
        // A very narrow output would round to zero, as 1 by 2160 does, so the width is held at 1
        // or more.
        return {static_cast<std::uint32_t>(std::max<std::uint64_t>(width, 1)), 1080};
    }
    // An output with a zero side still gives a size of at least 1 by 1, so no scene texture is
    // requested with an empty side.
    return {std::max(output_width, 1u), std::max(output_height, 1u)};
}

// The layer count also sets how many shadow passes are recorded, because record_shadow_passes
// opens one per layer.
CascadeShape cascade_shape(bool high_quality) { return high_quality ? CascadeShape{2048, 3} : CascadeShape{1024, 2}; }

// The first factor of each product is widened to 64 bits so that large sizes do not wrap. Standard
// quality at 1920 by 1080 gives 8,388,608 for the cascades plus 74,649,600 for the scene,
// 83,038,208 in all. The people depth target is not included.
std::uint64_t estimated_target_bytes(bool high_quality, InternalSize internal) {
    const CascadeShape shadow = cascade_shape(high_quality);
    return std::uint64_t{shadow.layers} * shadow.side * shadow.side * 4 +
           std::uint64_t{internal.width} * internal.height * 36;
}

std::expected<SceneTargets, std::string> create_scene_targets(const gpu::Device& device, const WorldLayouts& layouts,
                                                              bool high_quality, std::uint32_t output_width,
                                                              std::uint32_t output_height, const gpu::Buffer& post,
                                                              const gpu::Buffer& lights,
                                                              const gpu::Buffer& light_grid,
                                                              const gpu::Sampler& shadow_sampler) {
    using U = gpu::TextureUsage;
    const InternalSize internal = internal_size(high_quality, output_width, output_height);
    const CascadeShape shadow = cascade_shape(high_quality);
    const gpu::Extent3d scene_size{internal.width, internal.height, 1};

    // Created directly rather than through make_target, because it needs one view per layer and
    // one over the whole array instead of a single default view.
    auto cascades = device.create_texture({.label = "shadow cascades",
                                           .size = {shadow.side, shadow.side, shadow.layers},
                                           .format = kDepthFormat,
                                           .usage = U::texture_binding | U::render_attachment});
    if (!cascades) return std::unexpected(cascades.error());
    auto colour = make_target(device, {.label = "scene colour",
                                       .size = scene_size,
                                       .format = kSceneColourFormat,
                                       .usage = U::texture_binding | U::render_attachment});
    if (!colour) return std::unexpected(colour.error());
    // Usable only as an attachment. The post group reads the scene colour and the scene depth,
    // which is why those two also carry the texture binding usage.
    auto samples = make_target(device, {.label = "scene samples",
                                        .size = scene_size,
                                        .sample_count = kSceneSamples,
                                        .format = kSceneColourFormat,
                                        .usage = U::render_attachment});
    if (!samples) return std::unexpected(samples.error());
    auto depth = make_target(device, {.label = "scene depth",
                                      .size = scene_size,
                                      .sample_count = kSceneSamples,
                                      .format = kDepthFormat,
                                      .usage = U::texture_binding | U::render_attachment});
    if (!depth) return std::unexpected(depth.error());

    std::vector<CascadeLayer> layers;
    for (std::uint32_t i = 0; i < shadow.layers; ++i) {
        // Each view covers exactly one layer, so a shadow pass writes its own cascade and leaves
        // the others untouched. Position i in the list is cascade i, an order the shadow passes
        // rely on.
        layers.push_back({cascades->create_view({.label = "shadow cascade",
                                                 .dimension = gpu::TextureViewDimension::d2,
                                                 .base_array_layer = i,
                                                 .array_layer_count = 1}),
                          *cascades});
    }
    // Only the main pass's bind group holds the view over every layer.
    const gpu::TextureView all_layers =
        cascades->create_view({.label = "shadow cascades", .dimension = gpu::TextureViewDimension::d2_array});
    // Binding numbers start at 1 here and must agree with layouts.main_pass. The light buffers are
    // shared with the post group below.
    gpu::BindGroup main_pass = device.create_bind_group({"main pass",
                                                         layouts.main_pass,
                                                         {{1, all_layers},
                                                          {2, shadow_sampler},
                                                          {3, gpu::BufferBinding{lights}},
                                                          {4, gpu::BufferBinding{light_grid}}}});
    gpu::BindGroup post_group = device.create_bind_group({"post",
                                                          layouts.post,
                                                          {{0, gpu::BufferBinding{post}},
                                                           {1, colour->view},
                                                           {2, depth->view},
                                                           {3, gpu::BufferBinding{lights}},
                                                           {4, gpu::BufferBinding{light_grid}}}});
    // The members are filled by position, so this order must follow the struct. Colour and depth
    // are moved out here, which is why the post group takes their views beforehand.
    return SceneTargets{std::move(layers),
                        std::move(*colour),
                        std::move(*samples),
                        std::move(*depth),
                        std::move(main_pass),
                        std::move(post_group),
                        internal.width,
                        internal.height,
                        estimated_target_bytes(high_quality, internal)};
}

std::expected<TargetTexture, std::string> create_people_depth(const gpu::Device& device, std::uint32_t width,
                                                              std::uint32_t height) {
    // The size is used as given, without the lower limit internal_size applies. With attachment
    // usage alone, shaders cannot sample this depth.
    return make_target(device, {.label = "people depth",
                                .size = {width, height, 1},
                                .format = kDepthFormat,
                                .usage = gpu::TextureUsage::render_attachment});
}

}  // namespace qm::world
