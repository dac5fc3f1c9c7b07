// test-labels: world_frame gpu
#include "qm_render/world/post_pass.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "qm_render/world/renderer.hpp"
#include "qm_render/world/testing/sky_reference.hpp"
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::world {
namespace {

using testing::Pixels;
using testing::PostRows;

constexpr std::uint32_t kWidth = 320, kHeight = 180;

// Compares channel by channel: with a tolerance of 2, 100 and 102 match but 100 and 103 do not.
// The slack allows for rounding that differs between the shader and the CPU reference.
bool near(const std::array<std::uint8_t, 3>& a, const std::array<std::uint8_t, 3>& b, int tolerance = 2) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(int{a[i]} - int{b[i]}) > tolerance) return false;
    return true;
}

std::string text(const std::array<std::uint8_t, 3>& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// Sun and moons drawn where the camera does not look, so that the sky is the gradient alone.
DisplaySky out_of_view() {
    // The first three components are a unit direction and the fourth is the angular radius in
    // radians. For the moons 0.8 and 0.6 give a length of 1.
    DisplaySky display;
    display.sun = {-1.0f, 0.0f, 0.0f, 0.02f};
    for (auto& moon : display.moons) moon = {-0.8f, 0.6f, 0.0f, 0.01f};
    return display;
}

// The renderer has no continent, so a frame shows only what the post pass draws. The readout and
// slider tests replace this renderer with a taller one.
class PostPass : public testing::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        make_renderer(kWidth, kHeight);
    }

    // Every pixel against the sky worked out on the CPU; returns the rows of the post block.
    PostRows expect_sky(const Pixels& pixels, const CameraView& camera, const RenderOptions& options) {
        // The block is worked out from the camera and options passed in, so they have to be the
        // ones the picture was drawn with.
        const PostRows post = testing::read_post(renderer().frame_blocks(camera, options).post);
        int wrong = 0;
        for (std::uint32_t y = 0; y < pixels.height; ++y)
            for (std::uint32_t x = 0; x < pixels.width; ++x) {
                // The reference goes the shader's way on the CPU: pixel to view ray, ray to sky
                // colour, colour to sRGB bytes.
                const auto expected = testing::srgb_bytes(testing::sky_along(post, testing::pixel_ray(post, x, y)));
                // Each mismatch is counted, but only the first five are printed, so a wrong sky
                // does not flood the log with up to 57,600 messages.
                if (!near(pixels.at(x, y), expected) && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << " is " << text(pixels.at(x, y)) << ", expected "
                                  << text(expected);
            }
        EXPECT_EQ(wrong, 0);
        return post;
    }
};

TEST_F(PostPass, FrameWithoutAContinentIsSkyEverywhere) {
    RenderOptions options = testing::clear_noon();
    options.display = out_of_view();
    const CameraView camera = testing::level_camera();
    const Pixels pixels = frame(camera, options);
    const PostRows post = expect_sky(pixels, camera, options);

    // Below the horizon the sky is the fog colour; above it climbs toward the sky overhead.
    const Vec4 fog = post.at(testing::post_row::fog);
    const auto fog_bytes = testing::srgb_bytes({fog[0], fog[1], fog[2]});
    // Row 90 is the first one under the middle of the picture, and a level camera has its horizon
    // there; row 179 is the last. Both have to be plain fog colour.
    for (std::uint32_t x = 0; x < kWidth; x += 7) {
        EXPECT_TRUE(near(pixels.at(x, kHeight / 2), fog_bytes, 1)) << x << ": " << text(pixels.at(x, kHeight / 2));
        EXPECT_TRUE(near(pixels.at(x, kHeight - 1), fog_bytes, 1));
    }
    // The top row has to differ from fog by more than 4 in some channel, which rules out a sky of
    // one flat colour.
    EXPECT_FALSE(near(pixels.at(kWidth / 2, 0), fog_bytes, 4)) << "the gradient above the horizon";
}

TEST_F(PostPass, DisplaySunIsItsColourWithinItsRadiusAndBandedToTwice) {
    RenderOptions options = testing::clear_noon();
    CameraView camera = testing::level_camera();
    // Raised so that the sun, placed at the middle of the view, clears the horizon: its band ends
    // 0.16 radians from the centre, well under 0.35.
    camera.pitch = 0.35;
    const DVec3 forward = view_basis(camera.yaw, camera.pitch).forward;
    constexpr float w = 0.08f;
    options.display = out_of_view();
    options.display->sun = {static_cast<float>(forward[0]), static_cast<float>(forward[1]),
                            static_cast<float>(forward[2]), w};
    const Pixels pixels = frame(camera, options);
    const PostRows post = expect_sky(pixels, camera, options);

    // The counters show that each zone was really met; without them the checks in the loop could
    // pass by never running.
    int inside = 0, band = 0, outside = 0;
    const Vec3 sun{static_cast<float>(forward[0]), static_cast<float>(forward[1]), static_cast<float>(forward[2])};
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const Vec3 d = testing::pixel_ray(post, x, y);
            // Rounding can push the dot product of two unit vectors just past 1, where acos gives
            // NaN, so it is clamped first.
            const float angle = std::acos(std::clamp(d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2], -1.0f, 1.0f));
            // The zones leave out 5 % on either side of each edge. With w = 0.08 the disc is
            // tested below 0.076 radians and the band from 0.084 to 0.156, so pixels on an edge
            // are left to the full comparison above.
            if (angle < 0.95f * w) {
                ++inside;
                EXPECT_TRUE(near(pixels.at(x, y), testing::srgb_bytes({1.0f, 0.97f, 0.88f}))) << x << ", " << y;
            } else if (angle > 1.05f * w && angle < 1.95f * w) {
                ++band;
                // Here the band only has to differ from the disc's colour; expect_sky has already
                // checked its exact shade.
                EXPECT_FALSE(near(pixels.at(x, y), testing::srgb_bytes({1.0f, 0.97f, 0.88f}), 1)) << x << ", " << y;
            } else if (angle > 2.05f * w) {
                ++outside;
            }
        }
    EXPECT_GT(inside, 100);
    EXPECT_GT(band, 300);
    EXPECT_GT(outside, 10000);
}

TEST_F(PostPass, DisplayMoonsAreLitTowardTheSun) {
    RenderOptions options = testing::clear_noon();
    CameraView camera = testing::level_camera();
    camera.pitch = 0.3;
    const ViewBasis basis = view_basis(camera.yaw, camera.pitch);
    const auto f = [](const DVec3& v) { return Vec3{float(v[0]), float(v[1]), float(v[2])}; };
    const Vec3 forward = f(basis.forward);
    options.display = out_of_view();
    // Only the second moon is moved into view, at the centre of the picture, which is why its
    // colour is read from row moon_colours + 1 below.
    options.display->moons[1] = {forward[0], forward[1], forward[2], 0.2f};
    const Pixels pixels = frame(camera, options);
    const PostRows post = expect_sky(pixels, camera, options);

    // Toward the sun across the disc the moon shows its colour; away from it, the sky with a
    // trace of that colour.
    const Vec4 sun = post.at(testing::post_row::sun);
    const Vec3 right = f(basis.right), up = f(basis.up);
    // Projects the sun's direction onto the picture's right and up axes, which gives the direction
    // across the disc in which the lit side lies.
    float sx = sun[0] * right[0] + sun[1] * right[1] + sun[2] * right[2];
    float sy = sun[0] * up[0] + sun[1] * up[1] + sun[2] * up[2];
    const float length = std::hypot(sx, sy);
    // A sun almost straight ahead or behind would leave no usable direction, and the divisions
    // below would blow up rounding errors.
    ASSERT_GT(length, 0.1f) << "the sun lies off the line of sight";
    sx /= length;
    sy /= length;
    // The height of one pixel near the centre, on a plane at distance 1. Dividing an angle by it
    // gives a distance in pixels, closely enough for small angles.
    const float pixel = 2.0f * std::tan(kWorldFovY / 2.0f) / kHeight;
    const float reach = 0.17f / pixel;  // well inside the 0.2 radian disc
    // With k = 1 the sample lies on the sunward side of the disc and with k = -1 on the opposite
    // one. The vertical part is subtracted because rows count downward.
    const auto pixel_at = [&](float k) {
        return pixels.at(static_cast<std::uint32_t>(kWidth / 2.0f + k * sx * reach),
                         static_cast<std::uint32_t>(kHeight / 2.0f - k * sy * reach));
    };
    const Vec4 tint = post.at(testing::post_row::moon_colours + 1);
    const auto tint_bytes = testing::srgb_bytes({tint[0], tint[1], tint[2]});
    EXPECT_TRUE(near(pixel_at(1.0f), tint_bytes)) << text(pixel_at(1.0f));
    // The tolerance is wider here, so the dark side has to be clearly different and not just off
    // by rounding.
    EXPECT_FALSE(near(pixel_at(-1.0f), tint_bytes, 8)) << text(pixel_at(-1.0f));
}

TEST_F(PostPass, StarsShowOnlyAboveTheHorizonAtNight) {
    RenderOptions options = testing::clear_noon();
    options.hour = 0.0f;
    options.display = out_of_view();
    // The display sun is put straight down, away from the view and below the horizon.
    options.display->sun = {0.0f, -1.0f, 0.0f, 0.02f};
    const CameraView camera = testing::level_camera();
    const PostRows post = testing::read_post(renderer().frame_blocks(camera, options).post);
    // A precondition: unless the star strength is 1 at this hour, the counts below would say
    // nothing about stars.
    ASSERT_FLOAT_EQ(post.at(testing::post_row::stars)[0], 1.0f) << "night";
    const Pixels pixels = frame(camera, options);
    int above = 0, below = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const Vec3 d = testing::pixel_ray(post, x, y);
            const auto gradient = testing::srgb_bytes(testing::sky_along(post, d));
            const auto got = pixels.at(x, y);
            // Red or blue more than 3 above the gradient makes a star. Other pixels have to match
            // within 2, so with a gradient red of 10 a value of 14 is a star, 12 is sky and 13
            // fails as neither.
            const bool star = got[0] > gradient[0] + 3 || got[2] > gradient[2] + 3;
            // The conditional picks which counter to raise, by whether the pixel's ray points
            // above the horizon.
            if (star) (d[1] > 0.0f ? above : below) += 1;
            else EXPECT_TRUE(near(got, gradient)) << x << ", " << y;
        }
    EXPECT_GT(above, 20);
    EXPECT_EQ(below, 0);
}

TEST_F(PostPass, FullCloudCoverDrawsCloudOverTheSky) {
    RenderOptions options = testing::clear_noon();
    options.display = out_of_view();
    options.cloud_cover = 1.0f;
    CameraView camera = testing::level_camera();
    // Looking up fills more of the picture with sky, where the cloud layer can be sampled.
    camera.pitch = 0.6;
    const Pixels pixels = frame(camera, options);
    const PostRows post = expect_sky(pixels, camera, options);

    RenderOptions clear = options;
    clear.cloud_cover = 0.0f;
    // The same view without cloud, used only on the CPU as the bare sky to compare with; no second
    // frame is drawn.
    const PostRows clear_post = testing::read_post(renderer().frame_blocks(camera, clear).post);
    // A cover of 1 puts the threshold at 0.2: cloud nearly everywhere, bare sky only in the
    // rare holes of the pattern.
    int samples = 0, cloud = 0;
    for (std::uint32_t y = 0; y < kHeight; y += 3)
        for (std::uint32_t x = 0; x < kWidth; x += 3) {
            const Vec3 d = testing::pixel_ray(post, x, y);
            // Rays at or barely above the horizon are left out and do not count as samples.
            if (d[1] <= 0.01f) continue;
            ++samples;
            const auto layer = testing::cloud_along(post, d);
            const bool bare = near(pixels.at(x, y), testing::srgb_bytes(testing::sky_along(clear_post, d)), 3);
            // Where the reference has noticeable cloud, the drawn pixel must differ from the bare
            // sky by more than 3 in some channel. Thinner cloud is not counted, as it could look
            // like bare sky.
            if (layer[3] > 0.1f) {
                EXPECT_FALSE(bare) << x << ", " << y;
                ++cloud;
            }
        }
    // More than nine tenths of the samples have to be cloud. The strict comparison also fails when
    // there are no samples at all.
    EXPECT_GT(cloud, samples * 9 / 10);
}

// A scene pass of the test's own: every sample at one colour, the left half of the picture
// at distance `left` and the right half at `right` along the view axis.
constexpr std::string_view kPlanes = R"(#version 450
#ifdef QM_ENTRY_vs_planes
void vs_planes() {
    vec2 p = vec2(float((gl_VertexIndex * 2) & 2), float(gl_VertexIndex & 2));
    gl_Position = vec4(2.0 * p - 1.0, 0.5, 1.0);
}
#endif
#ifdef QM_ENTRY_fs_planes
layout(set = 0, binding = 0) uniform Planes {
    vec4 colour;
    vec4 depths;  // reversed depth of the left and right halves; x of the boundary
} planes;
layout(location = 0) out vec4 colour;
void fs_planes() {
    gl_FragDepth = gl_FragCoord.x < planes.depths.z ? planes.depths.x : planes.depths.y;
    colour = planes.colour;
}
#endif
)";

// Puts surfaces at known distances into the scene targets without loading a continent, then runs
// the post pass by itself, so fog and outlines can be checked against exact depths.
class PostPassOverSurfaces : public testing::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        make_renderer(kWidth, kHeight);
    }

    // Draws the two planes into the renderer's scene targets, then the post pass alone.
    Pixels draw(float left, float right, const Vec3& colour) {
        const std::string glsl(kPlanes);
        auto module = device().create_shader_module(
            {"planes", glsl, {{"vs_planes", gpu::ShaderStage::vertex}, {"fs_planes", gpu::ShaderStage::fragment}}});
        EXPECT_TRUE(module.has_value()) << (module ? "" : module.error());
        const gpu::BindGroupLayout layout = device().create_bind_group_layout(
            {"planes", {{0, gpu::ShaderStage::fragment, gpu::BufferBindingLayout{gpu::BufferBindingType::uniform}}}});
        gpu::DepthStencilState depth;
        depth.format = gpu::TextureFormat::depth32float;
        depth.depth_write_enabled = true;
        // The planes write their own depth in the fragment shader, and `always` stores it whatever
        // the target was cleared to.
        depth.depth_compare = gpu::CompareFunction::always;
        // Format and sample count have to match the renderer's scene targets, which hold four
        // samples a pixel.
        auto pipeline = device().create_render_pipeline(
            {.label = "planes",
             .layout = device().create_pipeline_layout({"planes", {layout}}),
             .vertex = {*module, "vs_planes", {}},
             .depth_stencil = depth,
             .multisample = {.count = 4},
             .fragment = gpu::FragmentState{*module, "fs_planes", {{gpu::TextureFormat::rgba8unorm_srgb}}}});
        EXPECT_TRUE(pipeline.has_value()) << (pipeline ? "" : pipeline.error());
        const float near = kWorldNear;
        // The eight floats fill the two vec4 of the uniform block. Reversed depth is the near
        // distance over the distance along the view axis, so 6 m gives a smaller value than 5 m.
        // The boundary is at x = 160, so column 159, centred at 159.5, is the last of the left
        // half.
        const float values[8] = {colour[0], colour[1], colour[2], 1.0f, near / left, near / right, kWidth / 2.0f, 0.0f};
        auto uniforms = device().create_buffer({"planes", sizeof values, gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst});
        EXPECT_TRUE(uniforms.has_value());
        queue().write_buffer(*uniforms, 0, std::as_bytes(std::span(values)));
        const gpu::BindGroup group = device().create_bind_group({"planes", layout, {{0, gpu::BufferBinding{*uniforms}}}});

        post_ = renderer().frame_blocks(testing::level_camera(), options_).post;
        // The block is uploaded by hand because no full frame is recorded here, and the post group
        // reads it from this buffer.
        queue().write_buffer(renderer().buffers().post, 0, std::as_bytes(std::span(post_)));
        const gpu::Texture target = make_target();
        const SceneTargets& scene = renderer().targets();
        auto encoder = device().create_command_encoder({"planes and post"});
        {
            // The samples are discarded once resolved, since the post pass reads the resolved
            // colour. The braces end this pass before the post pass begins on the same encoder.
            auto pass = encoder.begin_render_pass(
                {.label = "planes",
                 .color_attachments = {{.view = scene.samples.view, .resolve_target = scene.colour.view,
                                        .store_op = gpu::StoreOp::discard}},
                 .depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{.view = scene.depth.view}});
            pass.set_pipeline(*pipeline);
            pass.set_bind_group(0, group);
            pass.draw(3);
        }
        FrameCounters counters;
        record_post_pass(encoder, renderer().post_pipeline(), scene.post, FrameTarget::of(target), std::nullopt, counters);
        // The counters start at zero, so one draw has to show up as exactly one in each.
        EXPECT_EQ(counters.main_draws, 1u);
        EXPECT_EQ(counters.post_draws, 1u);
        queue().submit(encoder.finish());
        return read(target);
    }

    RenderOptions options_ = [] {
        RenderOptions o = testing::clear_noon();
        o.display = out_of_view();
        return o;
    }();
    // The post block of the latest draw(), kept so that a test can read the fog values that draw
    // used.
    std::vector<std::uint8_t> post_;
};

TEST_F(PostPassOverSurfaces, NearSurfacesKeepTheirColourAndFarOnesTurnToFog) {
    const Vec3 surface{0.2f, 0.5f, 0.1f};
    const auto surface_bytes = testing::srgb_bytes({surface[0], surface[1], surface[2]});
    // The standard preset's fog ends at 1500 m and starts at 0.35 of that; 300 m along the
    // view axis is under 525 m from the eye even in the corners.
    Pixels pixels = draw(300.0f, 300.0f, surface);
    // The distances in this test rest on the fog ending at 1500 m, so another preset value should
    // stop it here and not as a run of colour mismatches.
    ASSERT_FLOAT_EQ(testing::read_post(post_).at(testing::post_row::lens)[3], 1500.0f);
    for (std::uint32_t y = 0; y < kHeight; y += 11)
        for (std::uint32_t x = 0; x < kWidth; x += 11) EXPECT_TRUE(near(pixels.at(x, y), surface_bytes, 1)) << x << ", " << y;

    // At 1500 m along the view axis even the middle pixel has reached the fog's end, and the
    // corners are farther still, so no surface colour may remain.
    pixels = draw(1500.0f, 1500.0f, surface);
    const Vec4 fog = testing::read_post(post_).at(testing::post_row::fog);
    const auto fog_bytes = testing::srgb_bytes({fog[0], fog[1], fog[2]});
    for (std::uint32_t y = 0; y < kHeight; y += 11)
        for (std::uint32_t x = 0; x < kWidth; x += 11) EXPECT_TRUE(near(pixels.at(x, y), fog_bytes, 1)) << x << ", " << y;
}

TEST_F(PostPassOverSurfaces, AStepAwayFromTheCameraDrawsAnOutlineOnItsNearSide) {
    const Vec3 surface{0.2f, 0.5f, 0.1f};
    const auto surface_bytes = testing::srgb_bytes({surface[0], surface[1], surface[2]});
    // An outline keeps 0.3 of the surface colour, scaled in linear light before the conversion to
    // sRGB bytes.
    const auto line_bytes = testing::srgb_bytes({0.3f * surface[0], 0.3f * surface[1], 0.3f * surface[2]});
    struct Case {
        const char* name;
        float left, right;
        bool outline_left;   // on the last column of the left half
        bool outline_right;  // on the first column of the right half
    };
    // The first case steps 1 m, over the 0.7 m threshold, and the second 0.3 m, under it. The
    // third swaps the halves, and the line moves with the nearer one.
    const Case cases[] = {
        {"1 m behind at 5 m (threshold 0.7 m)", 5.0f, 6.0f, true, false},
        {"0.3 m behind", 5.0f, 5.3f, false, false},
        {"the nearer half is outlined, the farther never", 6.0f, 5.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixels pixels = draw(c.left, c.right, surface);
        // Column 159 is the last of the left half and 160 the first of the right. Checking 158 and
        // 161 as plain surface holds the line to one pixel in width.
        const std::uint32_t edge = kWidth / 2 - 1;
        for (std::uint32_t y = 10; y < kHeight; y += 20) {
            EXPECT_TRUE(near(pixels.at(edge, y), c.outline_left ? line_bytes : surface_bytes, 1))
                << y << ": " << text(pixels.at(edge, y));
            EXPECT_TRUE(near(pixels.at(edge + 1, y), c.outline_right ? line_bytes : surface_bytes, 1))
                << y << ": " << text(pixels.at(edge + 1, y));
            EXPECT_TRUE(near(pixels.at(edge - 1, y), surface_bytes, 1)) << y;
            EXPECT_TRUE(near(pixels.at(edge + 2, y), surface_bytes, 1)) << y;
        }
    }
}

// The readout's glyph cells of row `row`, character columns 6 to 10.
struct Glyphs {
    const char* name;
    // Index into the readout's pairs, which also sets how far down the row is drawn.
    std::size_t row;
    float value;
    // One mask for each character place, 0 for a blank. A mask holds 3 x 5 dots row by row, with
    // the top left dot in bit 14 and the bottom right one in bit 0.
    std::array<std::uint32_t, 5> masks;
};

TEST_F(PostPass, ReadoutNumbersBlankTheirLeadingPlaces) {
    // The mask 2 for the decimal point has only bit 1 set, and 14 - 1 = 13 = 4 * 3 + 1, the middle
    // dot of the bottom row.
    constexpr std::uint32_t one = 11415, two = 29671, three = 29647, four = 23497, seven = 29257, zero = 31599,
                            dot = 2;
    // Row 5 shows one decimal, so 12.34 fills the places as blank, 1, 2, point, 3. Row 0 shows
    // whole numbers, where 0 still keeps its last digit.
    const Glyphs cases[] = {
        {"12.34 ms shows 12.3", 5, 12.34f, {0, one, two, dot, three}},
        {"7.0 ms shows 7.0", 5, 7.0f, {0, 0, seven, dot, zero}},
        {"1234 objects", 0, 1234.0f, {0, one, two, three, four}},
        {"0 objects shows its units", 0, 0.0f, {0, 0, 0, 0, zero}},
    };
    make_renderer(400, 1080);  // one dot is 3 pixels at 1080 rows
    const std::array<std::uint8_t, 3> ink = testing::srgb_bytes({1.0f, 0.95f, 0.8f});
    for (const Glyphs& c : cases) {
        SCOPED_TRACE(c.name);
        Readout readout;
        readout.shown = true;
        readout.pairs[c.row] = {c.value, 0.5f};
        renderer().set_readout(readout);
        RenderOptions options = testing::clear_noon();
        options.display = out_of_view();
        const Pixels pixels = frame(testing::level_camera(), options);
        // Rows are 26 pixels apart below a margin of 24: row 5 starts at 24 + 130 = 154.
        const std::uint32_t top = 24 + 26 * static_cast<std::uint32_t>(c.row);
        for (std::uint32_t place = 0; place < 5; ++place)
            for (std::uint32_t dy = 0; dy < 5; ++dy)
                for (std::uint32_t dx = 0; dx < 3; ++dx) {
                    // A character is 12 pixels wide, three dots of 3 pixels and a gap, and the
                    // added 1 picks the middle of a dot. The first dot of place 0 is read at x =
                    // 24 + 72 + 1 = 97.
                    const std::uint32_t x = 24 + (6 + place) * 12 + dx * 3 + 1, y = top + dy * 3 + 1;
                    const bool lit = (c.masks[place] >> (14 - (dy * 3 + dx))) & 1u;
                    // Checked both ways, so a dot that should be dark fails if it has the ink
                    // colour; this is what proves the leading places blank.
                    EXPECT_EQ(pixels.at(x, y) == ink, lit) << "place " << place << " dot " << dx << ", " << dy;
                }
    }
}

TEST_F(PostPass, SlidersShowTheirValuesAndTheHighlightedOne) {
    make_renderer(400, 1080);  // k = 1: slider i spans rows 1080 - 24 - 26i - 14 to 1080 - 24 - 26i
    ViewerSliders sliders;
    sliders.shown = true;
    // Half, empty, full and a quarter, so both ends of the range are covered, and the highlighted
    // slider is the full one.
    sliders.values = {0.5f, 0.0f, 1.0f, 0.25f};
    sliders.highlighted = 2;
    renderer().set_sliders(sliders);
    RenderOptions options = testing::clear_noon();
    options.display = out_of_view();
    const Pixels pixels = frame(testing::level_camera(), options);
    const auto fill = testing::srgb_bytes({0.75f, 0.55f, 0.25f});
    const auto empty = testing::srgb_bytes({0.06f, 0.07f, 0.08f});
    const auto plain = testing::srgb_bytes({0.5f, 0.5f, 0.5f});
    const auto lit = testing::srgb_bytes({1.0f, 0.85f, 0.5f});
    for (std::uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // For slider 1 the bottom edge is 1080 - 24 - 26 = 1030, and the row through its middle is
        // 1023.
        const std::uint32_t bottom = 1080 - 24 - 26 * i, middle = bottom - 7;
        // The bar is 260 pixels long from x = 24, so a value of 0.5 ends at 154.
        const float end = 24.0f + sliders.values[i] * 260.0f;
        for (std::uint32_t x = 30; x < 280; x += 10) {
            // A column centred within a pixel of the fill's end could show either colour, so it is
            // left out.
            if (std::abs(static_cast<float>(x) + 0.5f - end) < 1.0f) continue;
            const bool filled = static_cast<float>(x) + 0.5f - 24.0f < sliders.values[i] * 260.0f;
            EXPECT_TRUE(near(pixels.at(x, middle), filled ? fill : empty, 1)) << x;
        }
        // Only the highlighted slider, index 2, has the bright border; the other three use the
        // plain grey.
        const auto border = i == 2 ? lit : plain;
        EXPECT_TRUE(near(pixels.at(100, bottom - 1), border, 1)) << "the bottom border";
        EXPECT_TRUE(near(pixels.at(24, middle), border, 1)) << "the left border";
        // Row `bottom` is the first one past the slider, so the border colour must have stopped
        // there.
        EXPECT_FALSE(near(pixels.at(100, bottom), border, 1)) << "below the slider";
    }
}

TEST_F(PostPass, RainStreaksThePerspectiveViewOnly) {
    RenderOptions options = testing::clear_noon();
    options.display = out_of_view();
    CameraView camera = testing::level_camera();
    const Pixels dry = frame(camera, options);
    options.rain = 1.0f;
    const Pixels wet = frame(camera, options);
    int streaks = 0;
    // Steps over four bytes at a time and compares red alone, so each changed pixel counts once.
    for (std::size_t i = 0; i < wet.rgba.size(); i += 4) streaks += wet.rgba[i] != dry.rgba[i] ? 1 : 0;
    EXPECT_GT(streaks, 100);

    camera.kind = Orthographic{50.0f, 0.0f, 1000.0f};
    // Both orthographic frames start from the same plain options and differ only in rain and snow,
    // so each byte has to be equal.
    const Pixels flat_dry = frame(camera, testing::clear_noon());
    RenderOptions flat_options = testing::clear_noon();
    flat_options.rain = 1.0f;
    flat_options.snow = 1.0f;
    const Pixels flat_wet = frame(camera, flat_options);
    EXPECT_EQ(flat_wet.rgba, flat_dry.rgba) << "no weather in an orthographic view";
}

}  // namespace
}  // namespace qm::world

