// test-labels: gpu
#include "qm_render/gpu/texture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "qm_render/gpu/encoder.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"

namespace qm::gpu {
namespace {

using testing::GpuTest;

// Shared base for most descriptors here: one layer, one mip level and one sample, with copy_src so
// that the texture can be read back. It leaves out copy_dst, so a test that writes texels from the
// CPU has to add that usage itself.
TextureDescriptor target(std::string label, std::uint32_t w, std::uint32_t h, TextureFormat format) {
    return {.label = std::move(label),
            .size = {w, h, 1},
            .format = format,
            .usage = TextureUsage::render_attachment | TextureUsage::copy_src | TextureUsage::texture_binding};
}

// Clear values are linear light; an sRGB target stores them encoded.
TEST_F(GpuTest, ClearedSrgbTextureReadsBackEncodedBytes) {
    auto texture = device().create_texture(target("cleared", 64, 64, TextureFormat::rgba8unorm_srgb));
    ASSERT_TRUE(texture.has_value()) << texture.error();
    auto encoder = device().create_command_encoder({"clear"});
    {
        // No draw is recorded, so the pixels read back come from the clear value alone.
        auto pass = encoder.begin_render_pass({.label = "clear pass",
                                               .color_attachments = {{.view = texture->create_view(),
                                                                      .clear_value = {0.5, 0.0, 1.0, 0.25}}}});
        pass.end();
    }
    queue().submit(encoder.finish());
    auto pixels = testing::read_texture(device(), *texture);
    // The readback is expected without row padding: 64 x 64 texels of 4 bytes make 16384 bytes.
    ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        SCOPED_TRACE(i / 4);
        // 0.7354 x 255 is about 187.5, which may round either way, hence the tolerance of one.
        // Green and blue are compared exactly because 0 and 1 encode to themselves.
        ASSERT_NEAR(pixels[i + 0], 188, 1);  // 0.5 linear is 0.7354 encoded
        ASSERT_EQ(pixels[i + 1], 0);
        ASSERT_EQ(pixels[i + 2], 255);
        // 0.25 x 255 is 63.75, which rounds to 64. Had alpha gone through the sRGB curve, it would
        // come back much larger.
        ASSERT_EQ(pixels[i + 3], 64);  // alpha is never encoded
    }
}

TEST_F(GpuTest, NewTexturesReadAsZero) {
    struct Case {
        TextureFormat format;
        std::uint32_t width;
    };
    // The tight rows are 256, 100 and 7 bytes long, so row lengths that are not a multiple of 256
    // are covered as well as one that is.
    for (const Case c : {Case{TextureFormat::rgba8unorm_srgb, 64}, Case{TextureFormat::r8unorm, 100},
                         Case{TextureFormat::r8uint, 7}}) {
        SCOPED_TRACE(format_info(c.format).name);
        auto texture = device().create_texture(target("fresh", c.width, 9, c.format));
        ASSERT_TRUE(texture.has_value()) << texture.error();
        auto pixels = testing::read_texture(device(), *texture);
        // block_bytes serves as bytes per texel here because these formats have 1 x 1 blocks; the
        // 100-wide case gives 100 x 9 x 1 = 900 bytes.
        ASSERT_EQ(pixels.size(), std::size_t{c.width} * 9 * format_info(c.format).block_bytes);
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t b) { return b == 0; }));
    }
}

// write_texture takes any row pitch and lands before the next submission; only the written
// region changes.
TEST_F(GpuTest, WriteTextureLandsARegion) {
    TextureDescriptor d = target("sheet", 8, 4, TextureFormat::rgba8unorm);
    d.usage = d.usage | TextureUsage::copy_dst;
    auto texture = device().create_texture(d);
    ASSERT_TRUE(texture.has_value());
    // Three by two texels at (2, 1), rows 13 bytes apart (one byte of padding).
    std::vector<std::byte> data(13 * 2);
    // Row 0 holds 1 to 12 and row 1 holds 11 to 22. No texel byte is zero, so written texels
    // differ from untouched ones, and the padding at indices 12 and 25 stays zero, so a wrong
    // pitch shows up as shifted values.
    for (std::size_t y = 0; y < 2; ++y)
        for (std::size_t x = 0; x < 12; ++x) data[y * 13 + x] = std::byte(static_cast<std::uint8_t>(10 * y + x + 1));
    queue().write_texture({.texture = *texture, .origin = {2, 1, 0}}, data, {.bytes_per_row = 13}, {3, 2, 1});
    auto pixels = testing::read_texture(device(), *texture);
    ASSERT_EQ(pixels.size(), 8u * 4u * 4u);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 8; ++x)
            for (std::uint32_t c = 0; c < 4; ++c) {
                const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
                // Rebuilds the source byte from the position in the texture. Texel (3, 2), channel
                // 1, gives 10 x 1 + 1 x 4 + 1 + 1 = 16, the value stored at data[13 + 5]. Texels
                // outside the region are expected to be zero because new textures read as zero.
                const std::uint8_t want = inside ? static_cast<std::uint8_t>(10 * (y - 1) + (x - 2) * 4 + c + 1) : 0;
                ASSERT_EQ(pixels[(y * 8 + x) * 4 + c], want) << x << "," << y << " channel " << c;
            }
}

TEST_F(GpuTest, CompressedTexturesAreMadeWithTheFeatureOnly) {
    TextureDescriptor d{.label = "bc", .size = {8, 8, 1}, .format = TextureFormat::bc1_rgba_unorm,
                        .usage = TextureUsage::texture_binding | TextureUsage::copy_dst};
    // The fixture's device is expected to lack the feature, and the refusal arrives as an error
    // value whose text must name the feature.
    auto refused = device().create_texture(d);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("texture-compression-bc"), std::string::npos);

    DeviceDescriptor with_bc = testing::test_device_descriptor();
    with_bc.required_features = with_bc.required_features | Features::texture_compression_bc;
    auto bc_device = adapter_->request_device(with_bc);
    ASSERT_TRUE(bc_device.has_value()) << bc_device.error();
    EXPECT_TRUE(bc_device->create_texture(d).has_value());
    // Waits for the second device's work, for ten seconds at most, before the device goes out of
    // scope.
    ASSERT_TRUE(bc_device->poll(PollType::wait_all(std::chrono::seconds(10))).has_value());
}

// Layered textures take one view per layer for drawing and an array view for reading.
TEST_F(GpuTest, ArrayLayersAreDrawnAndCopiedSeparately) {
    TextureDescriptor d = target("layers", 4, 4, TextureFormat::rgba8unorm);
    d.size.depth_or_array_layers = 3;
    auto texture = device().create_texture(d);
    ASSERT_TRUE(texture.has_value());
    auto encoder = device().create_command_encoder({"layers"});
    for (std::uint32_t layer = 0; layer < 3; ++layer) {
        // The dimension and the count are both spelled out because the defaults would give an
        // array view over all remaining layers: three of them at layer 0.
        auto view = texture->create_view({.dimension = TextureViewDimension::d2, .base_array_layer = layer,
                                          .array_layer_count = 1});
        auto pass = encoder.begin_render_pass(
            {.label = "layer", .color_attachments = {{.view = view, .clear_value = {0.0, layer / 2.0, 1.0, 1.0}}}});
        pass.end();
    }
    // Each row holds 4 x 4 = 16 bytes of texels but takes 256 in the buffer, so a layer spans 256
    // x 4 = 1024 bytes.
    auto readback = device().create_buffer({"layers readback", 3 * 256 * 4, BufferUsage::map_read | BufferUsage::copy_dst});
    ASSERT_TRUE(readback.has_value());
    encoder.copy_texture_to_buffer({.texture = *texture}, {*readback, {0, 256, 4}}, {4, 4, 3});
    const auto submission = queue().submit(encoder.finish());
    bool mapped = false;
    // The callback writes to a local by reference, so the poll below has to run it before this
    // test body ends.
    readback->map_async(MapMode::read, 0, readback->size(), [&](MapAsyncStatus s) { mapped = s == MapAsyncStatus::success; });
    ASSERT_TRUE(device().poll(PollType::wait_for(submission, std::chrono::seconds(10))).has_value());
    ASSERT_TRUE(mapped);
    auto bytes = readback->mapped_range();
    const std::uint8_t greens[3] = {0, 128, 255};
    // Offset layer x 1024 + 1 is the green byte of the layer's first texel. The format is not
    // sRGB, so 0.5 is stored as 127.5 rounded either way, which the tolerance allows.
    for (std::uint32_t layer = 0; layer < 3; ++layer)
        EXPECT_NEAR(static_cast<int>(bytes[layer * 1024 + 1]), greens[layer], 1) << "layer " << layer;
    readback->unmap();
    EXPECT_NO_FATAL_FAILURE(texture->create_view());  // the default view of a layered texture is an array
}

}  // namespace
}  // namespace qm::gpu
