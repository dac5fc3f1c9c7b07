// test-labels: globe front gpu
#include <gtest/gtest.h>

#include <cmath>

#include "qm_render/character/exported_tile.hpp"
#include "qm_render/front/local_tile.hpp"
#include "qm_render/front/testing/front_fixture.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::front {
namespace {

using testing::Pixel;
using testing::pixel_at;

// Goes through the pack writer and the validator instead of building vertices by hand. A failure
// is reported and yields an empty mesh, so the calling test carries on.
gpu::LocalMesh flat_tile() {
    auto mesh = gpu::validate_exported_tile(packgen::write_server_tile(packgen::flat_tile({2, -1}, 10.0f)));
    EXPECT_TRUE(mesh.has_value()) << mesh.error();
    return mesh ? *mesh : gpu::LocalMesh{};
}

FrontFrame loading_frame(std::uint8_t scene, Point viewport = {256.0f, 256.0f}) {
    FrontFrame frame;
    frame.viewport = viewport;
    frame.scene = scene;
    frame.still = true;
    frame.clock = 0.0;
    frame.backdrop_alpha = 0.0f;  // the backdrop lies over the picture, unseen
    return frame;
}

std::array<int, 3> clear_bytes() {
    return {testing::srgb_byte(kLocalTileClear.r), testing::srgb_byte(kLocalTileClear.g),
            testing::srgb_byte(kLocalTileClear.b)};
}

// Allows one step per channel for rounding and ignores alpha.
bool is_clear(const Pixel& p) {
    const auto c = clear_bytes();
    for (int k = 0; k < 3; ++k)
        if (std::abs(int(p[k]) - c[k]) > 1) return false;
    return true;
}

class LocalTileGpuTest : public testing::FrontTest {
protected:
    FrontCapture capture(const FrontFrame& frame) {
        auto made = renderer().capture_rgba({std::cref(frame)});
        EXPECT_TRUE(made.has_value()) << made.error();
        return made ? *made : FrontCapture{};
    }
};

TEST_F(LocalTileGpuTest, AnOversizeTileIsRefusedAndThePreviousOneStays) {
    ASSERT_TRUE(renderer().install_local_tile(flat_tile()).has_value());
    // Keeps the buffer's identity, since an equal vertex count alone would not show that the old
    // buffer survived.
    const auto kept = renderer().local_tile()->vertices.state();
    EXPECT_EQ(renderer().local_tile()->vertex_count, 3u * 32'768u);

    gpu::LocalMesh huge;
    // The smallest count that is too large: with a limit of 100 bytes, 100 / 36 + 1 = 3 vertices
    // take 108.
    huge.vertices.resize(renderer().device().limits().max_buffer_size / kLocalVertexBytes + 1);
    EXPECT_EQ(renderer().install_local_tile(huge), std::unexpected(std::string(kLocalMeshTooLarge)));
    EXPECT_EQ(renderer().local_tile()->vertices.state(), kept);
}

TEST_F(LocalTileGpuTest, OnlyTheLoadingSceneDrawsTheTileInItsOwnClearedPass) {
    ASSERT_TRUE(renderer().install_local_tile(flat_tile()).has_value());
    EXPECT_EQ(renderer().local_tile()->pipeline.label(), kLocalTilePipelineLabel);

    const FrontCapture loading = capture(loading_frame(4));
    testing::write_review_png(loading, "scene4");
    // The corner lies off the model: the tile pass's clear colour, kept by the front pass.
    const Pixel corner = pixel_at(loading, 2, 2);
    EXPECT_TRUE(is_clear(corner)) << int(corner[0]) << " " << int(corner[1]) << " " << int(corner[2]);
    // The ground faces up; tilted toward the light it is lit at 0.35 + 0.65 |n . l|.
    const double tilt = std::sqrt(0.83 * 0.83 + 0.56 * 0.56);
    // The upward normal (0, 1, 0) becomes (0, 0.83, 0.56) at any angle, because the turn about the
    // vertical axis leaves it alone. The light's length before normalizing is sqrt(1.05), so the
    // shade comes to about 0.948.
    const double shade = 0.35 + 0.65 * (0.83 * 0.8 + 0.56 * 0.5) / (tilt * std::sqrt(1.05));
    const Pixel middle = pixel_at(loading, 128, 128);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(int(middle[k]), testing::srgb_byte(gpu::kGroundColour[k] * shade), 2) << k;

    for (const std::uint8_t scene : {0, 3, 5}) {
        SCOPED_TRACE(int(scene));
        const FrontCapture other = capture(loading_frame(scene));
        EXPECT_FALSE(is_clear(pixel_at(other, 2, 2)));
        const Pixel p = pixel_at(other, 128, 128);
        // Fails only when red and green both match the lit ground; a scene that shares one of them
        // by chance still passes.
        EXPECT_FALSE(std::abs(int(p[1]) - testing::srgb_byte(gpu::kGroundColour[1] * shade)) <= 2 &&
                     std::abs(int(p[0]) - testing::srgb_byte(gpu::kGroundColour[0] * shade)) <= 2);
    }
}

// The model's width on the middle row, in pixels.
std::uint32_t model_width(const FrontCapture& capture) {
    std::uint32_t width = 0;
    // Counts pixels that differ from the clear colour, so anything else drawn on row 128 would add
    // to the width.
    for (std::uint32_t x = 0; x < capture.width; ++x) width += is_clear(pixel_at(capture, x, 128)) ? 0 : 1;
    return width;
}

TEST_F(LocalTileGpuTest, AWideViewportHalvesTheModelsWidth) {
    ASSERT_TRUE(renderer().install_local_tile(flat_tile()).has_value());
    const std::uint32_t square = model_width(capture(loading_frame(4, {256.0f, 256.0f})));
    const std::uint32_t wide = model_width(capture(loading_frame(4, {512.0f, 256.0f})));
    // Without this floor, two empty pictures would pass the check below, as 0 is within 2 of 0.
    ASSERT_GT(square, 50u);
    // Going from aspect 1 to 2 halves x in clip space. That is half the pixels only if both
    // captures are equally wide and the model does not run off the edges.
    EXPECT_NEAR(double(wide), square / 2.0, 2.0);
}

}  // namespace
}  // namespace qm::front
