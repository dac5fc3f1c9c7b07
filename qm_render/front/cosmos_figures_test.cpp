// test-labels: cosmos front
#include "qm_render/front/cosmos_figures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "qm_render/front/palette.hpp"

namespace qm::front {
namespace {

using cosmos::Clearance;

constexpr float kPi = std::numbers::pi_v<float>;

// The pointer is given as fractions of the viewport, so {0.5, 0.5} is the middle and {-5, -5} is
// far outside the picture.
FrontFrame still_frame(float width, float height, std::uint8_t scene, Point pointer) {
    FrontFrame frame;
    frame.viewport = {width, height};
    frame.scene = scene;
    frame.still = true;
    frame.still_pointer = pointer;
    return frame;
}

// The first two focus values stay fixed while a test picks the last two. Every call below leaves
// the clock at 0.
DrawState anchored(float x, float y, float clock = 0) {
    DrawState state;
    state.focus = {0.5f, 0.5f, x, y};
    state.clock = clock;
    return state;
}

// Reads rect as corner and size, so it suits discs, rings and bodies. A segment holds its end
// points there and needs segment_distance instead.
Point centre_of(const VectorInstance& v) { return {v.rect[0] + v.rect[2] / 2, v.rect[1] + v.rect[3] / 2}; }

float distance(Point a, Point b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// Distance to the nearest point of the segment itself, not of the endless line: t is clamped to
// the two ends, and a segment without length counts as its first point.
float segment_distance(const VectorInstance& v, Point p) {
    const Point a{v.rect[0], v.rect[1]}, b{v.rect[2], v.rect[3]};
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    const float l2 = dx * dx + dy * dy;
    const float t = l2 > 0 ? std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2, 0.0f, 1.0f) : 0.0f;
    return distance(p, {a[0] + t * dx, a[1] + t * dy});
}

template <typename F>
int count_if(const std::vector<VectorInstance>& list, F&& f) {
    // The cast to int lets results be compared with plain integer literals without a signed and
    // unsigned mismatch.
    return static_cast<int>(std::count_if(list.begin(), list.end(), f));
}

// The cases cover each way a circle can meet a segment. With width 2, radius 5 reaches 5 + 2 + 1 =
// 8, so the circle at 25 removes 17 to 33. The one at -50 lies on the line but before its start,
// so both crossings are negative and nothing is cut. At 13.5 the line passes just outside the
// reach of 13.
TEST(ClippedSegment, KeepsThePartsOutsideEveryCircleWithItsClearance) {
    const Colour ink = rgb255(10, 20, 30, 0.5f);
    struct Case {
        const char* name;
        Point a, b;
        std::vector<Clearance> circles;
        std::vector<std::array<float, 4>> pieces;
    };
    // Width 2: a circle of radius 10 keeps the segment 13 away.
    const Case cases[] = {
        {"through the middle of one circle", {0, 0}, {100, 0}, {{50, 0, 10}}, {{0, 0, 37, 0}, {63, 0, 100, 0}}},
        {"wholly inside", {45, 0}, {55, 0}, {{50, 0, 10}}, {}},
        {"shorter than the limit", {0, 0}, {0.02f, 0.02f}, {}, {}},
        {"clear of every circle", {0, 0}, {100, 0}, {{50, 40, 10}, {-50, 0, 10}}, {{0, 0, 100, 0}}},
        {"cut at one end", {0, 0}, {100, 0}, {{100, 0, 10}}, {{0, 0, 87, 0}}},
        {"two circles", {0, 0}, {100, 0}, {{25, 0, 5}, {75, 0, 5}}, {{0, 0, 17, 0}, {33, 0, 67, 0}, {83, 0, 100, 0}}},
        {"grazing past", {0, 13.5f}, {100, 13.5f}, {{50, 0, 10}}, {{0, 13.5f, 100, 13.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VectorInstance> out;
        cosmos::push_clipped_segment(out, c.a, c.b, 2.0f, ink, c.circles);
        // Asserted, not just expected, because the loop below indexes both lists with the same i.
        ASSERT_EQ(out.size(), c.pieces.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[i].rect[k], c.pieces[i][k], 1e-3f) << i << " " << k;
            // Kind 4, with the width of 2 in the third place. This is the layout clear_bodies
            // reads back when it cuts segments.
            EXPECT_EQ(out[i].style, (std::array<float, 4>{4, 0, 2, 1}));
            EXPECT_EQ(out[i].color, ink);
            EXPECT_EQ(out[i].secondary, ink);
            EXPECT_EQ(out[i].uv, (std::array<float, 4>{}));
        }
    }
}

// Both halves are checked in both colour schemes, since the half decides width, colour and
// starting side.
TEST(RingHalf, TwentyFourSegmentsOfTheTiltedRingBehindOrInFront) {
    for (const bool front : {false, true}) {
        for (const bool day : {false, true}) {
            SCOPED_TRACE(::testing::Message() << front << day);
            std::vector<VectorInstance> out;
            cosmos::push_ring_half(out, {100, 100}, 10, front, day);
            ASSERT_EQ(out.size(), 24u);
            const Colour expected = front ? (day ? rgb255(10, 26, 42) : rgb255(245, 240, 234))
                                          : (day ? rgb255(108, 120, 135) : rgb255(135, 150, 174));
            // The fixed bound of 24 relies on the size assertion above.
            for (std::size_t i = 0; i < 24; ++i) {
                EXPECT_EQ(out[i].color, expected);
                EXPECT_EQ(out[i].style[2], front ? 1.0f : 0.9f);
                EXPECT_EQ(out[i].style[3], 1.0f);
                if (i > 0) {  // a chain
                    EXPECT_NEAR(out[i].rect[0], out[i - 1].rect[2], 1e-3f);
                    EXPECT_NEAR(out[i].rect[1], out[i - 1].rect[3], 1e-3f);
                }
            }
            // Half a turn of the ellipse 25 by 7.2 turned by 0.46 rad.
            const float u = 25 * std::cos(0.46f);
            // Angle 0 is the right end of the long axis and half a turn is the left one. The front
            // half therefore runs from right to left and the back half from left to right, and
            // together they close the ring.
            EXPECT_NEAR(out[0].rect[0], 100 + (front ? u : -u), 1e-3f);
            EXPECT_NEAR(out[23].rect[2], 100 + (front ? -u : u), 1e-3f);
            // The front half passes below the body's centre on screen.
            EXPECT_EQ(out[12].rect[1] > 100, front);
        }
    }
}

TEST(CosmosRings, DottedRingAndProgressArc) {
    std::vector<VectorInstance> dashes;
    cosmos::push_dotted_ring(dashes, {0, 0}, 100, rgb255(1, 2, 3, 0.2f));
    // The circumference is 628.3, and divided by 9 that is 69.8, rounded down.
    ASSERT_EQ(dashes.size(), 69u);
    // The dash spans an arc of 2, and its chord is shorter by only about 0.00003 at this radius,
    // well inside the tolerance.
    EXPECT_NEAR(distance({dashes[0].rect[0], dashes[0].rect[1]}, {dashes[0].rect[2], dashes[0].rect[3]}), 2.0f, 1e-3f);
    EXPECT_EQ(dashes[0].style[2], 0.65f);

    struct Case {
        float progress;
        std::size_t segments;
    };
    // The values sit around the edges of the rounding and the clamp: 0.4 of a percent rounds to no
    // segment and 0.6 to one, 1.5 is capped at 100, and -2 and NaN both count as no progress.
    for (const Case c : {Case{0.5f, 50}, Case{1.5f, 100}, Case{1, 100}, Case{0.004f, 0}, Case{0.006f, 1}, Case{-2, 0},
                         Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        SCOPED_TRACE(c.progress);
        std::vector<VectorInstance> arc;
        cosmos::push_progress_arc(arc, {200, 200}, 100, c.progress, rgb255(0, 123, 167));
        ASSERT_EQ(arc.size(), c.segments);
        // Without a segment there is no starting point to check.
        if (arc.empty()) continue;
        // From the top of the circle, clockwise on screen: rightwards first.
        EXPECT_NEAR(arc[0].rect[0], 200, 1e-3f);
        // The top is y = 100, the centre's 200 less the radius, because y grows downwards.
        EXPECT_NEAR(arc[0].rect[1], 100, 1e-3f);
        EXPECT_GT(arc[0].rect[2], 200);
        EXPECT_EQ(arc[0].style[2], 1.6f);
    }
    std::vector<VectorInstance> half;
    cosmos::push_progress_arc(half, {200, 200}, 100, 0.5f, rgb255(0, 123, 167));
    EXPECT_NEAR(half.back().rect[2], 200, 1e-2f);  // ends at the bottom
    EXPECT_NEAR(half.back().rect[3], 300, 1e-2f);
    // Segment 24 is the twenty-fifth, so it ends at a quarter of the circle. Together with the end
    // at the bottom this fixes the direction, which the end point alone would not, as half a
    // circle ends there either way round.
    EXPECT_NEAR(half[24].rect[2], 300, 1e-2f);     // by way of the right
}

// The backdrop, bright stars and scene of one frame, as the renderer would build them.
struct Built {
    CosmosBackdrop backdrop;
    std::vector<cosmos::BrightStar> bright;
    cosmos::Scene scene;
};

// The finished backdrop does not say which stars were bright, so the ground is pushed a second
// time, into a list that is thrown away, just to collect them. Frame, state and reduced must be
// the same in all the calls for the stars to match the lines. The stars stay in the order
// push_ground gave them, not sorted by brightness.
Built build(const FrontFrame& frame, const DrawState& state, bool reduced) {
    Built b;
    b.backdrop = cosmos::backdrop(frame, state, reduced);
    b.scene = cosmos::scene_of(frame, state, reduced);
    std::vector<VectorInstance> ground;
    cosmos::push_ground(ground, b.bright, frame, b.scene);
    return b;
}

// Matches by position with a small tolerance, since a segment stores only coordinates and no link
// to its star.
bool is_star(const Built& b, Point p) {
    return std::any_of(b.bright.begin(), b.bright.end(),
                       [&](const cosmos::BrightStar& s) { return distance({s.x, s.y}, p) < 1e-3f; });
}

// Distinct bright stars joined to one another.
int constellation_stars(const Built& b) {
    // A star with several lines must count once, so its position is added only if none within the
    // tolerance is there yet.
    std::vector<Point> stars;
    for (const VectorInstance& v : b.backdrop.instances) {
        if (v.style[0] != 4.0f) continue;
        const Point a{v.rect[0], v.rect[1]}, e{v.rect[2], v.rect[3]};
        // Both ends must be bright stars. This leaves out the links, whose second end is a body's
        // centre, and the geometry around the sun.
        if (!is_star(b, a) || !is_star(b, e)) continue;
        for (const Point p : {a, e})
            if (std::none_of(stars.begin(), stars.end(), [&](Point q) { return distance(p, q) < 1e-3f; }))
                stars.push_back(p);
    }
    return static_cast<int>(stars.size());
}

TEST(CosmosFigures, TheReducedFigureThinsTheLineWork) {
    // The pointer far away: every glow is 0 and the line work sits at its base look.
    FrontFrame frame = still_frame(1920, 1080, 0, {-5, -5});
    // The layout size these checks expect for a 1920 by 1080 viewport. A circle of radius 0.21 of
    // it has a rect 0.42 of it wide.
    const float s = 950.4f;
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced" : "full");
        const Built b = build(frame, anchored(0.5f, 0.5f), reduced);
        const auto& list = b.backdrop.instances;
        // With the pointer this far off no star is collected as bright, so neither constellations
        // nor links have anything to start from.
        EXPECT_TRUE(b.bright.empty());
        const int circles = count_if(list, [&](const VectorInstance& v) {
            return v.style[0] == 3.0f && std::fabs(v.rect[2] - 0.42f * s) < 1e-2f;
        });
        // Line groups are told apart by their exact base width. With no glow it is 0.6 for the
        // lines between the 13 points, which other groups do not share.
        const int lines = count_if(list, [](const VectorInstance& v) { return v.style[0] == 4.0f && v.style[2] == 0.6f; });
        // A node's disc has a base radius of 1.3, so its rect is 2.6 wide.
        const int nodes = count_if(list, [](const VectorInstance& v) { return v.style[0] == 2.0f && v.rect[2] == 2.6f; });
        // Spiral dots vary in size, so they are picked out by their shared base alpha of 0.1.
        const int spiral = count_if(list, [](const VectorInstance& v) {
            return v.style[0] == 2.0f && v.color[3] == 0.1f;
        });
        EXPECT_EQ(circles, reduced ? 7 : 13);
        // 13 points make 78 pairs, and the even-numbered half of them is 39.
        EXPECT_EQ(lines, reduced ? 39 : 78);
        EXPECT_EQ(nodes, 12);
        EXPECT_EQ(spiral, reduced ? 36 : 52);
        // Far from the pointer: base alphas, no constellation and no link.
        for (const VectorInstance& v : list)
            if (v.style[0] == 4.0f && v.style[2] == 0.6f) {
                // The night base alpha from push_geometry; by day it would be 0.05.
                EXPECT_FLOAT_EQ(v.color[3], 0.055f);
            }
        EXPECT_EQ(constellation_stars(b), 0);
        const Point sun = b.scene.layout.sun;
        // Only the second end is compared. Links finish at the body's centre, while the lines of
        // the geometry that touch the sun start there, so they are not counted by mistake.
        EXPECT_EQ(count_if(list, [&](const VectorInstance& v) {
                      return v.style[0] == 4.0f && distance({v.rect[2], v.rect[3]}, sun) < 1e-3f;
                  }),
                  0);
    }
}

TEST(CosmosFigures, ConstellationsJoinAtMostTheBrightestStarsNearThePointer) {
    // The pointer at the middle of a star-rich patch.
    for (const Point pointer : {Point{0.8f, 0.2f}, Point{0.2f, 0.8f}, Point{0.85f, 0.75f}}) {
        SCOPED_TRACE(pointer[0]);
        const FrontFrame frame = still_frame(1920, 1080, 0, pointer);
        const Built full = build(frame, anchored(0.5f, 0.5f), false);
        const Built reduced = build(frame, anchored(0.5f, 0.5f), true);
        // The limits are the numbers of stars kept after sorting. A kept star without a close
        // enough partner has no line, so fewer may be joined.
        EXPECT_LE(constellation_stars(full), 14);
        EXPECT_LE(constellation_stars(reduced), 5);
        // More than the reduced limit of 5, which shows that the full figure really draws on more
        // stars and that the patches are rich enough for the limits to mean something.
        EXPECT_GT(constellation_stars(full), 5);
    }
}

TEST(CosmosFigures, TheBodiesInTheirOrderWithTheRingedThirdMoon) {
    for (const bool day : {true, false}) {
        SCOPED_TRACE(day ? "day" : "night");
        FrontFrame frame = still_frame(1920, 1080, 0, {-5, -5});
        frame.day = day;
        const Built b = build(frame, anchored(0.5f, 0.5f), false);
        const auto& list = b.backdrop.instances;
        const CosmosLayout& l = b.scene.layout;
        // Kind 6 is the sun and kind 5 below is the planet or a moon, both read from style[0].
        const auto sun = std::find_if(list.begin(), list.end(), [](const VectorInstance& v) { return v.style[0] == 6.0f; });
        ASSERT_NE(sun, list.end());
        EXPECT_EQ(sun->color, day ? rgb255(184, 131, 47) : rgb255(245, 240, 234));
        EXPECT_EQ(sun->secondary, day ? rgb255(10, 26, 42) : rgb255(138, 106, 56));
        EXPECT_NEAR(centre_of(*sun)[0], l.sun[0], 1e-3f);
        // The rect is twice the sun's radius, 0.041 of the layout size. That is about 39, so the
        // floor of 14 plays no part here.
        EXPECT_FLOAT_EQ(sun->rect[2], 2 * 0.041f * 950.4f);

        std::vector<const VectorInstance*> bodies;
        // Pointers into the list, kept in drawing order: the planet first, then the three moons.
        // The list must not change while they are in use.
        for (const VectorInstance& v : list)
            if (v.style[0] == 5.0f) bodies.push_back(&v);
        ASSERT_EQ(bodies.size(), 4u);
        EXPECT_EQ(bodies[0]->style, (std::array<float, 4>{5, 11, 0.35f, 1}));
        EXPECT_EQ(bodies[0]->uv[2], 1.0f);  // the land facet
        // The thinner outline, as 1080 is below the step at 1800.
        EXPECT_EQ(bodies[0]->uv[3], 1.15f);
        // The planet is given an empty accent colour, which has alpha 0; the moons carry a real
        // one.
        EXPECT_EQ(bodies[0]->secondary[3], 0.0f);
        // The light comes from the sun.
        const float dx = l.sun[0] - l.planet[0], dy = l.sun[1] - l.planet[1];
        // The planet is further than 1 from the sun, so the floor on the length has no effect and
        // the direction has unit length.
        EXPECT_NEAR(bodies[0]->uv[0], dx / std::hypot(dx, dy), 1e-5f);
        EXPECT_NEAR(bodies[0]->uv[1], dy / std::hypot(dx, dy), 1e-5f);
        // Sides and accents repeat the moon table in order, so swapping two moons there would fail
        // here.
        const float sides[] = {8, 9, 8};
        const Colour accents[] = {day ? rgb255(0, 123, 167) : rgb255(92, 225, 230),
                                  day ? rgb255(91, 63, 140) : rgb255(168, 130, 245),
                                  day ? rgb255(184, 74, 57) : rgb255(244, 165, 174)};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(bodies[1 + i]->style[1], sides[i]);
            EXPECT_EQ(bodies[1 + i]->secondary, accents[i]);
            EXPECT_EQ(bodies[1 + i]->uv[2], 0.0f);
            EXPECT_NEAR(centre_of(*bodies[1 + i])[0], l.moons[i][0], 1e-3f);
        }
        // The ring's back half right before the third moon, its front half right after it.
        const std::size_t third = bodies[3] - list.data();
        // Makes sure the 24 segments of the ring's back half fit before the moon, so looking one
        // place back is valid.
        ASSERT_GE(third, 24u);
        // The two halves differ in width, 0.9 behind and 1.0 in front, which tells which one lies
        // on which side of the moon. The check 24 places on reaches the last front segment.
        EXPECT_EQ(list[third - 1].style[2], 0.9f);
        EXPECT_EQ(list[third + 1].style[2], 1.0f);
        EXPECT_EQ(list[third + 24].style[2], 1.0f);
        // Twelve rays, longer and shorter in turn.
        int rays = 0;
        // The ring around the sun has the same width of 0.95 but is kind 3, so testing the kind
        // leaves the rays alone.
        for (const VectorInstance& v : list)
            if (v.style[0] == 4.0f && v.style[2] == 0.95f) ++rays;
        EXPECT_EQ(rays, 12);
    }
}

TEST(CosmosFigures, TheStatusScreenDrawsTheProgressEmblemAroundThePlanet) {
    FrontFrame frame = still_frame(1920, 1080, 2, {-5, -5});
    frame.day = true;
    frame.load_progress = 0.5f;
    const Built b = build(frame, anchored(0.5f, 0.44f), false);
    const auto& list = b.backdrop.instances;
    const CosmosLayout& l = b.scene.layout;
    // The emblem's box side, about 427.7 and so above the floor of 210. Its ring has a radius of
    // 0.6 of this and a rect 1.2 of it wide.
    const float e = 0.45f * 950.4f;
    // The last style value of 0 picks out the emblem's dots; the nodes and spiral dots of the
    // backdrop have to differ there for the count of 30 to hold.
    const int dots = count_if(list, [](const VectorInstance& v) { return v.style[0] == 2.0f && v.style[3] == 0.0f; });
    EXPECT_EQ(dots, 30);
    // Half the progress is 50 segments, recognised by the arc's width of 1.6. The ticks below have
    // 1.15.
    const int arc = count_if(list, [](const VectorInstance& v) { return v.style[0] == 4.0f && v.style[2] == 1.6f; });
    EXPECT_EQ(arc, 50);
    const int ticks = count_if(list, [](const VectorInstance& v) { return v.style[0] == 4.0f && v.style[2] == 1.15f; });
    EXPECT_EQ(ticks, 4);
    const auto ring = std::find_if(list.begin(), list.end(), [&](const VectorInstance& v) {
        return v.style[0] == 3.0f && std::fabs(v.rect[2] - 1.2f * e) < 1e-2f;
    });
    ASSERT_NE(ring, list.end());
    EXPECT_NEAR(centre_of(*ring)[0], l.planet[0], 1e-2f);

    // Other scenes, or a sky screen, draw none.
    frame.sky_screen = true;
    // The scene is still 2 here, so the sky screen flag alone removes the emblem. Its arc stands
    // for the whole.
    EXPECT_EQ(count_if(build(frame, anchored(0.5f, 0.44f), false).backdrop.instances,
                       [](const VectorInstance& v) { return v.style[0] == 4.0f && v.style[2] == 1.6f; }),
              0);
}

TEST(CosmosCaptions, TheSignInScreenLabelsTheBodyNearThePointer) {
    FrontFrame frame = still_frame(1920, 1080, 1, {0.5f, 0.5f});
    frame.day = true;
    frame.sun_label = "THE SUN";
    frame.planet_label = "THE PLANET";
    // The layout comes first because the pointer is then placed relative to the sun: 10 pixels to
    // its right, turned back into a fraction of the viewport.
    const DrawState state = anchored(0.335f, 0.5f);
    const CosmosLayout l = cosmos::layout(frame, state);
    frame.still_pointer = Point{(l.sun[0] + 10) / 1920, l.sun[1] / 1080};
    const Built b = build(frame, state, false);
    // Both labels are set, so a single caption shows that the planet's was held back by its
    // distance from the pointer.
    ASSERT_EQ(b.backdrop.captions.size(), 1u);
    const FrontText& caption = b.backdrop.captions[0];
    const float gs = 0.041f * 950.4f;
    // The leader's start, up and to the right of the sun. The expected text position follows from
    // it: 20 to the elbow plus 4 across, and 20 plus the line height of 18 upwards.
    const Point e{l.sun[0] + 0.72f * (gs + 10), l.sun[1] - 0.72f * (gs + 10)};
    EXPECT_EQ(caption.text, "THE SUN");
    EXPECT_NEAR(caption.rect[0], e[0] + 24, 1e-3f);
    EXPECT_NEAR(caption.rect[1], e[1] - 20 - 18, 1e-3f);
    EXPECT_EQ(caption.rect[2], 160.0f);
    EXPECT_EQ(caption.size, 11.0f);
    EXPECT_FLOAT_EQ(caption.letter_spacing, 1.7f);
    EXPECT_EQ(caption.font, text::FontChoice::InterRegular);
    EXPECT_TRUE(caption.wrap);
    // (125 - 10) / 105 is above 1 and is clamped, so the fade is full and the alpha is the plain
    // 0.95.
    const float fade = [] {
        const float x = std::clamp((125.0f - 10.0f) / 105.0f, 0.0f, 1.0f);
        return x * x * (3 - 2 * x);
    }();
    EXPECT_NEAR(caption.colour[3], 0.95f * fade, 1e-5f);
    EXPECT_TRUE(same_rgb(caption.colour, rgb255(0, 123, 167)));

    struct Case {
        const char* name;
        std::function<void(FrontFrame&)> change;
        std::size_t captions;
    };
    // Each case changes one thing in a frame that shows a caption. The right inset leaves 150 for
    // a text 160 wide, and the top inset ends 30 above the leader's start where the text needs 38,
    // so both drop the caption. Text scale 1.6 needs 256 and still fits.
    const Case cases[] = {
        {"larger text", [](FrontFrame& f) { f.text_scale = 1.6f; }, 1},
        {"no label", [](FrontFrame& f) { f.sun_label.clear(); }, 0},
        {"pointer far", [](FrontFrame& f) { f.still_pointer = Point{0.99f, 0.99f}; }, 0},
        {"caption past the right inset", [&](FrontFrame& f) { f.safe_insets[1] = 1920 - (e[0] + 24 + 150); }, 0},
        {"caption above the top inset", [&](FrontFrame& f) { f.safe_insets[0] = e[1] - 30; }, 0},
        {"another scene", [](FrontFrame& f) { f.scene = 0; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy, so the changes of one case do not leak into the next.
        FrontFrame changed = frame;
        c.change(changed);
        EXPECT_EQ(build(changed, state, false).backdrop.captions.size(), c.captions);
    }
    FrontFrame large = frame;
    large.text_scale = 5;
    large.tv = true;
    const FrontText big = build(large, state, false).backdrop.captions.at(0);
    // The scale of 5 is capped at 2 and then multiplied by 1.25 for the television, which gives
    // 2.5.
    EXPECT_FLOAT_EQ(big.size, 11 * 2.5f);
}

TEST(CosmosCaptions, InLiveSkyACaptionIsBoxedAndKeepsOffTheSurfaces) {
    FrontFrame frame = still_frame(1920, 1080, 1, {0.5f, 0.5f});
    frame.live_sky = true;
    frame.planet_label = "PLANET";
    const DrawState state = anchored(0.335f, 0.5f);
    const CosmosLayout l = cosmos::layout(frame, state);
    // The pointer sits right on the planet, so its caption is at full fade.
    frame.still_pointer = Point{l.planet[0] / 1920, l.planet[1] / 1080};
    const Built b = build(frame, state, false);
    ASSERT_EQ(b.backdrop.captions.size(), 1u);
    const FrontText& caption = b.backdrop.captions[0];
    EXPECT_EQ(caption.font, text::FontChoice::InterMedium);
    EXPECT_EQ(caption.size, 13.0f);
    // The boxed text takes its colour without the fade, unlike the unboxed one, whose alpha
    // follows the pointer.
    EXPECT_EQ(caption.colour, rgb255(245, 237, 227));
    // The same measurement as in push_captions, with size, font and spacing at scale 1, plus 8 of
    // padding on each side.
    const float w = text::measure_width("PLANET", 13, text::FontChoice::InterMedium, 1.7f) + 16;
    EXPECT_NEAR(caption.rect[2], w - 16, 1e-3f);
    // All four style values are compared because the kind alone is not enough: a live-sky backdrop
    // also has an instance of kind 10 near its start, as the next test shows.
    const auto box = std::find_if(b.backdrop.instances.begin(), b.backdrop.instances.end(),
                                  [](const VectorInstance& v) { return v.style == std::array<float, 4>{10, 4, 1, 0}; });
    ASSERT_NE(box, b.backdrop.instances.end());
    EXPECT_NEAR(box->rect[2], w, 1e-3f);
    EXPECT_NEAR(caption.rect[0], box->rect[0] + 8, 1e-3f);
    EXPECT_EQ(box->color, rgb255(30, 28, 26));

    FrontFrame covered = frame;
    FrontSurface panel;
    // The surface reaches just 1 pixel into the box from the right, and even that must remove the
    // caption.
    panel.rect = {box->rect[0] + w - 1, box->rect[1] + 1, 50, 50};
    covered.surfaces.push_back(panel);
    EXPECT_TRUE(build(covered, state, false).backdrop.captions.empty());
    FrontFrame kept_off = frame;
    // This rect starts 10 before the box and is 11 wide and high, so it covers one pixel of its
    // corner. At 9 it stops one pixel short, and the caption comes back.
    kept_off.backdrop_rect = Rect{box->rect[0] - 10, box->rect[1] - 10, 11, 11};
    EXPECT_TRUE(build(kept_off, state, false).backdrop.captions.empty());
    kept_off.backdrop_rect = Rect{box->rect[0] - 10, box->rect[1] - 10, 9, 9};
    EXPECT_EQ(build(kept_off, state, false).backdrop.captions.size(), 1u);
}

// Two pointers lie within the picture, where links and glows add lines that must be cut, and one
// is far away, leaving the base figure.
TEST(CosmosLiveSky, NoBodyIsDrawnAndTheLineWorkKeepsClearOfThem) {
    for (const Point pointer : {Point{0.3f, 0.5f}, Point{0.6f, 0.4f}, Point{-5, -5}}) {
        SCOPED_TRACE(pointer[0]);
        FrontFrame frame = still_frame(1920, 1080, 3, pointer);
        frame.live_sky = true;
        frame.clock = 1.75e9;
        const Built b = build(frame, anchored(0.5f, 0.37f), false);
        const auto& list = b.backdrop.instances;
        const CosmosLayout& l = b.scene.layout;
        // Repeats the sun's radius from push_figures, floor included, as the scene does not carry
        // it.
        const float gs = std::max(0.041f * l.size, 14.0f);
        const std::array<std::pair<Point, float>, 5> bodies{
            {{l.sun, gs}, {l.planet, l.planet_radius}, {l.moons[0], l.moon_radii[0]}, {l.moons[1], l.moon_radii[1]},
             {l.moons[2], l.moon_radii[2]}}};
        EXPECT_EQ(count_if(list, [](const VectorInstance& v) { return v.style[0] == 5.0f || v.style[0] == 6.0f; }), 0);
        // Rings, the moon orbits among them, are broken into chords, so none may be left as kind
        // 3.
        EXPECT_EQ(count_if(list, [](const VectorInstance& v) { return v.style[0] == 3.0f; }), 0);
        int segments = 0;
        for (const VectorInstance& v : list) {
            for (const auto& [centre, radius] : bodies) {
                if (v.style[0] == 2.0f) {
                    // Dots are judged by their centre, hence no allowance for their own size.
                    EXPECT_GE(distance(centre_of(v), centre), radius + 2);
                }
                if (v.style[0] == 4.0f) {
                    // Of the 4, 2 come from clear_bodies and 2 from push_clipped_segment, with
                    // half the line's width on top. The small tolerance covers rounding at the cut
                    // ends.
                    EXPECT_GE(segment_distance(v, centre), radius + 4 + v.style[2] / 2 - 1e-2f);
                }
            }
            segments += v.style[0] == 4.0f;
        }
        EXPECT_GT(segments, 200);  // rings went to chords
        // The first two instances come from the ground. Finding them unchanged shows that the
        // clean-up passes other kinds through and keeps their order.
        EXPECT_EQ(list[0].style[0], 14.0f);
        EXPECT_EQ(list[1].style[0], 10.0f);
    }
}

}  // namespace
}  // namespace qm::front
