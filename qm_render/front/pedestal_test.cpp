// test-labels: cosmos front
#include "qm_render/front/pedestal.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qm_render/front/palette.hpp"

namespace qm::front {
namespace {

constexpr Colour kEdge = rgb255(10, 26, 42);

// The expected coordinates are written to two decimals, which is why the tolerance is a hundredth
// of a pixel.
void expect_point(float x, float y, float ex, float ey) {
    EXPECT_NEAR(x, ex, 0.01f);
    EXPECT_NEAR(y, ey, 0.01f);
}

// Relative to the tier's start, indices 0 to 17 are facets in groups of three, 18 is the lid, 19
// to 30 the rim edges, and 31 and 32 the left and right silhouettes.
TEST(PedestalTier, DrawsTheSixFrontFacetsShadedFromTheLeftThenTopRimAndSilhouettes) {
    std::vector<VectorInstance> out(3);  // appends after what is there
    const std::size_t count = pedestal_tier(out, 100, 50, 40, 30, kEdge, 2);
    ASSERT_EQ(count, 3u + 33u);
    ASSERT_EQ(out.size(), count);
    // The span points into the vector's storage, so nothing may be appended to out while it is in
    // use.
    const std::span<const VectorInstance> tier(out.data() + 3, 33);

    const Colour shade = rgb255(34, 38, 46), half = rgb255(52, 57, 66), lit = rgb255(70, 76, 86);
    // The light term is 0.66 sin m - 0.75 cos m for a facet whose midpoint is at angle m. Facet 0,
    // at 22.6 degrees, gives about -0.44 and is dark; facet 1, at 52.6, gives about 0.07 and is
    // medium; facet 2, at 82.6, gives about 0.56 and is lit.
    const Colour expected_shades[] = {shade, half, lit, lit, lit, lit};
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        const VectorInstance& facet = tier[3 * f];
        EXPECT_EQ(facet.style[0], 16.0f);
        EXPECT_EQ(facet.color, expected_shades[f]);
        EXPECT_EQ(facet.secondary, expected_shades[f]);
        // Corners A, B, then B and A moved down by the height.
        EXPECT_FLOAT_EQ(facet.uv[0], facet.rect[2]);
        EXPECT_FLOAT_EQ(facet.uv[1], facet.rect[3] + 30);
        EXPECT_FLOAT_EQ(facet.uv[2], facet.rect[0]);
        EXPECT_FLOAT_EQ(facet.uv[3], facet.rect[1] + 30);
        const VectorInstance& bottom = tier[3 * f + 1];
        const VectorInstance& side = tier[3 * f + 2];
        EXPECT_EQ(bottom.style, (std::array<float, 4>{4, 0, 2, 0}));
        // Side edges are 0.6 of the tier's edge width of 2.
        EXPECT_EQ(side.style, (std::array<float, 4>{4, 0, 1.2f, 0}));
        EXPECT_EQ(bottom.color, kEdge);
    }
    // The first rim point is at 0.1318 radians: 100 + 40 cos gives 139.65, and 50 + 10.4 sin gives
    // 51.37. P6 is half a turn on, so it mirrors this about (100, 50).
    expect_point(tier[0].rect[0], tier[0].rect[1], 139.65f, 51.37f);   // P0
    expect_point(tier[15].rect[2], tier[15].rect[3], 60.35f, 48.63f);  // P6 ends the sixth facet

    const VectorInstance& lid = tier[18];
    EXPECT_EQ(lid.style[0], 6.0f);
    EXPECT_EQ(lid.rect, (std::array<float, 4>{60, 50 - 10.4f, 80, 20.8f}));
    EXPECT_EQ(lid.color, rgb255(86, 92, 102));
    for (int k = 0; k < 12; ++k) {
        const VectorInstance& rim = tier[19 + k];
        // The twelfth edge is compared with the first, which proves that the ring closes.
        const VectorInstance& next = tier[19 + (k + 1) % 12];
        EXPECT_EQ(rim.style[2], 2.0f);
        EXPECT_FLOAT_EQ(rim.rect[2], next.rect[0]);  // a closed outline
        EXPECT_FLOAT_EQ(rim.rect[3], next.rect[1]);
    }
    const VectorInstance& left = tier[31];
    const VectorInstance& right = tier[32];
    expect_point(left.rect[0], left.rect[1], 60.35f, 48.63f);
    expect_point(left.rect[2], left.rect[3], 60.35f, 78.63f);
    expect_point(right.rect[0], right.rect[1], 139.65f, 51.37f);
    expect_point(right.rect[2], right.rect[3], 139.65f, 81.37f);
    // A zero style[3] keeps the shader from fading the tier near quiet rectangles.
    for (const VectorInstance& v : tier) {
        EXPECT_EQ(v.style[1], 0.0f);
        EXPECT_EQ(v.style[3], 0.0f);
    }
}

// Which facets are drawn depends on the sign of a sine, not on the radius or height, so the
// instance count and indices must hold across very different sizes.
TEST(PedestalTier, AnyPositiveSizeDrawsTheSameSixFacetsAndAFlatTierStillDrawsEverything) {
    struct Case {
        float r, h, w;
    };
    // The first case has no height: its walls collapse to lines, yet they still have to be emitted
    // so that the later indices do not shift.
    const Case cases[] = {{40, 0, 2}, {0.5f, 100, 1}, {300, 12, 3}, {7, 0.25f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        std::vector<VectorInstance> out;
        EXPECT_EQ(pedestal_tier(out, 10, 20, c.r, c.h, kEdge, c.w), 33u);
        for (int f = 0; f < 6; ++f) {
            EXPECT_EQ(out[3 * f].style[0], 16.0f);
            // Facet f joins rim points f and f + 1: the first starts right of the centre, the
            // last ends left of it.
            if (f == 0) {
                EXPECT_GT(out[0].rect[0], 10.0f);
            }
            if (f == 5) {
                EXPECT_LT(out[15].rect[2], 10.0f);
            }
            // uv[1] is the lowered copy of the corner whose y is rect[3], so their difference is
            // the tier's height.
            EXPECT_FLOAT_EQ(out[3 * f].uv[1] - out[3 * f].rect[3], c.h);
        }
        EXPECT_EQ(out[18].style[0], 6.0f);
    }
}

// Index 0 is the shadow, 1 to 33 the lower tier, 34 to 66 the upper tier and 67 to 114 the ring.
TEST(Pedestal, ShadowThenLowerAndUpperTierThenTheRimInThePaletteInks) {
    for (const bool day : {true, false}) {
        SCOPED_TRACE(day);
        std::vector<VectorInstance> out;
        push_pedestal(out, {100, 200, 440, 160}, day);
        ASSERT_EQ(out.size(), 1u + 33 + 33 + 48);
        // t = 220, r1 = 171.6, top = 244.616, j = 2.
        const VectorInstance& shadow = out[0];
        EXPECT_EQ(shadow.style[0], 2.0f);
        EXPECT_EQ(shadow.color, day ? rgb255(10, 26, 42, 0.16f) : rgb255(0, 0, 0, 0.45f));
        // The centre is 100 + 440 / 2 = 320.
        EXPECT_FLOAT_EQ(shadow.rect[0], 320 - 1.12f * 220);
        EXPECT_FLOAT_EQ(shadow.rect[2], 2.24f * 220);
        const Colour tier = day ? rgb255(10, 26, 42) : rgb255(223, 180, 104, 0.85f);
        EXPECT_EQ(out[2].color, tier);   // lower tier's first bottom edge
        EXPECT_EQ(out[2].style[2], 2.0f);
        EXPECT_EQ(out[34 + 18].style[0], 6.0f);  // upper tier's top
        EXPECT_FLOAT_EQ(out[34 + 18].rect[2], 2 * 0.78f * 220);
        const VectorInstance& rim = out[67];
        EXPECT_EQ(rim.color, day ? rgb255(184, 131, 47, 0.8f) : rgb255(223, 180, 104, 0.8f));
        // Ring segments are 0.8 of the edge width, which is 440 / 220 = 2 here.
        EXPECT_FLOAT_EQ(rim.style[2], 1.6f);
        // The ring starts at angle zero, so its first point is straight right of the centre and
        // level with the upper lid's centre, at y = 244.616.
        EXPECT_NEAR(rim.rect[0], 320 + 0.72f * 171.6f, 1e-3f);
        EXPECT_NEAR(rim.rect[1], 200 + 0.26f * 171.6f, 1e-3f);
        // The tiers sit on the shadow: the lower tier's bottom is at the pedestal's base.
        EXPECT_NEAR(out[1].uv[1], 200 + 160 - 0.26f * 220 + 0.26f * 220 * std::sin(0.1318f + 3.14159265f / 6), 0.05f);
    }
}

TEST(Pedestal, ANarrowOrTallRectangleKeepsNonNegativeTierHeights) {
    std::vector<VectorInstance> out;
    // With t = 50 the upper lid's half-height alone is 10.14, more than the 5 available, so both
    // heights clamp to zero.
    push_pedestal(out, {0, 0, 100, 5}, true);  // too low for either tier
    ASSERT_EQ(out.size(), 115u);
    for (int f = 0; f < 6; ++f) {
        // The small allowance is for rounding when a zero height is added to the corner.
        EXPECT_GE(out[1 + 3 * f].uv[1], out[1 + 3 * f].rect[3] - 1e-4f);
        EXPECT_GE(out[34 + 3 * f].uv[1], out[34 + 3 * f].rect[3] - 1e-4f);
    }
}

}  // namespace
}  // namespace qm::front
