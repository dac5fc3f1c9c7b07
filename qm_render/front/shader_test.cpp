// test-labels: front gpu
#include "qm_render/front/shader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::front {
namespace {

using testing::FrontTest;
using testing::Pixel;
using testing::capture_build;
using testing::instance_build;
using testing::linear_of;
using testing::pixel_at;
using testing::srgb_byte;

constexpr Colour kWhite{1, 1, 1, 1};
constexpr Colour kRed{1, 0, 0, 1};
constexpr Colour kBlue{0, 0, 1, 1};
constexpr Colour kGreen{0, 1, 0, 1};
constexpr Pixel kBlack{0, 0, 0, 255};

// The array `style` lands one place later in the instance, because slot 0 holds the kind: `{0,
// 10}` leaves slot 1 at zero and puts 10 into slot 2. Arguments left out stay zero, so a case
// spells out just the parameters it depends on.
VectorInstance shape(float kind, Rect rect, Colour color, std::array<float, 3> style = {},
                     std::array<float, 4> uv = {}, Colour secondary = {}) {
    VectorInstance instance;
    instance.rect = rect;
    instance.color = color;
    instance.secondary = secondary;
    instance.style = {kind, style[0], style[1], style[2]};
    instance.uv = uv;
    return instance;
}

// A colour of the shader's input (sRGB) drawn with `coverage` over the opaque black target.
Pixel over_black(Colour srgb, double coverage = 1.0) {
    // Coverage scales the linear value, between decoding and encoding. Half-covered white is
    // therefore expected near byte 188; scaling the sRGB value instead would give 128 and fail
    // each edge probe.
    return {srgb_byte(linear_of(srgb[0]) * coverage), srgb_byte(linear_of(srgb[1]) * coverage),
            srgb_byte(linear_of(srgb[2]) * coverage), 255};
}

// Inverted smoothstep over a band of 1.3 pixels centred on the outline, with `sd` negative inside.
// It gives 1 at -0.65 and below, 0.5 at 0, and 0 from 0.65 upwards.
double coverage_of(double sd) {
    const double t = std::clamp((sd + 0.65) / 1.3, 0.0, 1.0);
    return 1.0 - t * t * (3.0 - 2.0 * t);
}

// The polygon distance of the body kinds, in the body's unit square.
double polygon_sd(double x, double y, double sides, double turn) {
    const double px = x * std::cos(turn) - y * std::sin(turn);
    const double py = x * std::sin(turn) + y * std::cos(turn);
    const double sector = 6.2831853 / sides;
    const double angle = std::atan2(py, px);
    // `atan2` can be negative and `fmod` keeps the sign, so the remainder is shifted up by one
    // sector and reduced again. The result is the angle from the middle of the nearest side,
    // between minus and plus half a sector.
    const double local = std::fmod(std::fmod(angle, sector) + sector, sector) - sector / 2;
    // The corners lie at radius 1 and the sides at cos(sector / 2), about 0.966 for twelve sides.
    // The distance is in units of the radius, so a caller multiplies by the radius to get pixels.
    return std::hypot(px, py) * std::cos(local) - std::cos(sector / 2);
}

// A probe reads the pixel whose centre is at (x + 0.5, y + 0.5). Shapes are placed at half
// coordinates for this reason: an edge at 28.5 runs through the centre of pixel 28, which then has
// exactly half coverage.
struct Probe {
    std::uint32_t x;
    std::uint32_t y;
    Pixel expected;
    int tolerance = 2;
};

// Compares all four channels, alpha included, in byte steps. The check does not abort, so one run
// reports each wrong probe of a capture with its position and full colour.
void expect_probes(const FrontCapture& capture, const std::vector<Probe>& probes) {
    for (const Probe& p : probes) {
        const Pixel got = pixel_at(capture, p.x, p.y);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got[c], p.expected[c], p.tolerance)
                << "at (" << p.x << ", " << p.y << ") channel " << c << ": got (" << int(got[0]) << ", "
                << int(got[1]) << ", " << int(got[2]) << ", " << int(got[3]) << ")";
    }
}

struct KindCase {
    std::string name;
    std::vector<VectorInstance> instances;
    std::vector<Probe> probes;
};

class FrontShader : public FrontTest {
protected:
    // Each case is drawn into a capture of its own, so its shapes cannot cover those of another.
    // The trace adds the case's name to a failure, which otherwise shows just coordinates.
    void run(const std::vector<KindCase>& cases) {
        for (const KindCase& c : cases) {
            SCOPED_TRACE(c.name);
            expect_probes(capture_build(renderer(), instance_build(c.instances), c.name), c.probes);
        }
    }
};

TEST_F(FrontShader, FilledShapesAreSolidInsideBlackOutsideAndHalfOnTheEdge) {
    const Pixel full = over_black(kWhite);
    const Pixel half = over_black(kWhite, 0.5);
    const Rect disc{28.5f, 28.5f, 200, 200};  // centre (128.5, 128.5), radius 100
    // The half-covered probes follow from the sizes. The ring's 10 pixels lie inside the outline,
    // from 28.5 to 38.5. A stroke of width 20 reaches 10 to each side, so its upper edge is at
    // 118.5, and a round cap moves the end from 64.5 to 54.5. A 1 in the first `uv` slot gives
    // butt ends. The triangle in a 192-pixel box has tip and base 48 pixels from the centre, at
    // 80.5 and 176.5.
    run({
        {"kind 2 ellipse", {shape(2, disc, kWhite)}, {{128, 128, full}, {28, 128, half}, {128, 228, half}, {20, 128, kBlack}, {50, 50, kBlack}}},
        {"kind 3 ring of width 10",
         {shape(3, disc, kWhite, {0, 10})},
         {{33, 128, full}, {28, 128, half}, {38, 128, half}, {128, 128, kBlack}, {20, 128, kBlack}}},
        {"kind 4 round caps",
         {shape(4, {64.5f, 128.5f, 192.5f, 128.5f}, kWhite, {0, 20})},
         {{128, 128, full}, {128, 118, half}, {128, 100, kBlack}, {54, 128, half}, {50, 128, kBlack}, {202, 128, half}}},
        {"kind 4 butt caps",
         {shape(4, {64.5f, 128.5f, 192.5f, 128.5f}, kWhite, {0, 20}, {1, 0, 0, 0})},
         {{128, 128, full}, {128, 118, half}, {64, 128, half}, {192, 128, half}, {54, 128, kBlack}, {202, 128, kBlack}}},
        {"kind 4 of zero length is a disc of the stroke's diameter",
         {shape(4, {128.5f, 128.5f, 128.5f, 128.5f}, kWhite, {0, 40})},
         {{128, 128, full}, {108, 128, half}, {148, 128, half}, {128, 108, half}, {100, 128, kBlack}}},
        {"kind 12 triangle pointing up",
         {shape(12, {32.5f, 32.5f, 192, 192}, kWhite, {0, -1})},
         {{128, 128, full}, {128, 80, half}, {128, 176, half}, {128, 70, kBlack}, {60, 128, kBlack}}},
        {"kind 12 triangle pointing right",
         {shape(12, {32.5f, 32.5f, 192, 192}, kWhite, {1, 0})},
         {{128, 128, full}, {176, 128, half}, {80, 128, half}, {128, 80, kBlack}}},
        {"kind 16 quadrilateral",
         {shape(16, {64.5f, 64.5f, 192.5f, 64.5f}, kWhite, {}, {192.5f, 192.5f, 64.5f, 192.5f})},
         {{128, 128, full}, {64, 128, half}, {128, 192, half}, {40, 128, kBlack}, {128, 220, kBlack}}},
        {"kind 16 wound the other way",
         {shape(16, {64.5f, 192.5f, 192.5f, 192.5f}, kWhite, {}, {192.5f, 64.5f, 64.5f, 64.5f})},
         {{128, 128, full}, {64, 128, half}, {40, 128, kBlack}}},
        {"an unknown kind fills its grown quad",
         {shape(20, {64, 64, 64, 64}, kWhite)},
         {{100, 100, full}, {63, 100, full}, {128, 100, full}, {40, 100, kBlack}}},
    });
}

TEST_F(FrontShader, RectanglesChamferBorderAndDash) {
    // The box spans 40.5 to 200.5. Pixel 43 is 3 pixels inside the left edge, hence within a
    // border of width 4 and blue wherever the kind draws one. Pixel (44, 44) is 4 pixels in from
    // both sides, which a chamfer of 20 cuts away.
    const Rect box{40.5f, 40.5f, 160, 160};
    const Pixel red = over_black(kRed);
    const Pixel blue = over_black(kBlue);
    // Row 42 lies 2 pixels inside the top edge, within the border. The dash probes at x = 61, 71
    // and 81 have arc lengths 5, 15 and 25: dash, gap, dash. In a gap the fill shows through, so
    // red is expected there and not black.
    run({
        {"kind 1 chamfered with border",
         {shape(1, box, kRed, {20, 4}, {}, kBlue)},
         {{120, 120, red}, {43, 120, blue}, {40, 120, over_black(kBlue, 0.5)}, {44, 44, kBlack}, {20, 120, kBlack}}},
        {"kind 8 has no border",
         {shape(8, box, kRed, {20, 4}, {}, kBlue)},
         {{43, 120, red}, {40, 120, over_black(kRed, 0.5)}, {44, 44, kBlack}}},
        {"kind 9 has no border", {shape(9, box, kRed, {20, 4}, {}, kBlue)}, {{43, 120, red}, {44, 44, kBlack}}},
        {"kind 10 rounded with solid border",
         {shape(10, box, kRed, {16, 4}, {}, kBlue)},
         {{120, 120, red}, {43, 120, blue}, {40, 120, over_black(kBlue, 0.5)}, {42, 42, kBlack}}},
        // Along the top edge the outline's arc length is x - 56.5: dashes on 0..10, 20..30, ...
        {"kind 10 dashed border",
         {shape(10, box, kRed, {16, 4}, {10, 10, 0, 0}, kBlue)},
         {{61, 42, blue}, {71, 42, red}, {81, 42, blue}, {120, 120, red}}},
        {"kind 10 with dash 0 is solid", {shape(10, box, kRed, {16, 4}, {0, 10, 0, 0}, kBlue)}, {{61, 42, blue}, {71, 42, blue}}},
        {"kind 10 with gap 0 is solid", {shape(10, box, kRed, {16, 4}, {10, 0, 0, 0}, kBlue)}, {{61, 42, blue}, {71, 42, blue}}},
        {"kind 10 without border is its fill", {shape(10, box, kRed, {16, 0}, {10, 10, 0, 0}, kBlue)}, {{61, 42, red}, {71, 42, red}}},
    });
}

TEST_F(FrontShader, ShadowCapsuleJoinAndOutsideField) {
    // The shadow's edge follows a Gaussian whose deviation is half the softness, here 8. The probe
    // at pixel 56 is 8 pixels outside the edge at 64.5, so z is 0.707 and the expected coverage
    // 0.5 * erfc(z) is about 0.159.
    const double z = 8.0 / (16.0 * 0.707106781);
    FrameBuild field_build = instance_build({shape(14, {0, 0, 256, 256}, kGreen)});
    // The field holds pixels 64 to 191, which the probes on both sides of each limit pin down. Its
    // corners are cut: (64, 64) is still paper although (64, 128) belongs to the field.
    field_build.uniforms.field = {64, 64, 128, 128};
    const Pixel green = over_black(kGreen);
    expect_probes(capture_build(renderer(), field_build, "kind 14"),
                  {{128, 128, kBlack}, {10, 10, green}, {63, 128, green}, {64, 128, kBlack}, {64, 64, green}, {191, 128, kBlack}, {192, 128, green}});
    // A zero-sized field holds no pixel: the whole surface is paper.
    field_build.uniforms.field = {128, 128, 0, 0};
    expect_probes(capture_build(renderer(), field_build, "kind 14 empty field"), {{128, 128, green}, {0, 0, green}});

    // Pixel (98, 98) lies 2 pixels outside both the capsule's top and the box's left side, so a
    // plain union would leave it black. With a joint of radius 8 the distance is 8 - hypot(6, 6),
    // about -0.49, and the coverage about 0.96. At (60, 96), far from the box, nothing is added.
    run({
        {"kind 11 soft shadow",
         {shape(11, {64.5f, 64.5f, 128, 128}, kWhite, {0, 16})},
         {{128, 128, over_black(kWhite)},
          {64, 128, over_black(kWhite, 0.5)},
          {56, 128, over_black(kWhite, 0.5 * std::erfc(z)), 3},
          {30, 128, kBlack}}},
        {"kind 15 capsule joined with a rounded box",
         {shape(15, {40.5f, 100.5f, 80, 40}, kWhite, {8, 0}, {100.5f, 60.5f, 100, 100})},
         {{60, 120, over_black(kWhite)},
          {150, 110, over_black(kWhite)},
          {60, 60, kBlack},
          {40, 120, over_black(kWhite, 0.5)},
          {200, 110, over_black(kWhite, 0.5)},
          // The corner between capsule and box is filled by the joint's rounding.
          {98, 98, over_black(kWhite, coverage_of(8.0 - std::hypot(6.0, 6.0))), 3},
          {60, 96, kBlack}}},
    });
}

TEST_F(FrontShader, FacetedBodiesAndTheSunDisc) {
    const Colour body{0.8f, 0.6f, 0.4f, 1.0f};
    const Rect disc{28.5f, 28.5f, 200, 200};
    // The dark band is the body colour dimmed by 0.55 and then mixed 55 to 45 with a fixed ink.
    // The mix happens on sRGB values, before `over_black` converts them: red is 0.3025 * 0.8 +
    // 0.45 * 48 / 255, about 0.327.
    const Colour dark{0.55f * 0.55f * 0.8f + 0.45f * 48 / 255.0f, 0.55f * 0.55f * 0.6f + 0.45f * 62 / 255.0f,
                      0.55f * 0.55f * 0.4f + 0.45f * 70 / 255.0f, 1};
    const Colour night_outline{0.3f * 0.8f, 0.3f * 0.6f, 0.3f * 0.4f, 1};
    // In `uv` the first two values are the direction of the light, the third switches on the land
    // facet and accent, and the last is the outline's width in pixels. Light from +x makes the
    // probe at 178 bright and the one at 78 dark.
    const VectorInstance lit_from_east = shape(5, disc, body, {8, 0}, {1, 0, 0, 2});
    run({
        {"kind 5 lit, shaded and dark bands with the night outline",
         {lit_from_east},
         {{178, 128, over_black(body)},
          {128, 60, over_black({0.78f * 0.8f, 0.78f * 0.6f, 0.78f * 0.4f, 1})},
          {78, 128, over_black(dark)},
          {29, 128, over_black(night_outline)},
          {28, 128, over_black(night_outline, 0.5)},
          {20, 128, kBlack}}},
        {"kind 5 land facet and accent",
         {shape(5, disc, body, {8, 0}, {1, 0, 1, 2}, kBlue)},
         {{158, 128, over_black({100 / 255.0f, 107 / 255.0f, 53 / 255.0f, 1})}, {76, 128, over_black(kBlue)}}},
    });

    // Fewer than eight sides draw eight; an outline thinner than a pixel draws one pixel.
    const FrontCapture eight = capture_build(renderer(), instance_build({lit_from_east}), "eight sides");
    const FrontCapture five = capture_build(renderer(), instance_build({shape(5, disc, body, {5, 0}, {1, 0, 0, 2})}));
    // Whole captures are compared byte for byte, without tolerance, because a clamped parameter
    // has to give the same picture as the limit itself.
    EXPECT_EQ(five.pixels, eight.pixels);
    const FrontCapture one = capture_build(renderer(), instance_build({shape(5, disc, body, {8, 0}, {1, 0, 0, 1})}));
    const FrontCapture thin = capture_build(renderer(), instance_build({shape(5, disc, body, {8, 0}, {1, 0, 0, 0.2f})}));
    EXPECT_EQ(thin.pixels, one.pixels);

    // The day palette outlines in dark ink.
    FrameBuild day = instance_build({lit_from_east});
    // The last `motion` value selects the palette: at 1 the outline takes a fixed ink, where the
    // night outline is 0.3 of the body colour.
    day.uniforms.motion[3] = 1.0f;
    expect_probes(capture_build(renderer(), day, "day"), {{29, 128, over_black({10 / 255.0f, 26 / 255.0f, 42 / 255.0f, 1})}});

    // The sun: a twelve-sided face with an edge colour within 1.2 pixels of its outline.
    const Colour face{1.0f, 0.9f, 0.2f, 1.0f};
    const Colour edge{1.0f, 0.5f, 0.0f, 1.0f};
    const Rect sun_box{18.5f, 18.5f, 220, 220};  // radius 110
    const FrontCapture sun = capture_build(renderer(), instance_build({shape(6, sun_box, face, {}, {}, edge)}), "sun");
    std::vector<Probe> probes{{128, 128, over_black(face)}, {10, 128, kBlack}};
    // Walks inwards across the left outline, which the turn of 0.13 puts near x = 21.3. Pixel 18
    // is about 2.8 pixels outside and black, 21 and 22 fall within the edge band, and 23 is the
    // first with the face colour.
    for (std::uint32_t x = 18; x <= 26; ++x) {
        const double sd = polygon_sd((x + 0.5 - 128.5) / 110.0, 0.0, 12, 0.13) * 110.0;
        probes.push_back({x, 128, over_black(sd > -1.2 ? edge : face, coverage_of(sd)), 3});
    }
    expect_probes(sun, probes);
}

TEST_F(FrontShader, GlyphsAndPicturesSampleTheirSheets) {
    // Glyph coverage: the left half of a 16-texel window is covered.
    std::vector<std::uint8_t> coverage(16 * 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) coverage[y * 16 + x] = 255;
    // Placed through the atlas, which the recording uploads; the first place is (1, 1).
    auto placed = renderer().glyph_atlas().insert(16, 16, coverage);
    ASSERT_TRUE(placed.has_value());
    ASSERT_EQ(*placed, (AtlasPosition{1, 1}));
    // Texture coordinates are fractions of a 2048-texel sheet, given as origin and size. The 16
    // texels spread over 64 pixels, so the centre of pixel 96 samples 32.5 / 4 = 8.125 texels into
    // the window.
    constexpr float kWindow = 16.0f / 2048.0f;
    constexpr float kTexel = 1.0f / 2048.0f;
    run({{"kind 7 glyph",
          {shape(7, {64, 64, 64, 64}, kWhite, {}, {kTexel, kTexel, kWindow, kWindow})},
          // Texel 8.125 blends 7 (covered) and 8 (clear) with weights 0.375 and 0.625.
          {{70, 96, over_black(kWhite)}, {120, 96, kBlack}, {96, 96, over_black(kWhite, 0.375), 4}, {60, 96, kBlack}}}});

    // Pictures hold premultiplied colour: quadrants red, green, half-covered red and clear.
    std::vector<std::uint8_t> picture(4 * 4 * 4, 0);
    const auto put = [&](int x, int y, std::array<std::uint8_t, 4> texel) {
        for (int c = 0; c < 4; ++c) picture[(y * 4 + x) * 4 + c] = texel[c];
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            if (y < 2) put(x, y, x < 2 ? std::array<std::uint8_t, 4>{255, 0, 0, 255} : std::array<std::uint8_t, 4>{0, 255, 0, 255});
            else if (x < 2) put(x, y, {128, 0, 0, 128});
        }
    ASSERT_TRUE(renderer().upload_picture(0, 0, 4, 4, picture).has_value());
    constexpr float kPicture = 4.0f / 2048.0f;
    // Each picture texel covers 32 pixels. Pixels 96 and 160 sample at 1.0 and 3.0 texels, midway
    // between two texels of the same quadrant, so filtering leaves the colours pure.
    const Rect frame{64.5f, 64.5f, 128, 128};
    run({
        {"kind 13 picture",
         {shape(13, frame, kWhite, {0, 0}, {0, 0, kPicture, kPicture})},
         {{96, 96, over_black(kRed)},
          {160, 96, over_black(kGreen)},
          {96, 160, over_black(kRed, 128 / 255.0)},
          {160, 160, kBlack},
          {64, 96, over_black(kRed, 0.5)}}},
        {"kind 13 picture turned a quarter",
         {shape(13, frame, kWhite, {0, std::numbers::pi_v<float> / 2}, {0, 0, kPicture, kPicture})},
         {{96, 96, over_black(kGreen)}}},
        {"kind 13 takes its alpha from the colour",
         {shape(13, frame, {1, 1, 1, 0.5f}, {0, 0}, {0, 0, kPicture, kPicture})},
         {{96, 96, over_black(kRed, 0.5)}}},
    });
}

TEST_F(FrontShader, PaperIsGrainedAndNotAntialiased) {
    const Colour grey{0.5f, 0.5f, 0.5f, 1.0f};
    const FrontCapture paper = capture_build(renderer(), instance_build({shape(0, {32, 32, 192, 192}, grey)}));
    // Pixels 31 and 32 go from black straight to full grey, with no half-covered step between
    // them. The tolerance of 4 leaves room for the grain.
    expect_probes(paper, {{128, 128, over_black(grey), 4}, {32, 100, over_black(grey), 4}, {31, 100, kBlack}, {224, 100, kBlack}});
    // The grain is there: the sheet is not one flat grey.
    int distinct = 0;
    const Pixel first = pixel_at(paper, 40, 40);
    // Takes 54 samples along a slanted line within the sheet and counts those that differ from the
    // first. More than ten must do so, which a flat fill could not reach.
    for (std::uint32_t x = 40; x < 200; x += 3) distinct += pixel_at(paper, x, 40 + x / 2) != first;
    EXPECT_GT(distinct, 10);
}

TEST_F(FrontShader, QuietRectanglesFadeOnlyFadingShapes) {
    // The ellipse is large enough to cover each probed pixel, so a darker result comes from the
    // fade and not from its edge. The last style value, 1, marks the shape as fading.
    const VectorInstance fading = shape(2, {-200, -200, 656, 656}, kWhite, {0, 0, 1});
    const VectorInstance steady = shape(2, {-200, -200, 656, 656}, kWhite);
    FrameBuild quiet = instance_build({fading});
    quiet.uniforms.viewport[3] = 1;
    quiet.uniforms.quiet[0] = {100, 100, 50, 50};
    // The rectangle ends at x = 150 and the fade takes 16 pixels. Pixel 158 has its centre 8.5
    // pixels away, so the smoothstep of 8.5 / 16 gives about 0.55. Pixel 180 is past the fade and
    // stays full.
    const double eight = 8.5 / 16.0;
    expect_probes(capture_build(renderer(), quiet, "fading"),
                  {{120, 120, kBlack},
                   {158, 125, over_black(kWhite, eight * eight * (3 - 2 * eight)), 3},
                   {180, 125, over_black(kWhite)}});

    FrameBuild unaffected = quiet;
    unaffected.instances = {steady};
    expect_probes(capture_build(renderer(), unaffected, "steady"), {{120, 120, over_black(kWhite)}});

    // With no valid rectangle the factor is 1 everywhere, whatever the array holds.
    FrameBuild none = quiet;
    none.uniforms.viewport[3] = 0;
    expect_probes(capture_build(renderer(), none, "no rectangles"), {{120, 120, over_black(kWhite)}});

    // Paper and the paper outside the field are never faded.
    const Colour grey{0.5f, 0.5f, 0.5f, 1.0f};
    FrameBuild papers = quiet;
    // Both papers carry the fading mark and both probes lie inside the quiet rectangle, so a fade
    // applied to either kind would turn its probe black. The empty field makes kind 14 paint its
    // whole rectangle.
    papers.instances = {shape(0, {0, 0, 128, 256}, grey, {0, 0, 1}), shape(14, {128, 0, 128, 256}, kGreen, {0, 0, 1})};
    papers.uniforms.field = {0, 0, 0, 0};
    expect_probes(capture_build(renderer(), papers, "papers"),
                  {{120, 120, over_black(grey), 4}, {140, 120, over_black(kGreen)}});
}

TEST_F(FrontShader, TheLiveSkyClipsFadingShapesToTheField) {
    const VectorInstance fading = shape(2, {-200, -200, 656, 656}, kWhite, {0, 0, 1});
    const VectorInstance steady = shape(2, {-200, -200, 656, 656}, kRed);
    // The steady red disc is drawn first and the fading white one over it. Red therefore shows
    // where white was clipped, and also proves that the steady shape itself is left whole outside
    // the field.
    FrameBuild live = instance_build({steady, fading});
    live.uniforms.universe[0] = 1;
    live.uniforms.field = {64, 64, 128, 128};
    expect_probes(capture_build(renderer(), live, "live"),
                  {{128, 128, over_black(kWhite)}, {10, 10, over_black(kRed)}, {64, 64, over_black(kRed)}});
    // Without the live sky nothing is clipped.
    live.uniforms.universe[0] = 0;
    expect_probes(capture_build(renderer(), live, "not live"), {{10, 10, over_black(kWhite)}});
}

}  // namespace
}  // namespace qm::front
