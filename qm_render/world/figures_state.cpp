/*
 * Builds the fixed GPU objects the people figures draw with, and replaces the one that depends on
 * the target's size. Creation runs in dependency order: the one-texel textures and the buffers
 * come before the bind groups that name them, and the shader module before the two pipelines built
 * from it. Each fallible step returns its error at once, so a caller gets either a complete state
 * or just the text. Later, fit_people_depth compares the size kept in the state with the current
 * target and swaps the depth when they differ.
 */
#include "qm_render/world/figures_state.hpp"

#include <utility>

#include "qm_render/gpu/encoder.hpp"
#include "qm_render/world/character_pipelines.hpp"
#include "qm_render/world/uniforms.hpp"

namespace qm::world {

namespace {

// Makes a 1 x 1 texture with its default view and fills it with zeros. texel_bytes must be the
// size of one texel of the format and at most 4, the length of the zero array the span is cut
// from.
std::expected<TargetTexture, std::string> one_texel(const gpu::Device& device, const char* label,
                                                    gpu::TextureFormat format, std::uint32_t texel_bytes) {
    // copy_dst is needed for the write below, texture_binding for the place in the frame group.
    gpu::TextureDescriptor descriptor{.label = label,
                                      .size = {1, 1, 1},
                                      .format = format,
                                      .usage = gpu::TextureUsage::texture_binding | gpu::TextureUsage::copy_dst};
    auto texture = device.create_texture(descriptor);
    if (!texture) return std::unexpected(texture.error());
    // Written once so that nothing reads undefined texels, though figures sample neither.
    const std::byte zeros[4]{};
    device.queue().write_texture({.texture = *texture}, std::span(zeros, texel_bytes),
                                 {.offset = 0, .bytes_per_row = texel_bytes, .rows_per_image = 1}, {1, 1, 1});
    return TargetTexture{*texture, texture->create_view(), std::move(descriptor)};
}

}  // namespace

std::expected<FiguresState, std::string> create_figures_state(const gpu::Device& device, const WorldLayouts& layouts,
                                                              gpu::TextureFormat surface_format, std::uint32_t width,
                                                              std::uint32_t height) {
    using U = gpu::BufferUsage;
    auto palette = one_texel(device, "figure palette", gpu::TextureFormat::rgba8unorm, 4);
    if (!palette) return std::unexpected(palette.error());
    // One byte per texel for r8uint, against four for the palette's rgba8unorm.
    auto layer = one_texel(device, "figure layer", gpu::TextureFormat::r8uint, 1);
    if (!layer) return std::unexpected(layer.error());
    // A second view of the same texel, this time as an array, because the view that one_texel
    // makes leaves the dimension at its default. Bindings 2, 3 and 5 share it.
    const gpu::TextureView layer_array =
        layer->texture.create_view({.label = "figure layer", .dimension = gpu::TextureViewDimension::d2_array});

    auto frame = device.create_buffer({"figure frame", kFrameBlockSize, U::uniform | U::copy_dst});
    if (!frame) return std::unexpected(frame.error());
    auto sizes = device.create_buffer({"figure object sizes", kFigureObjectSizesBytes, U::storage | U::copy_dst});
    if (!sizes) return std::unexpected(sizes.error());
    // The buffer's whole 16 bytes are written, so the single entry reads as zero.
    const std::byte zeros[kFigureObjectSizesBytes]{};
    device.queue().write_buffer(*sizes, 0, std::span(zeros));
    // The group reads palette->view, so it has to be made before the palette is moved into the
    // result at the end.
    gpu::BindGroup frame_group = device.create_bind_group({"figure frame",
                                                           layouts.frame,
                                                           {{0, gpu::BufferBinding{*frame}},
                                                            {1, palette->view},
                                                            {2, layer_array},
                                                            {3, layer_array},
                                                            {4, gpu::BufferBinding{*sizes}},
                                                            {5, layer_array}}});

    auto module = device.create_shader_module(character_module());
    if (!module) return std::unexpected(module.error());
    // Both kinds come from the same module, layouts and surface format, with a sample count of 1,
    // so a change to one of these arguments belongs in both calls.
    auto plain = create_character_pipelines(device, layouts, *module, CharacterPipelineKind::lit, surface_format, 1);
    if (!plain) return std::unexpected(plain.error());
    auto outline =
        create_character_pipelines(device, layouts, *module, CharacterPipelineKind::outline, surface_format, 1);
    if (!outline) return std::unexpected(outline.error());

    auto depth = create_people_depth(device, width, height);
    if (!depth) return std::unexpected(depth.error());

    auto bones = device.create_buffer({"figure bones", kFigureBonesBytes, U::storage | U::copy_dst});
    if (!bones) return std::unexpected(bones.error());
    gpu::BindGroup bones_group =
        device.create_bind_group({"figure bones", layouts.character_bones, {{0, gpu::BufferBinding{*bones}}}});

    // counts, builds and pending are left to their defaults, so the state starts with no figure.
    // depth_size records the size people_depth was just made with, which lets a first fit at that
    // size return without work.
    return FiguresState{.palette = std::move(*palette),
                        .layer = std::move(*layer),
                        .layer_array = layer_array,
                        .frame = *frame,
                        .object_sizes = *sizes,
                        .frame_group = std::move(frame_group),
                        .module = *module,
                        .plain = *plain,
                        .outline = *outline,
                        .format = surface_format,
                        .people_depth = std::move(*depth),
                        .depth_size = {width, height},
                        .bones = *bones,
                        .bones_group = std::move(bones_group)};
}

// The state changes only after the new depth exists. On failure the old depth and its size both
// stay, so the next call at the new size tries again.
std::expected<void, std::string> fit_people_depth(FiguresState& state, const gpu::Device& device,
                                                  std::uint32_t width, std::uint32_t height) {
    // Both sides are compared in order: going from 800 x 600 to 600 x 800 makes a new depth.
    if (state.depth_size == std::array{width, height}) return {};
    auto depth = create_people_depth(device, width, height);
    if (!depth) return std::unexpected(depth.error());
    state.people_depth = std::move(*depth);
    state.depth_size = {width, height};
    return {};
}

}  // namespace qm::world
