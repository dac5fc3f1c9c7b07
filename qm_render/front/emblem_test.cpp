// test-labels: cosmos front
#include "qm_render/front/emblem.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "qm_render/front/palette.hpp"

namespace qm::front {
namespace {

std::vector<VectorInstance> spiral(const Rect& rect, bool show, float progress, float angle = 0, bool day = true) {
    std::vector<VectorInstance> out;
    emblem::dot_spiral(out, rect, show, progress, angle, day);
    return out;
}

// Unlit inks have alpha 0.16 or 0.18 and lit ones exactly 1, so alpha alone separates them.
int lit_count(const std::vector<VectorInstance>& dots) {
    return static_cast<int>(std::count_if(dots.begin(), dots.end(), [](const VectorInstance& v) { return v.color[3] == 1.0f; }));
}

// Valid for dots only, whose rect is a corner and a size; a stroke's rect holds two end points.
Point centre_of(const VectorInstance& v) { return {v.rect[0] + v.rect[2] / 2, v.rect[1] + v.rect[3] / 2}; }

TEST(DotSpiral, ScalesByTheSmallerRatioAndTurnsAboutItsPivotAtTheRectangleCentre) {
    // The second rectangle doubles only the width. The height ratio stays 1 and wins, so the dot
    // sizes must not change while the centre moves from x 88 to x 176.
    for (const Rect rect : {Rect{0, 0, 176, 184}, Rect{0, 0, 352, 184}}) {
        SCOPED_TRACE(rect[2]);
        const auto dots = spiral(rect, false, 0);
        ASSERT_EQ(dots.size(), 30u);
        // s = 1: dot 0 (168, 108, r 2.59) sits (48, -2) from the pivot, placed at the centre.
        EXPECT_FLOAT_EQ(dots[0].rect[2], 5.18f);
        // Dot 13 has the largest radius in the table, 17.
        EXPECT_FLOAT_EQ(dots[13].rect[2], 34.0f);
        const Point c = centre_of(dots[0]);
        EXPECT_NEAR(c[0], rect[2] / 2 + 48, 1e-4f);
        EXPECT_NEAR(c[1], 92 - 2, 1e-4f);
        for (const VectorInstance& v : dots) {
            EXPECT_EQ(v.style, (std::array<float, 4>{2, 0, 0, 0}));
            EXPECT_EQ(v.color, v.secondary);
            EXPECT_EQ(v.uv, (std::array<float, 4>{}));
        }
    }
    // Half the size: everything halves about the same centre.
    const auto half = spiral({10, 20, 88, 92}, false, 0);
    EXPECT_FLOAT_EQ(half[0].rect[2], 2.59f);
    EXPECT_NEAR(centre_of(half[0])[0], 10 + 44 + 24, 1e-4f);

    // A positive angle turns clockwise on the y-down screen: the dot right of the pivot moves down.
    const auto turned = spiral({0, 0, 176, 184}, false, 0, 0.3f);
    const auto straight = spiral({0, 0, 176, 184}, false, 0, 0);
    // The drop is about 48 * sin(0.3) = 14.2 pixels, so a margin of 10 tells the direction of the
    // turn without depending on the exact value.
    EXPECT_GT(centre_of(turned[0])[1], centre_of(straight[0])[1] + 10);
    const float a = 48, b = -2;
    EXPECT_NEAR(centre_of(turned[0])[0], 88 + std::cos(0.3f) * a - std::sin(0.3f) * b, 1e-3f);
    EXPECT_NEAR(centre_of(turned[0])[1], 92 + std::sin(0.3f) * a + std::cos(0.3f) * b, 1e-3f);
}

TEST(DotSpiral, ProgressLightsTheDotsInTableOrderAndIsClamped) {
    struct Case {
        float progress;
        int lit;
    };
    // A dot's threshold is its index over 29, inclusive. 14 / 29 therefore lights dot 14 as the
    // fifteenth, while 0.999 * 29 = 28.97 leaves the last one dark. Values outside 0 to 1 behave
    // like the nearer end.
    const Case cases[] = {{0, 1}, {0.5f, 15}, {1, 30}, {2.5f, 30}, {-1, 1}, {14.0f / 29, 15}, {0.999f, 29}};
    for (const bool day : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.progress << (day ? " day" : " night"));
            const auto dots = spiral({0, 0, 176, 184}, true, c.progress, 0, day);
            EXPECT_EQ(lit_count(dots), c.lit);
            // Checks the position as well as the number: the lit dots must be an unbroken run from
            // the start of the table.
            for (int i = 0; i < 30; ++i) EXPECT_EQ(dots[i].color[3] == 1.0f, i < c.lit) << i;
            if (c.lit < 30) {
                EXPECT_EQ(dots[29].color, day ? rgb255(10, 26, 42, 0.16f) : rgb255(223, 180, 104, 0.18f)) << "unlit";
            }
        }
    }
    // The lit ramps: day violet to teal, night through lavender at the middle to cyan.
    const auto day = spiral({0, 0, 176, 184}, true, 1, 0, true);
    const auto night = spiral({0, 0, 176, 184}, true, 1, 0, false);
    // The ramps are computed in floats, so their ends are compared with a tolerance; the flat inks
    // further down can be compared exactly.
    const auto near_colour = [](const Colour& a, const Colour& b) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a[c], b[c], 1e-5f);
    };
    near_colour(day[0].color, rgb255(91, 63, 140));
    near_colour(day[29].color, rgb255(0, 123, 167));
    near_colour(night[0].color, rgb255(123, 91, 181));
    near_colour(night[29].color, rgb255(92, 225, 230));
    // Dot 15 is the first past the middle, t = 15 / 29, so it checks the second night piece close
    // to where the two meet.
    near_colour(night[15].color, rgb255(168 - 76 * (2 * 15.0f / 29 - 1), 130 + 95 * (2 * 15.0f / 29 - 1),
                                        245 - 15 * (2 * 15.0f / 29 - 1)));

    // Without progress shown the value changes nothing.
    EXPECT_EQ(spiral({0, 0, 176, 184}, false, 0), spiral({0, 0, 176, 184}, false, 0.7f));
    EXPECT_EQ(spiral({0, 0, 176, 184}, false, 0)[5].color, rgb255(91, 63, 140));
    EXPECT_EQ(spiral({0, 0, 176, 184}, false, 0, 0, false)[5].color, rgb255(168, 130, 245));
}

FrontSurface panel(Rect rect, Colour fill) {
    FrontSurface s;
    s.rect = rect;
    s.fill = fill;
    return s;
}

TEST(EmblemInk, TheTopmostOpaquePanelHoldingTheEmblemChoosesTheInk) {
    const Rect emblem{100, 100, 80, 80};
    struct Case {
        const char* name;
        bool day;
        std::vector<FrontSurface> surfaces;
        bool dark;
    };
    // The see-through case has alpha exactly 0.5, which fixes the limit as exclusive, and the
    // exact fit fixes the edges as inclusive. In the overlap case the panel starts one unit too
    // far right. Where panels decide, the expected ink mostly differs from what the time of day
    // would give, so a wrong fallback shows up.
    const Case cases[] = {
        {"night on a light opaque panel", false, {panel({90, 90, 100, 100}, {0.95f, 0.94f, 0.9f, 1})}, true},
        {"day on a dark opaque panel", true, {panel({90, 90, 100, 100}, {0.1f, 0.1f, 0.15f, 1})}, false},
        {"a see-through light panel does not count", false, {panel({90, 90, 100, 100}, {1, 1, 1, 0.5f})}, false},
        {"a panel that only overlaps does not count", false, {panel({101, 90, 100, 100}, {1, 1, 1, 1})}, false},
        {"an exact fit counts", false, {panel(emblem, {1, 1, 1, 1})}, true},
        {"the last panel wins", false,
         {panel({0, 0, 400, 400}, {1, 1, 1, 1}), panel({90, 90, 100, 100}, {0, 0, 0, 1})}, false},
        {"no panel, day", true, {}, true},
        {"no panel, night", false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontFrame frame;
        frame.day = c.day;
        frame.surfaces = c.surfaces;
        EXPECT_EQ(emblem::dark_ink(frame, emblem), c.dark);
        // With progress hidden every dot has the flat ink, so the first dot is enough to show that
        // push_emblems passed on the choice made by dark_ink.
        frame.emblems = {{.show_progress = false, .progress = 0, .rect = emblem, .kind = 1}};
        std::vector<VectorInstance> out;
        push_emblems(out, frame);
        ASSERT_EQ(out.size(), 30u);
        EXPECT_EQ(out[0].color, c.dark ? rgb255(91, 63, 140) : rgb255(168, 130, 245));
    }
}

// Starts inside out, so the first stroke replaces all four limits.
struct Bounds {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};

// Measures the strokes' centre lines from both end points. Width is left out, so the ink itself
// reaches further by up to half a stroke.
Bounds stroke_bounds(const std::vector<VectorInstance>& strokes) {
    Bounds b;
    for (const VectorInstance& v : strokes) {
        b.x0 = std::min({b.x0, v.rect[0], v.rect[2]});
        b.x1 = std::max({b.x1, v.rect[0], v.rect[2]});
        b.y0 = std::min({b.y0, v.rect[1], v.rect[3]});
        b.y1 = std::max({b.y1, v.rect[1], v.rect[3]});
    }
    return b;
}

TEST(Wordmark, StrokesInTheTwoInksWithTheirWidthsScaledIntoTheBoxAndCentred) {
    std::vector<VectorInstance> design;
    emblem::wordmark(design, {0, 0, 300, 57}, true);
    const Bounds unit = stroke_bounds(design);
    int accents = 0, thin = 0, straight = 0, curves = 0;
    for (const VectorInstance& v : design) {
        EXPECT_EQ(v.style[0], 4.0f);
        // The accent is told from the letters by exact colour, which works because both sides come
        // from the same rgb255 call.
        if (v.color == rgb255(0, 123, 167)) {
            ++accents;
            EXPECT_EQ(v.uv[0], 1.0f);  // butt caps
            if (v.style[2] == 1.8f) ++thin;
            else EXPECT_EQ(v.style[2], 5.2f);
            continue;
        }
        EXPECT_EQ(v.color, rgb255(10, 26, 42));
        EXPECT_FLOAT_EQ(v.style[2], 3.6f);
        (v.uv[0] == 1.0f ? straight : curves)++;
    }
    EXPECT_EQ(accents, 4);
    EXPECT_EQ(thin, 1);
    EXPECT_GT(straight, 0);
    // The curves give 72 chords for the C, 96 for each full bowl, 86 for the e and 20 for each
    // cubic, 390 in all; the limit is loose so that the segment counts can be tuned.
    EXPECT_GT(curves, 40);  // chains of short segments
    EXPECT_GE(unit.x0, 0);
    EXPECT_LE(unit.x1, 300);
    EXPECT_GE(unit.y0, 0);
    EXPECT_LE(unit.y1, 57);

    // Light ink.
    std::vector<VectorInstance> light;
    emblem::wordmark(light, {0, 0, 300, 57}, false);
    // Relies on the drawing order: the first stroke is a stem in the letter ink and the last
    // belongs to the accent.
    EXPECT_EQ(light.front().color, rgb255(245, 240, 234));
    EXPECT_EQ(light.back().color, rgb255(92, 225, 230));

    struct Case {
        const char* name;
        Rect rect;
        float k;
        Point origin;
    };
    // The wide strip allows 1000 / 300 across but only 114 / 57 = 2 down, so the mark is 600 wide
    // with 200 left on each side. At two to one the mark is 38 high, which puts its top at 50 - 19
    // = 31.
    const Case cases[] = {
        // Wider than the box: scaled by the height, centred across.
        {"twice the box's width", {10, 20, 600, 57}, 1.0f, {160, 20}},
        {"a wide strip", {0, 0, 1000, 114}, 2.0f, {200, 0}},
        // A 2:1 rectangle is still narrower than the box's 300:57, so its width sets the scale.
        {"two to one", {0, 0, 200, 100}, 2.0f / 3.0f, {0, 50 - 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VectorInstance> out;
        emblem::wordmark(out, c.rect, true);
        ASSERT_EQ(out.size(), design.size());
        const Bounds b = stroke_bounds(out);
        // Scaling and shifting are linear, so the bounds of the unit drawing predict those of
        // every other rectangle.
        EXPECT_NEAR(b.x0, c.origin[0] + unit.x0 * c.k, 1e-3f);
        EXPECT_NEAR(b.x1, c.origin[0] + unit.x1 * c.k, 1e-3f);
        EXPECT_NEAR(b.y0, c.origin[1] + unit.y0 * c.k, 1e-3f);
        EXPECT_NEAR(b.y1, c.origin[1] + unit.y1 * c.k, 1e-3f);
        EXPECT_FLOAT_EQ(out[0].style[2], 3.6f * c.k);
    }
}

TEST(Emblems, KindOneIsTheSpiralAndEveryOtherKindTheWordmark) {
    FrontFrame frame;
    frame.day = true;
    frame.emblems = {{.show_progress = true, .progress = 0.5f, .rect = {0, 0, 176, 184}, .kind = 1},
                     {.rect = {0, 300, 300, 57}, .kind = 0},
                     {.rect = {0, 400, 300, 57}, .kind = 7}};
    std::vector<VectorInstance> out;
    push_emblems(out, frame);
    std::vector<VectorInstance> mark;
    // This reference uses dark ink because the frame is set to day and has no surfaces. Its
    // rectangle has the size of those in the frame, so the scale is 1 and only y differs.
    emblem::wordmark(mark, {0, 0, 300, 57}, true);
    ASSERT_EQ(out.size(), 30 + 2 * mark.size());
    // The first 30 records are the spiral's, since emblems are appended in list order.
    EXPECT_EQ(lit_count({out.begin(), out.begin() + 30}), 15);
    EXPECT_FLOAT_EQ(out[30].rect[1], mark[0].rect[1] + 300);
    EXPECT_FLOAT_EQ(out[30 + mark.size()].rect[1], mark[0].rect[1] + 400);
}

}  // namespace
}  // namespace qm::front
