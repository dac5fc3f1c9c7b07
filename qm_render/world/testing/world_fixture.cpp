/*
 * Sets up the scene and the drawing steps that the world tests share. A test calls make_renderer
 * first, because make_target takes its size from that renderer, and frame then makes a target,
 * records into it and reads it back. The camera and the options are plain values that a test can
 * change before it draws.
 */
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::world::testing {

CameraView level_camera() {
    CameraView view;
    view.eye = {100.0, 2.0, 50.0};
    view.yaw = 0.0;
    view.pitch = 0.0;
    return view;
}

RenderOptions clear_noon() {
    RenderOptions options;
    options.sky.orbits.axial_tilt_deg = 23.44;
    options.sky.planet_radius_m = 100000.0;
    options.hour = 12.0f;
    options.season = 0.0f;
    return options;
}

// ASSERT returns from this helper only, so a failed creation leaves renderer_ as it was and the
// calling test runs on.
void WorldTest::make_renderer(std::uint32_t width, std::uint32_t height, bool high_quality) {
    auto made = create_world_renderer(device(), gpu::TextureFormat::rgba8unorm_srgb, width, height, high_quality);
    ASSERT_TRUE(made.has_value()) << made.error();
    renderer_.emplace(std::move(*made));
}

gpu::Texture WorldTest::make_target() {
    auto texture = device().create_texture({.label = "world frame capture",
                                            .size = {renderer().width(), renderer().height(), 1},
                                            .format = gpu::TextureFormat::rgba8unorm_srgb,
                                            .usage = gpu::TextureUsage::render_attachment |
                                                     gpu::TextureUsage::copy_src});
    EXPECT_TRUE(texture.has_value());
    return *texture;
}

Pixels WorldTest::read(const gpu::Texture& texture) {
    return {texture.width(), texture.height(), gpu::testing::read_texture(device(), texture)};
}

Pixels WorldTest::frame(const CameraView& camera, const RenderOptions& options) {
    const gpu::Texture target = make_target();
    auto report = renderer().record_frame(camera, options, FrameTarget::of(target));
    EXPECT_TRUE(report.has_value()) << (report ? "" : report.error());
    return read(target);
}

}  // namespace qm::world::testing
