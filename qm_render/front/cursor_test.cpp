// test-labels: icons
#include "qm_render/front/cursor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace qm::cursor {
namespace {

// Red is 51 here and 255 in the outline, so the red channel alone tells the two paints apart.
constexpr std::array<float, 4> kFill{0.2f, 0.6f, 1.0f, 1.0f};
constexpr std::array<float, 4> kOutline{1.0f, 1.0f, 1.0f, 1.0f};

struct Rgba {
    int r, g, b, a;
};

// Takes the column first and does no range check, so both must be below image.side.
Rgba at(const CursorImage& image, std::uint32_t column, std::uint32_t row) {
    const std::size_t i = (std::size_t{row} * image.side + column) * 4;
    return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

// Rounds as the rasteriser does but without clamping, so v must be within 0..1.
int byte_of(float v) { return static_cast<int>(std::lround(v * 255.0f)); }

TEST(CursorRaster, SideAndHotSpotFollowTheSize) {
    struct Case {
        std::uint8_t kind;
        float size;
        std::uint32_t side;
        front::PathPoint hot;
    };
    // Sizes 0, -5 and NAN all count as 1: the scale is 1/32, the side ceil(1.125) = 2 and the hot
    // spot (7/32, 6/32). The largest has scale 32, hence 36 * 32 = 1152 and (224, 192).
    const Case cases[] = {
        {2, 32, 36, {7, 6}},  {2, 64, 72, {14, 12}}, {0, 32, 36, {7, 6}},   {3, 16, 18, {3.5f, 3}},
        {5, 32, 36, {18, 18}}, {6, 64, 72, {36, 36}}, {2, 0, 2, {0.21875f, 0.1875f}},
        {2, -5, 2, {0.21875f, 0.1875f}}, {2, NAN, 2, {0.21875f, 0.1875f}},
        // A size past the largest counts as the largest.
        {2, 1e9f, 1152, {224, 192}},
    };
    for (const Case& c : cases) {
        // The int cast makes the kind print as a number; a std::uint8_t would print as a
        // character.
        SCOPED_TRACE(::testing::Message() << int(c.kind) << " at " << c.size);
        const CursorImage image = update(c.kind, 0, c.size, kFill, kOutline, false);
        EXPECT_EQ(image.side, c.side);
        EXPECT_EQ(image.pixels.size(), std::size_t{c.side} * c.side * 4);
        EXPECT_FLOAT_EQ(image.hot_spot.x, c.hot.x);
        EXPECT_FLOAT_EQ(image.hot_spot.y, c.hot.y);
        EXPECT_EQ(rasterise(c.kind, 0, c.size).side, c.side);
    }
}

TEST(CursorRaster, TheArrowIsFillInsideAnOutlineAndClearAway) {
    const CursorImage image = update(2, 0, 32, kFill, kOutline, false);
    // The centre of pixel (11, 14) is (9.5, 12.5) units, inside the arrow.
    const Rgba inside = at(image, 11, 14);
    // Full fill coverage leaves no outline in the mix, so the colour can be compared exactly.
    EXPECT_EQ(inside.a, 255);
    EXPECT_EQ(inside.r, byte_of(kFill[0]));
    EXPECT_EQ(inside.g, byte_of(kFill[1]));
    EXPECT_EQ(inside.b, byte_of(kFill[2]));
    // On the path's edge (from the tip (5, 4) along x = 5 .. ) the outline shows.
    const Rgba edge = at(image, 7, 8);  // (5.5, 6.5), next to the left edge
    EXPECT_EQ(edge.a, 255);
    // The point lies about 0.14 units outside the slanted left edge, within the outline's 0.9, and
    // too far out for any fill. Fill would give a red of only 51.
    EXPECT_GT(edge.r, 200);

    // Two units or more outside the path, nothing.
    const front::Contour arrow{{5, 4}, {17.5f, 15}, {12, 15.6f}, {9.4f, 21.2f}, {5, 4}};
    // Checked beside the image because a zero alpha alone would not show which layer was empty.
    const LayerMasks masks = rasterise(2, 0, 32);
    int far_pixels = 0;
    for (std::uint32_t row = 0; row < image.side; ++row) {
        for (std::uint32_t column = 0; column < image.side; ++column) {
            // At size 32 a unit is one pixel, so only the half pixel and the margin need allowing
            // for.
            const float x = column + 0.5f - 2.0f, y = row + 0.5f - 2.0f;
            float d = 1e9f;
            bool in = false;
            // Works out distance and inside test again from the corner points, so that the
            // expectation does not rest on parse_path() or Shape.
            for (std::size_t i = 0; i + 1 < arrow.size(); ++i) {
                const front::PathPoint a = arrow[i], b = arrow[i + 1];
                const float dx = b.x - a.x, dy = b.y - a.y;
                const float t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
                d = std::min(d, std::hypot(x - a.x - t * dx, y - a.y - t * dy));
                if ((a.y <= y) != (b.y <= y) && a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x) > x) in = !in;
            }
            // The outline reaches 0.9 units and its ramp another half pixel, 1.4 in all, so a
            // limit of 2 leaves room for rounding.
            if (in || d < 2.0f) continue;
            ++far_pixels;
            ASSERT_EQ(at(image, column, row).a, 0) << column << ", " << row;
            ASSERT_EQ(masks.masks[0][row * masks.side + column], 0);
        }
    }
    // Guards against a loop that skips everything: of the 36 * 36 = 1296 pixels more than 900 must
    // have been checked.
    EXPECT_GT(far_pixels, 900);
    // The arrow has no accent.
    for (const std::uint8_t e : masks.masks[2]) ASSERT_EQ(e, 0);
}

TEST(CursorRaster, KindThreeIsKindTwoMovedOnePointTwoUnits) {
    // At size 80 a unit is 2.5 pixels, so 1.2 units is 3 pixels.
    const LayerMasks two = rasterise(2, 0, 80);
    const LayerMasks three = rasterise(3, 0, 80);
    ASSERT_EQ(two.side, three.side);
    const std::uint32_t n = two.side;
    int compared = 0;
    for (int layer = 0; layer < 3; ++layer) {
        // Stops 3 short of the edge so that the shifted index stays inside the mask.
        for (std::uint32_t row = 0; row + 3 < n; ++row) {
            for (std::uint32_t column = 0; column + 3 < n; ++column) {
                const int a = two.masks[layer][row * n + column];
                const int b = three.masks[layer][(row + 3) * n + column + 3];
                // One step of tolerance, because moving the points by 1.2 in floating point can
                // tip a coverage across a rounding boundary.
                ASSERT_LE(std::abs(a - b), 1) << layer << " at " << column << ", " << row;
                // Counts painted pixels only, so two blank masks could not pass.
                compared += a > 0;
            }
        }
    }
    EXPECT_GT(compared, 500);
    const CursorImage a = update(2, 0, 80, kFill, kOutline, false);
    const CursorImage b = update(3, 0, 80, kFill, kOutline, false);
    // The picture moves when pressed, but the point it marks must not.
    EXPECT_EQ(a.hot_spot, b.hot_spot);
}

TEST(CursorRaster, KindOneWearsItsBadgeOverAFilledRing) {
    const CursorImage image = update(1, 2, 32, kFill, kOutline, false);
    // The X's crossing at (22.5, 22.5) units is pixel (24, 24).
    const Rgba x = at(image, 24, 24);
    EXPECT_EQ(x.a, 255);
    // At full strength the accent hides the disc, so these are the bytes of badge 2's table entry
    // unchanged.
    EXPECT_EQ(x.r, 217);
    EXPECT_EQ(x.g, 122);
    EXPECT_EQ(x.b, 102);
    // Inside the disc, away from the X: fill. On the ring (radius 7): outline.
    const Rgba disc = at(image, 24 - 5, 24);  // (17.5, 22.5)
    // This point is 5 units from the ring's centre: inside the disc, 1.25 short of the ring's
    // inner edge and clear of the X.
    EXPECT_EQ(disc.a, 255);
    EXPECT_EQ(disc.b, byte_of(kFill[2]));
    EXPECT_EQ(disc.r, byte_of(kFill[0]));
    const Rgba ring = at(image, 24, 24 + 7);  // (22.5, 29.5)
    EXPECT_EQ(ring.a, 255);
    EXPECT_EQ(ring.r, 255);
    EXPECT_EQ(ring.g, 255);

    // Kind 0 lays the same badge fainter over a fainter disc in a dashed ring: count the
    // dashes along the ring.
    const LayerMasks dashed = rasterise(0, 2, 64);
    int dashes = 0;
    bool on = false, first = false;
    // Steps of half a degree move about 0.12 pixels along the ring, too little to jump over a dash
    // or a gap.
    for (int step = 0; step < 720; ++step) {
        const float a = static_cast<float>(step) * 3.14159265f / 360.0f;
        const float ux = 22.5f + 7.0f * std::cos(a), uy = 22.5f + 7.0f * std::sin(a);
        // Adds the margin and multiplies by the scale of 2; the cast then cuts down to the pixel
        // holding the point.
        const auto column = static_cast<std::uint32_t>((ux + 2.0f) * 2.0f);
        const auto row = static_cast<std::uint32_t>((uy + 2.0f) * 2.0f);
        const bool now = dashed.masks[0][row * dashed.side + column] > 128;
        if (step == 0) first = now;
        // Counts each change from clear to painted, so a dash scores once however many steps fall
        // in it.
        if (now && !on) ++dashes;
        on = now;
    }
    if (first && on) --dashes;  // the dash across the start counted twice
    EXPECT_EQ(dashes, 10);
    const CursorImage faint = update(0, 2, 32, kFill, kOutline, false);
    // The badge at 0.72 over the disc at 0.52 gives 0.72 + 0.28 * 0.52 = 0.87, an alpha of 221.
    EXPECT_LT(at(faint, 24, 24).a, 255);
    EXPECT_GT(at(faint, 24, 24).a, 100);
}

TEST(CursorRaster, BadgesOnlyShowOnTheKindsThatWearThem) {
    for (const std::uint8_t kind : {2, 3, 5, 6}) {
        SCOPED_TRACE(int(kind));
        const CursorImage plain = update(kind, 0, 32, kFill, kOutline, false);
        // Mixes real badges with 11 and 200, since neither sort may change a kind that shows none.
        for (const std::uint8_t badge : {1, 7, 10, 11, 200}) EXPECT_EQ(update(kind, badge, 32, kFill, kOutline, false).pixels, plain.pixels);
    }
    // A badge that is not one draws none.
    const LayerMasks none = rasterise(1, 11, 32);
    for (const std::uint8_t e : none.masks[2]) ASSERT_EQ(e, 0);
    // Every badge paints its corner in its colour.
    for (std::uint8_t badge = 0; badge < kBadgeCount; ++badge) {
        SCOPED_TRACE(int(badge));
        // Kind 1 draws its badge at full strength, so covered pixels reach 255; at kind 0's
        // strength of 0.72 a single record stops at 184.
        const LayerMasks masks = rasterise(1, badge, 64);
        int painted = 0;
        for (std::uint32_t row = 0; row < masks.side; ++row)
            for (std::uint32_t column = 0; column < masks.side; ++column)
                if (masks.masks[2][row * masks.side + column] == 255) {
                    ++painted;
                    // Column 40 at 2 pixels a unit is unit 18 once the margin is off, one unit
                    // before 19, where the badges' paths begin.
                    EXPECT_GE(column, (19 - 1 + 2) * 2u);
                    EXPECT_GE(row, (19 - 1 + 2) * 2u);
                }
        EXPECT_GT(painted, 4);  // the blade is thin
    }
}

TEST(CursorRaster, KindsThatAreNoneDrawTheArrow) {
    const CursorImage arrow = update(2, 0, 32, kFill, kOutline, false);
    // The gap in the enum, the first value past its end and the largest byte.
    for (const std::uint8_t kind : {4, 7, 255}) {
        SCOPED_TRACE(int(kind));
        // Badge 3 is a real one, so this also shows that the fallback arrow does not pick up a
        // badge.
        const CursorImage image = update(kind, 3, 32, kFill, kOutline, false);
        EXPECT_EQ(image.pixels, arrow.pixels);
        EXPECT_EQ(image.hot_spot, arrow.hot_spot);
    }
    EXPECT_FALSE(cursor_kind(4).has_value());
    EXPECT_FALSE(cursor_kind(7).has_value());
    EXPECT_EQ(cursor_kind(6), CursorKind::beam);
}

TEST(CursorRaster, PremultipliedPixelsAreScaledByTheirOpacity) {
    const CursorImage straight = update(6, 0, 32, kFill, kOutline, false);
    const CursorImage premultiplied = update(6, 0, 32, kFill, kOutline, true);
    int half_covered = 0;
    for (std::size_t i = 0; i < straight.pixels.size(); i += 4) {
        const int alpha = straight.pixels[i + 3];
        // Opacity does not depend on the colour format; only the colour bytes may differ.
        EXPECT_EQ(premultiplied.pixels[i + 3], alpha);
        if (alpha == 0 || alpha == 255) {
            if (alpha == 255) {
                // At full opacity, dividing by it changes nothing.
                for (int c = 0; c < 3; ++c) EXPECT_EQ(premultiplied.pixels[i + c], straight.pixels[i + c]);
            }
            continue;
        }
        ++half_covered;
        for (int c = 0; c < 3; ++c) {
            // Three roundings of up to half a step each, in the straight colour, the alpha and the
            // premultiplied colour, add up to 1.5.
            EXPECT_NEAR(premultiplied.pixels[i + c], straight.pixels[i + c] * alpha / 255.0, 1.5) << i << " " << c;
            // Holds because the test colours are at most 1; a premultiplied colour above its alpha
            // would not be valid.
            EXPECT_LE(premultiplied.pixels[i + c], alpha);
        }
    }
    // Makes sure the antialiased edges, where the two formats differ, were really met.
    EXPECT_GT(half_covered, 20);
    // The beam's centre line is fill: at size 64, pixel (35, 40) is (15.75, 18.25) units.
    const CursorImage beam = update(6, 0, 64, kFill, kOutline, false);
    // The point is 0.25 units from the upright at x = 16, well inside the fill's half width of
    // 0.9.
    EXPECT_EQ(at(beam, 35, 40).a, 255);
    EXPECT_EQ(at(beam, 35, 40).g, byte_of(kFill[1]));
    EXPECT_EQ(beam.hot_spot, (front::PathPoint{36, 36}));
}

TEST(CursorCanvas, PaintsLayOneOverAnother) {
    // Size 32 gives scale 1 and side 36, so distances are in pixels and index 12 * 36 + 12 is row
    // 12, column 12.
    CursorCanvas canvas = CursorCanvas::create(32);
    canvas.paint(0, 0, 1.0f);
    canvas.paint(1, 0, 0.5f);
    // The fill at 0.5 halves the full outline beneath it.
    EXPECT_FLOAT_EQ(canvas.outline[0], 0.5f);
    EXPECT_FLOAT_EQ(canvas.fill[0], 0.5f);
    canvas.paint(2, 0, 0.5f);
    // The accent halves both again to 0.25 and adds 0.5, so a pixel that was opaque stays opaque.
    EXPECT_FLOAT_EQ(canvas.outline[0] + canvas.fill[0] + canvas.accent[0], 1.0f);
    canvas.paint(2, 1, 0.0f);
    EXPECT_EQ(canvas.accent[1], 0.0f);
    // A one-pixel ramp on the edge.
    EXPECT_FLOAT_EQ(canvas.coverage(0.0f), 0.5f);
    EXPECT_FLOAT_EQ(canvas.coverage(-1.0f), 1.0f);
    // Half a pixel outside the edge is where the ramp reaches zero.
    EXPECT_FLOAT_EQ(canvas.coverage(0.5f), 0.0f);
    // A disc at its opacity.
    canvas.fill_disc({10, 10}, 3, 0.5f);
    // About 0.7 units from the disc's centre, so coverage is 1 and only the opacity of 0.5
    // remains.
    EXPECT_FLOAT_EQ(canvas.fill[12 * 36 + 12], 0.5f);  // (10.5, 10.5) units
    EXPECT_EQ(canvas.fill[30 * 36 + 30], 0.0f);
}

}  // namespace
}  // namespace qm::cursor
