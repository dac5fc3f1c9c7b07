// test-labels: lighting gpu world_frame
// Light and shadow in pictures of the sample continent: the wall's shadow from a low sun, the
// campfire's mandala at night and the lantern's globe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/camera/projection.hpp"
#include "tools/packgen/sample_continent.hpp"
#include "tools/packgen/sample_pack.hpp"
#include "tools/worldshot/shot_reading.hpp"

namespace qm::worldshot {
namespace {

constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kHeight = 180;

std::string number(double v) { return std::to_string(v); }

int brightness(const std::array<int, 3>& c) { return c[0] + c[1] + c[2]; }

struct Camera {
    DVec3 eye{};
    double yaw = 0.0;
    double pitch = 0.0;

    std::vector<std::string> options() const {
        return {"--x",          number(eye[0]), "--y",       number(eye[1]), "--z",
                number(eye[2]), "--yaw",        number(yaw), "--pitch",      number(pitch)};
    }
    double dot(const DVec3& a, const DVec3& b) const {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    }
    double ty() const { return std::tan(static_cast<double>(kWorldFovY) / 2.0); }
    double tx() const { return ty() * kWidth / kHeight; }

    // The pixel a world point lands on.
    std::array<std::uint32_t, 2> pixel(const DVec3& world) const {
        const ViewBasis b = view_basis(yaw, pitch);
        const DVec3 p{world[0] - eye[0], world[1] - eye[1], world[2] - eye[2]};
        const double depth = dot(p, b.forward);
        const double x = (dot(p, b.right) / (depth * tx()) + 1.0) / 2.0 * kWidth;
        const double y = (1.0 - dot(p, b.up) / (depth * ty())) / 2.0 * kHeight;
        return {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
    }
    // Where the ray through a pixel's centre meets the level ground at `height`.
    DVec3 ground(std::uint32_t px, std::uint32_t py, double height) const {
        const ViewBasis b = view_basis(yaw, pitch);
        const double nx = (px + 0.5) / kWidth * 2.0 - 1.0;
        const double ny = 1.0 - (py + 0.5) / kHeight * 2.0;
        DVec3 d{};
        for (int i = 0; i < 3; ++i)
            d[i] = b.forward[i] + b.right[i] * nx * tx() + b.up[i] * ny * ty();
        const double t = (height - eye[1]) / d[1];
        return {eye[0] + d[0] * t, height, eye[2] + d[2] * t};
    }
};

// The mean brightness of the 5 x 5 pixels round where a world point lands: the ground's
// texture varies from texel to texel.
int patch_at(const Png& png, const Camera& camera, const DVec3& world) {
    const auto [x, y] = camera.pixel(world);
    int sum = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            sum += brightness(at(png, static_cast<std::uint32_t>(static_cast<int>(x) + dx),
                                 static_cast<std::uint32_t>(static_cast<int>(y) + dy)));
    return sum / 25;
}

class SampleLight : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(packgen::write_sample_pack(pack_).has_value()); }
    Png shot(const std::string& name, std::vector<std::string> options) {
        return sample_shot(pack_, folder_.path() / (name + ".png"), std::move(options));
    }

    qm::testing::TempFolder folder_;
    std::filesystem::path pack_ = folder_.path() / "pack";
};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// At latitude 60 on the equinox the noon sun stands 30 degrees up in the south: the wall (x
// from 200 to 210 m, its north face at z = 301 m, 4 m above the ground) throws a band of
// 4 / tan 30 = 6.9 m onto the flat ground north of it.
TEST_F(SampleLight, TheWallsShadowFallsNorthOfItWhereTheSunPutsIt) {
    const Camera above{{205.0, 45.0, 304.0}, 0.0, -1.55};
    const Png png = shot("wall", with(above.options(), {"--latitude", "60", "--hour", "12"}));
    ASSERT_EQ(png.width, kWidth);
    const double g = packgen::kGroundHeight;
    const struct {
        const char* name;
        DVec3 point;
        bool dark;
    } points[] = {
        {"the band's middle", {205.0, g, 304.5}, true},
        {"near the band's far edge", {205.0, g, 307.0}, true},
        {"near the wall's west end", {201.0, g, 303.0}, true},
        {"past the band's far edge", {205.0, g, 310.0}, false},
        {"the sunny side", {205.0, g, 297.0}, false},
        {"west of the wall's end", {196.0, g, 304.5}, false},
    };
    int darkest_lit = 1000;
    int brightest_dark = 0;
    for (const auto& p : points) {
        const int b = patch_at(png, above, p.point);
        SCOPED_TRACE(p.name);
        EXPECT_GT(b, 30) << "ground, not a hole";
        if (p.dark)
            brightest_dark = std::max(brightest_dark, b);
        else
            darkest_lit = std::min(darkest_lit, b);
    }
    EXPECT_LT(brightest_dark * 4, darkest_lit * 3) << brightest_dark << " against " << darkest_lit;
}

// Counts of the pixels round the campfire where the Loom switch changes the picture, inside
// 0.55 and between 0.65 and 0.95 of the fire's radius, and the mean colour it adds within
// 0.15 of the radius and past 0.45.
struct LoomChange {
    int inside = 0, inside_pixels = 0, outside = 0;
    std::array<double, 3> middle{}, rim{};
};

LoomChange loom_change(const Png& on, const Png& off, const Camera& camera) {
    const double radius = 10.0;  // the sample campfire's
    LoomChange c;
    int middle = 0, rim = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const DVec3 p = camera.ground(x, y, packgen::kGroundHeight);
            const double d = std::hypot(p[0] - packgen::kCampfire.x, p[2] - packgen::kCampfire.z);
            const auto a = at(on, x, y);
            const auto b = at(off, x, y);
            const bool changed = std::abs(brightness(a) - brightness(b)) > 24;
            if (d < 0.55 * radius) {
                ++c.inside_pixels;
                if (!changed) continue;
                ++c.inside;
                if (d >= 0.15 * radius && d <= 0.45 * radius) continue;
                const bool in_middle = d < 0.15 * radius;
                ++(in_middle ? middle : rim);
                for (int k = 0; k < 3; ++k) (in_middle ? c.middle : c.rim)[k] += a[k] - b[k];
            } else if (d > 0.65 * radius && d < 0.95 * radius && changed) {
                ++c.outside;
            }
        }
    for (int k = 0; k < 3; ++k) {
        if (middle > 0) c.middle[k] /= middle;
        if (rim > 0) c.rim[k] /= rim;
    }
    return c;
}

TEST_F(SampleLight, AtNightTheCampfiresMandalaShowsAmberToMagentaWithinItsReach) {
    const Camera above{{packgen::kCampfire.x, 25.0, packgen::kCampfire.z}, 0.0, -1.5608};
    const auto night = with(above.options(), {"--hour", "0"});
    const Png on = shot("night_loom", with(night, {"--loom"}));
    const Png off = shot("night", night);
    const LoomChange n = loom_change(on, off, above);
    ASSERT_GT(n.inside_pixels, 1000);
    EXPECT_GT(n.inside * 10, n.inside_pixels) << "lines over a tenth of the mandala: " << n.inside;
    EXPECT_EQ(n.outside, 0) << "nothing past 0.6 of the radius";
    // Over the fire's own orange light the added red saturates first; the hue still turns from
    // red over blue in the middle to blue over green at the rim.
    const auto text = [](const std::array<double, 3>& c) {
        return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
    };
    EXPECT_GT(n.middle[0], n.middle[2]) << "amber in the middle: " << text(n.middle);
    EXPECT_GT(n.middle[0], n.middle[1]) << text(n.middle);
    EXPECT_GT(n.rim[2], n.rim[1] + 30) << "magenta at the rim: " << text(n.rim);
    EXPECT_GT(n.middle[0] - n.middle[2], n.rim[0] - n.rim[2] + 20)
        << text(n.middle) << " / " << text(n.rim);

    // By day the fire does not outshine the sun.
    const auto day = with(above.options(), {"--hour", "12"});
    const LoomChange d =
        loom_change(shot("day_loom", with(day, {"--loom"})), shot("day", day), above);
    EXPECT_EQ(d.inside, 0);
    EXPECT_EQ(d.outside, 0);
}

// The lantern's globe, 0.15 m round, seen from 1.5 m at night: drawn in the light's colour with
// the Loom switch off, and patterned with it on.
TEST_F(SampleLight, TheLanternsGlobeIsDrawnWithTheLoomOffAndPatternedWithItOn) {
    const DVec3 globe{packgen::kLantern.x, packgen::kLantern.y, packgen::kLantern.z};
    const Camera facing{{globe[0] - 1.5, globe[1], globe[2]}, 0.0, 0.0};
    const auto night = with(facing.options(), {"--hour", "0"});
    const Png off = shot("lantern", night);
    const Png on = shot("lantern_loom", with(night, {"--loom"}));
    const auto [cx, cy] = facing.pixel(globe);
    const auto centre = at(off, cx, cy);
    // The globe's radius is about 16 pixels here; 30 pixels above is the night sky.
    const auto beside = at(off, cx, cy - 30);
    EXPECT_GT(brightness(centre), brightness(beside) + 200)
        << centre[0] << " " << centre[1] << " " << centre[2] << " against " << beside[0];
    EXPECT_GE(centre[0], centre[2]) << "the lantern's warm colour";
    int patterned = 0;
    for (int dy = -10; dy <= 10; ++dy)
        for (int dx = -10; dx <= 10; ++dx) {
            const auto a = at(on, cx + dx, cy + dy);
            const auto b = at(off, cx + dx, cy + dy);
            if (std::abs(brightness(a) - brightness(b)) > 24) ++patterned;
        }
    EXPECT_GT(patterned, 10) << "the Loom's lines on the globe";
}

}  // namespace
}  // namespace qm::worldshot
