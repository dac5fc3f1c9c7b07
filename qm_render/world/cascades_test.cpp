// test-labels: view_maths render
#include "qm_render/world/cascades.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace qm::world {
namespace {

// Going through render_preset ties the expected numbers below to the real presets, so a changed
// shadow distance or cascade count shows up here.
RenderPreset preset(bool high) {
    RenderOptions o;
    o.high_quality = high;
    return render_preset(o);
}

// The length is divided out in double before narrowing, since fit_cascades expects a unit light
// direction and does not normalise it.
Vec3 unit(double x, double y, double z) {
    const double l = std::sqrt(x * x + y * y + z * z);
    return {static_cast<float>(x / l), static_cast<float>(y / l), static_cast<float>(z / l)};
}

// The eight corners of a slice of the view from d_n to d_f.
std::array<DVec3, 8> slice(const CameraView& view, float aspect, double dn, double df) {
    // The corners are rebuilt from the view basis without calling the fit, relative to the camera
    // just as the fitted matrices expect. Half the height at distance d is d * ty, and half the
    // width is that times the aspect.
    const ViewBasis b = view_basis(view.yaw, view.pitch);
    const double ty = std::tan(double{view.fov_y} / 2.0), tx = ty * aspect;
    std::array<DVec3, 8> out{};
    std::size_t k = 0;
    for (const double d : {dn, df}) {
        for (const double sx : {-1.0, 1.0}) {
            for (const double sy : {-1.0, 1.0}) {
                for (int i = 0; i < 3; ++i) {
                    out[k][i] = d * b.forward[i] + sx * d * tx * b.right[i] + sy * d * ty * b.up[i];
                }
                ++k;
            }
        }
    }
    return out;
}

// The standard preset's distance of 60 gives 0.3 * 60 = 18, and the high preset's 150 gives 0.14 *
// 150 = 21 and 0.4 * 150 = 60. The unused third edge must stay 0.
TEST(CascadeSplits, TwoOrThreeSlicesOfTheShadowDistance) {
    EXPECT_EQ(cascade_splits(preset(false)), (CascadeSplits{{18.0f, 60.0f, 0.0f}, 2}));
    EXPECT_EQ(cascade_splits(preset(true)), (CascadeSplits{{21.0f, 60.0f, 150.0f}, 3}));
}

TEST(CascadeFit, EachSquareCoversItsSliceOfTheView) {
    struct Case {
        const char* name;
        bool high;
        double yaw, pitch;
        Vec3 light;
    };
    // The last two lights both have a y above 0.99 (the nearly overhead one is about 0.998), so
    // they go through the fallback hint, while the first two use the y axis.
    const Case cases[] = {
        {"standard, low sun", false, 0.0, 0.0, unit(1, 0.3, 0.2)},
        {"high, looking down at an evening sun", true, 2.0, -0.6, unit(-0.7, 0.2, 0.6)},
        {"high, a light straight overhead", true, -1.0, 0.3, {0.0f, 1.0f, 0.0f}},
        {"standard, nearly overhead", false, 0.5, 1.2, unit(0.05, 1.0, 0.05)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraView view;
        view.eye = {1234.5, 67.0, -890.25};
        view.yaw = c.yaw;
        view.pitch = c.pitch;
        const float aspect = 16.0f / 9.0f;
        const RenderPreset p = preset(c.high);
        const CascadeSplits splits = cascade_splits(p);
        const std::vector<CascadeFit> fits = fit_cascades(view, aspect, c.light, p);
        ASSERT_EQ(fits.size(), splits.count);
        for (std::size_t k = 0; k < fits.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(fits[k].radius, std::floor(fits[k].radius));
            // A right axis taken from two parallel vectors would fill the matrix with values that
            // are not numbers, which this catches for the overhead light.
            for (const float v : fits[k].matrix) EXPECT_TRUE(std::isfinite(v));
            // The near edge follows the same rule as the fit: the view's near plane first, then
            // the previous split.
            const double dn = k == 0 ? view.near : splits.far[k - 1];
            for (const DVec3& p3 : slice(view, aspect, dn, splits.far[k])) {
                const Vec4 clip = mat4::transform(
                    fits[k].matrix, {static_cast<float>(p3[0]), static_cast<float>(p3[1]),
                                     static_cast<float>(p3[2]), 1.0f});
                // Snapping can push the square up to a texel off the slice's centre, so this also
                // checks that the corners still fit after the shift. The small tolerance covers
                // float rounding.
                EXPECT_LE(std::abs(clip[0]), 1.0f + 1e-5f);
                EXPECT_LE(std::abs(clip[1]), 1.0f + 1e-5f);
                // Snapping moves the centre only across the light's direction, so depth is
                // unaffected and the corners stay strictly inside the range.
                EXPECT_GT(clip[2], 0.0f);
                EXPECT_LT(clip[2], 1.0f);
                // The projection is orthographic, so w stays 1 and no perspective divide is
                // needed.
                EXPECT_EQ(clip[3], 1.0f);
            }
            // The light's eye looks along -light: a point toward the light is nearer.
            const Vec4 centre = mat4::transform(
                fits[k].matrix, {static_cast<float>(fits[k].centre[0]),
                                 static_cast<float>(fits[k].centre[1]),
                                 static_cast<float>(fits[k].centre[2]), 1.0f});
            // The returned centre is the one after snapping, so it must land in the middle of the
            // shadow map.
            EXPECT_NEAR(centre[0], 0.0f, 1e-4f);
            EXPECT_NEAR(centre[1], 0.0f, 1e-4f);
            const double r = fits[k].radius;
            // The eye is r + 300 from the centre and the range is 2r + 300 deep; a radius of 50
            // would give 350 / 400 = 0.875.
            EXPECT_NEAR(centre[2], (r + 300.0) / (2.0 * r + 300.0), 1e-5);
        }
    }
}

// Exact equality is meant: the fit's rounding up to whole metres absorbs the last-digit
// differences that turning brings. A radius that changed would resize the texels and make shadow
// edges crawl.
TEST(CascadeFit, TheRadiusDoesNotChangeAsTheCameraTurns) {
    const RenderPreset p = preset(true);
    CameraView view;
    const auto first = fit_cascades(view, 1.5f, unit(1, 1, 0), p);
    for (const double yaw : {0.3, 2.0, -2.8}) {
        for (const double pitch : {-1.0, 0.0, 0.9}) {
            view.yaw = yaw;
            view.pitch = pitch;
            const auto turned = fit_cascades(view, 1.5f, unit(1, 1, 0), p);
            for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(turned[k].radius, first[k].radius);
        }
    }
}

TEST(CascadeFit, SmallMovesKeepTheSquareOnAGridFixedInTheWorld) {
    const RenderPreset p = preset(true);
    const Vec3 light = unit(0.4, 0.8, -0.3);
    CameraView base;
    // The eye is far from the origin, with fractions that fall on no round grid line, so the
    // snapping has to hold at large world coordinates.
    base.eye = {10000.37, 45.0, -20000.81};
    base.yaw = 0.8;
    base.pitch = -0.2;
    const auto fits0 = fit_cascades(base, 1.6f, light, p);
    // The light's right and up axes, as the fit takes them.
    const DVec3 s{light[0], light[1], light[2]};
    // This light's y is about 0.85, below the 0.99 limit, so the fit uses the y axis as its hint
    // and the cross product reduces to these terms.
    const DVec3 r0{s[2], 0.0, -s[0]};  // -s x (0, 1, 0)
    const double rl = std::sqrt(r0[0] * r0[0] + r0[2] * r0[2]);
    const DVec3 right{r0[0] / rl, 0.0, r0[2] / rl};
    // This is right crossed with -s, in the same order as the fit; swapping the two would flip the
    // axis.
    const DVec3 up{right[1] * -s[2] - right[2] * -s[1], right[2] * -s[0] - right[0] * -s[2],
                   right[0] * -s[1] - right[1] * -s[0]};
    for (std::size_t k = 0; k < fits0.size(); ++k) {
        SCOPED_TRACE(k);
        const double texel = 2.0 * fits0[k].radius / p.shadow_map_size;
        int unmoved = 0;
        // Twelve tiny moves, at most 1.2 mm along x, run to both sides of the base position.
        for (int step = -6; step <= 6; ++step) {
            if (step == 0) continue;
            CameraView moved = base;
            moved.eye[0] += 0.0002 * step;
            moved.eye[2] += 0.0001 * step;
            moved.eye[1] += 0.00005 * step;
            const auto fits = fit_cascades(moved, 1.6f, light, p);
            DVec3 delta{};
            for (int i = 0; i < 3; ++i) {
                // Adding the eye turns each camera-relative centre into a world position, so the
                // difference is how far the square itself moved, not the camera.
                delta[i] = (fits[k].centre[i] + moved.eye[i]) - (fits0[k].centre[i] + base.eye[i]);
            }
            const double along_r =
                (delta[0] * right[0] + delta[1] * right[1] + delta[2] * right[2]) / texel;
            const double along_u = (delta[0] * up[0] + delta[1] * up[1] + delta[2] * up[2]) / texel;
            // The square moves only in whole texels of the world's grid.
            EXPECT_NEAR(along_r, std::round(along_r), 1e-6);
            EXPECT_NEAR(along_u, std::round(along_u), 1e-6);
            // Once the square has stepped by a texel, a fixed point rightly lands elsewhere in the
            // map, so the comparison below holds only for moves without a step.
            if (std::round(along_r) != 0.0 || std::round(along_u) != 0.0) continue;
            ++unmoved;
            // Within one texel a world point keeps its place in the shadow map.
            const DVec3 world{base.eye[0] + 7.0, 40.0, base.eye[2] - 3.0};
            // The matrices take camera-relative positions, so each fit must be paired with the eye
            // it was made for.
            const auto light_xy = [&](const CascadeFit& fit, const DVec3& eye) {
                return mat4::transform(fit.matrix, {static_cast<float>(world[0] - eye[0]),
                                                    static_cast<float>(world[1] - eye[1]),
                                                    static_cast<float>(world[2] - eye[2]), 1.0f});
            };
            const Vec4 a = light_xy(fits0[k], base.eye), b = light_xy(fits[k], moved.eye);
            // Depth is left out because the fit snaps only across the light's direction, and the
            // depth of a fixed point may drift with the camera.
            EXPECT_NEAR(a[0], b[0], 1e-5f);
            EXPECT_NEAR(a[1], b[1], 1e-5f);
        }
        // Without at least one move that kept the square in place, the point comparison would
        // never have run and the test would pass on nothing.
        EXPECT_GT(unmoved, 0);
    }
}

// Tiles span 512 along x, so the third ends at -700 + 512 = -188, out of reach, while the fourth
// ends at 12 and takes in the camera.
TEST(CascadeTiles, TilesWhoseBoxesMeetTheCascade) {
    const RenderPreset p = preset(false);
    CameraView view;
    const auto fits = fit_cascades(view, 1.0f, unit(0.2, 1.0, 0.1), p);
    std::vector<TileBox> tiles = {
        {{-256.0f, 0.0f, -256.0f}, -10.0f, 10.0f},  // under the camera
        {{5000.0f, 0.0f, 5000.0f}, -10.0f, 10.0f},  // far off
        {{-700.0f, 0.0f, -256.0f}, -10.0f, 10.0f},  // ends 188 m behind
        {{-500.0f, 0.0f, -256.0f}, -10.0f, 10.0f},  // reaches the camera's slices
    };
    EXPECT_EQ(cascade_tiles(fits[0].matrix, tiles), (std::vector<std::uint32_t>{0, 3}));
    // Past the 960 tile slots nothing is tested.
    tiles.assign(965, tiles[0]);
    // All 965 copies lie under the camera and would meet the volume, so the count of 960 comes
    // from the slot limit alone.
    EXPECT_EQ(cascade_tiles(fits[1].matrix, tiles).size(), 960u);
}

TEST(CascadeCharacters, BandsOverlapByFourMetresAtEachSplit) {
    const CascadeSplits high = cascade_splits(preset(true));
    const CascadeSplits standard = cascade_splits(preset(false));
    struct Case {
        const CascadeSplits* splits;
        float distance;
        std::array<bool, 3> cascades;
    };
    // Around the high preset's split at 21 both cascades take distances from 17 up to but not
    // including 25, and around 60 from 56 up to 64. At 154 the last cascade has ended. The
    // standard preset's split at 18 overlaps from 14 to 22.
    const Case cases[] = {
        {&high, 0.0f, {true, false, false}},    {&high, 16.9f, {true, false, false}},
        {&high, 17.0f, {true, true, false}},    {&high, 24.9f, {true, true, false}},
        {&high, 25.0f, {false, true, false}},   {&high, 30.0f, {false, true, false}},
        {&high, 56.0f, {false, true, true}},    {&high, 58.0f, {false, true, true}},
        {&high, 64.0f, {false, false, true}},   {&high, 153.9f, {false, false, true}},
        {&high, 154.0f, {false, false, false}}, {&standard, 15.0f, {true, true, false}},
        {&standard, 22.0f, {false, true, false}}, {&standard, 63.0f, {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.splits->count << " cascades at " << c.distance);
        // Index 2 is asked for even with two cascades, where the answer must be no, whatever the
        // distance.
        for (std::uint64_t k = 0; k < 3; ++k) {
            EXPECT_EQ(cascade_takes(*c.splits, k, c.distance), c.cascades[k]) << k;
        }
    }
}

}  // namespace
}  // namespace qm::world
