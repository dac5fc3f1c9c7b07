// test-labels: front
#include "qm_render/front/draw.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace qm::front {
namespace {

// Both values slip past a plain test for being positive or negative in different ways, so the
// cases below use each.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Replaces the system clock with a constant, so cached_clock can be compared exactly. No atlas or
// backdrop is set, which leaves only layers that draw without glyphs.
BuildContext fixed_clock(double seconds) {
    BuildContext context;
    context.wall_clock = [seconds] { return seconds; };
    return context;
}

// Leaves everything but size and time at the frame's defaults; tests set the fields they are
// about.
FrontFrame sized_at(float width, float height, double time = 0.0) {
    FrontFrame frame;
    frame.viewport = {width, height};
    frame.time = time;
    return frame;
}

TEST(FrontFrameValidation, RefusesSizesAndTimesThatAreNotFiniteAndPositive) {
    struct Case {
        const char* name;
        float width;
        float height;
        double time;
        bool valid;
    };
    // The subnormal width marks the lower end of what is accepted: positive and finite is enough,
    // however small.
    const Case cases[] = {
        {"ordinary", 1280, 720, 3.5, true},
        {"subnormal width", std::numeric_limits<float>::denorm_min(), 720, 0, true},
        {"zero width", 0, 720, 0, false},
        {"negative height", 1280, -1, 0, false},
        {"NaN width", kNaN, 720, 0, false},
        {"infinite height", 1280, kInf, 0, false},
        {"infinite time", 1280, 720, std::numeric_limits<double>::infinity(), false},
        {"NaN time", 1280, 720, std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawState state;
        // Filled with values that differ from the defaults and from the fixed clock's 100, so a
        // write before validation would show up below.
        state.last_time = 1.0;
        state.clock = 2.0f;
        state.cached_clock = 5.0;
        state.focus = {0.1f, 0.2f, 0.3f, 0.4f};
        const DrawState before = state;
        auto built = build_frame(state, sized_at(c.width, c.height, c.time), fixed_clock(100.0));
        EXPECT_EQ(built.has_value(), c.valid);
        // An accepted frame is meant to change the state, so the comparisons that follow apply to
        // refused ones only.
        if (c.valid) continue;
        EXPECT_EQ(built.error(), kFrameNotFinite);
        // A refused frame keeps the animation state.
        EXPECT_EQ(state.last_time, before.last_time);
        EXPECT_EQ(state.clock, before.clock);
        EXPECT_EQ(state.cached_clock, before.cached_clock);
        EXPECT_EQ(state.focus, before.focus);
    }
}

// The frame has a pointer far from the centre, so easing on the first frame would move focus[0]
// and focus[1] away from 0.5.
TEST(FrontFrameDrawing, FirstFrameJumpsToTheAnchorAndEasesNothing) {
    DrawState state;
    FrontFrame frame = sized_at(1000, 800);
    frame.scene = 2;  // anchor (0.5, 0.44)
    frame.pointer_present = true;
    frame.pointer = {0.9f, 0.1f};
    ASSERT_TRUE(build_frame(state, frame, fixed_clock(0)).has_value());
    EXPECT_FLOAT_EQ(state.focus[2], 0.5f);
    EXPECT_FLOAT_EQ(state.focus[3], 0.44f);
    EXPECT_FLOAT_EQ(state.focus[0], 0.5f);  // the pointer part did not move
    EXPECT_FLOAT_EQ(state.focus[1], 0.5f);
    EXPECT_EQ(state.drift, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(state.clock, 0.0f);
    EXPECT_EQ(state.last_scene, 2);

    // Later frames ease toward the pointer and the drift follows.
    frame.time = 0.02;
    ASSERT_TRUE(build_frame(state, frame, fixed_clock(0)).has_value());
    // About 0.11, so the focus goes from 0.5 to roughly 0.544 across and 0.456 down.
    const float ease = 1.0f - std::exp(-5.8f * 0.02f);
    EXPECT_NEAR(state.focus[0], 0.5f + 0.4f * ease, 1e-6);
    EXPECT_NEAR(state.focus[1], 0.5f - 0.4f * ease, 1e-6);
    // Drift runs against the focus: right of centre gives a negative x, above centre a positive y.
    // Only the signs are checked, because the size depends on two easings.
    EXPECT_LT(state.drift[0], 0.0f);
    EXPECT_GT(state.drift[1], 0.0f);
}

TEST(FrontFrameDrawing, StepsAreClampedToFiftyMillisecondsAndNeverGoBack) {
    struct Case {
        double next_time;
        float step;
    };
    // Covers a step below the limit, at it and beyond it, then one back in time and one that
    // stands still.
    const Case cases[] = {{10.02, 0.02f}, {10.05, 0.05f}, {10.5, 0.05f}, {9.0, 0.0f}, {10.0, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next_time);
        DrawState state;
        // A fresh state's first frame leaves the clock at 0, so after the second frame the clock
        // equals that one step.
        ASSERT_TRUE(build_frame(state, sized_at(800, 600, 10.0), fixed_clock(0)).has_value());
        ASSERT_TRUE(build_frame(state, sized_at(800, 600, c.next_time), fixed_clock(0)).has_value());
        EXPECT_NEAR(state.clock, c.step, 1e-6);
        // The time is stored as given even where the step was cut or held at 0.
        EXPECT_EQ(state.last_time, c.next_time);
    }
}

TEST(FrontFrameDrawing, StillFramesKeepTheClockAndTheCachedWallClock) {
    DrawState state;
    FrontFrame frame = sized_at(800, 600, 1.0);
    ASSERT_TRUE(build_frame(state, frame, fixed_clock(1000.0)).has_value());
    EXPECT_EQ(state.cached_clock, 1000.0);

    frame.still = true;
    // A step of 0.04 would move the clock if the frame were not still.
    frame.time = 1.04;
    // Set by hand because drift is still zero after one frame; without this the check below would
    // pass even if nothing reset it.
    state.drift = {3.0f, 4.0f};
    ASSERT_TRUE(build_frame(state, frame, fixed_clock(2000.0)).has_value());
    // The second context would answer 2000, so 1000 shows that the cached reading was used.
    EXPECT_EQ(state.cached_clock, 1000.0);
    EXPECT_EQ(state.clock, 0.0f);
    EXPECT_EQ(state.drift, (std::array<float, 2>{0, 0}));

    // A frame's own clock wins whenever it is not frozen; so does the system clock.
    frame.still = false;
    frame.clock = 3000.0;
    // The frame's 3000 has to win over the 2000 the context offers.
    ASSERT_TRUE(build_frame(state, frame, fixed_clock(2000.0)).has_value());
    EXPECT_EQ(state.cached_clock, 3000.0);
    // With no clock of its own the frame falls back to the context's, which also replaces the
    // cached 3000.
    frame.clock.reset();
    ASSERT_TRUE(build_frame(state, frame, fixed_clock(2000.0)).has_value());
    EXPECT_EQ(state.cached_clock, 2000.0);
}

TEST(FrontFrameDrawing, SnappedFramesMoveTheAnchorOnASceneChangeOrAPedestal) {
    DrawState state;
    FrontFrame frame = sized_at(1000, 1000, 1.0);
    frame.scene = 2;
    ASSERT_TRUE(build_frame(state, frame, fixed_clock(0)).has_value());
    // From here on frames are held, so the anchor can only jump or stay; it does not ease.
    frame.hold = true;
    frame.scene = 3;  // anchor (0.5, 0.37)
    frame.time = 1.02;
    ASSERT_TRUE(build_frame(state, frame, fixed_clock(0)).has_value());
    EXPECT_FLOAT_EQ(state.focus[3], 0.37f);
    EXPECT_EQ(state.last_scene, 3);

    // Same scene, no pedestal: the anchor stays where it was.
    frame.sky_screen = true;
    frame.scene = 3;
    // Not the anchor scene 3 would give (0.37), so a jump would be visible. Turning sky_screen on
    // is not a scene change and must not cause one.
    state.focus[3] = 0.6f;
    ASSERT_TRUE(build_frame(state, frame, fixed_clock(0)).has_value());
    EXPECT_FLOAT_EQ(state.focus[3], 0.6f);
    // With a pedestal even a held frame in the same scene follows the anchor: (600 - 0.55 * 200) /
    // 1000 = 0.49.
    frame.pedestal = Rect{400, 600, 200, 100};
    ASSERT_TRUE(build_frame(state, frame, fixed_clock(0)).has_value());
    EXPECT_FLOAT_EQ(state.focus[2], 0.5f);
    EXPECT_FLOAT_EQ(state.focus[3], 0.49f);
}

TEST(FrontFrameDrawing, BackdropAnchorFollowsTheScene) {
    struct Case {
        const char* name;
        std::uint8_t scene;
        float width;
        float height;
        bool sky_screen;
        bool touch;
        std::optional<Rect> pedestal;
        float x;
        float y;
    };
    // The sign-in rows straddle the 1.35 ratio: at a height of 800 the border is 1080, so 1000 is
    // narrow and 1400 is wide. In the clamped row the raw y is (0 - 55) / 1000 = -0.055, held to
    // 0.2, while x keeps its 0.05 because only y is clamped.
    const Case cases[] = {
        {"title, tall touch sky", 0, 400, 800, true, true, {}, 0.5f, 0.26f},
        {"title without sky screen", 0, 800, 400, false, false, {}, 0.5f, 0.37f},
        {"title on the sky", 0, 800, 400, true, false, {}, 0.335f, 0.5f},
        {"sign-in, tall touch sky", 1, 400, 800, true, true, {}, 0.5f, 0.74f},
        {"sign-in, narrow", 1, 1000, 800, false, false, {}, 0.5f, 0.26f},
        {"sign-in, wide", 1, 1400, 800, false, false, {}, 0.335f, 0.5f},
        {"status", 2, 800, 600, false, false, {}, 0.5f, 0.44f},
        {"status, wide touch sky", 2, 800, 600, true, true, {}, 0.5f, 0.36f},
        {"HUD-backed with pedestal", 3, 1000, 1000, false, false, Rect{400, 600, 200, 100}, 0.5f, 0.49f},
        {"pedestal anchor clamped", 4, 1000, 1000, false, false, Rect{0, 0, 100, 100}, 0.05f, 0.2f},
        {"overlay", 5, 1000, 1000, false, false, {}, 0.5f, 0.37f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontFrame frame = sized_at(c.width, c.height);
        frame.scene = c.scene;
        frame.sky_screen = c.sky_screen;
        frame.touch = c.touch;
        frame.pedestal = c.pedestal;
        // Called directly, without a DrawState, since the anchor depends on the frame alone.
        const auto anchor = backdrop_anchor(frame);
        EXPECT_FLOAT_EQ(anchor[0], c.x);
        EXPECT_FLOAT_EQ(anchor[1], c.y);
    }
}

TEST(FrontFrameDrawing, LiveSkyNeedsAGlobeAndIgnoresTheCallersFlag) {
    struct Case {
        std::uint8_t scene;
        bool sky_screen;
        bool globe;
        bool live;
    };
    // Scene 3 is live with just a globe, scene 0 also needs the sky screen, and scenes 4 and 5
    // stay off with both present.
    const Case cases[] = {{3, false, true, true},  {0, true, true, true},  {0, false, true, false},
                          {4, true, true, false},  {5, true, true, false}, {3, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "scene " << int(c.scene) << " sky " << c.sky_screen << " globe " << c.globe);
        DrawState state;
        FrontFrame frame = sized_at(640, 480);
        frame.scene = c.scene;
        frame.sky_screen = c.sky_screen;
        // Set to the opposite of the expected result, so passing the flag through would fail every
        // row.
        frame.live_sky = !c.live;  // the caller's value has no effect
        BuildContext context = fixed_clock(0);
        if (c.globe) context.globe_location = std::array<double, 3>{10.0, 20.0, 6e6};
        std::optional<std::array<double, 3>> seen_location;
        context.backdrop = [&](const FrontFrame& copy, bool) {
            // Records what the backdrop callback is handed, which shows that the location is
            // settled before the backdrop is built.
            seen_location = copy.location;
            return Backdrop{};
        };
        auto built = build_frame(state, frame, context);
        ASSERT_TRUE(built.has_value());
        EXPECT_EQ(built->live_sky, c.live);
        EXPECT_EQ(built->uniforms.universe[0], c.live ? 1.0f : 0.0f);
        // Holds in scenes 4 and 5 too: the location is filled in whenever there is a globe, even
        // though the sky is not live. Without a globe both sides are empty.
        EXPECT_EQ(seen_location, context.globe_location);
    }
}

TEST(FrontFrameDrawing, OpacitiesScaleBackdropAndInterfaceApart) {
    DrawState state;
    FrontFrame frame = sized_at(640, 480);
    // Scene 3 together with the globe below turns the live sky on, without which ornament_alpha
    // would have no effect.
    frame.scene = 3;
    frame.backdrop_alpha = 0.5f;
    frame.interface_alpha = 0.25f;
    frame.ornament_alpha = 0.5f;
    // Starts at an alpha of 0.8, so the expected 0.8 * 0.25 = 0.2 tells scaling apart from
    // overwriting.
    frame.under_lines.push_back({{1, 0, 0, 0.8f}, {0, 0}, {10, 10}, 2});
    frame.over_lines.push_back({{0, 1, 0, 1}, {5, 5}, {6, 6}, 1});
    BuildContext context = fixed_clock(0);
    context.globe_location = std::array<double, 3>{0, 0, 1};
    context.backdrop = [](const FrontFrame&, bool) {
        VectorInstance shape;
        shape.color = {1, 1, 1, 1};
        shape.secondary = {1, 1, 1, 1};
        // Three identical shapes, so any difference between them afterwards comes from their
        // position. The 0.75 is the hue phase, looked for in the uniforms below.
        return Backdrop{{shape, shape, shape}, 0.75f};
    };
    auto built = build_frame(state, frame, context);
    ASSERT_TRUE(built.has_value());
    // Three from the backdrop, then one for each line.
    ASSERT_EQ(built->instances.size(), 5u);
    EXPECT_EQ(built->backdrop_count, 3u);
    // With the live sky, the ornaments (third backdrop instance on) also take ornament_alpha.
    EXPECT_FLOAT_EQ(built->instances[0].color[3], 0.5f);
    EXPECT_FLOAT_EQ(built->instances[1].secondary[3], 0.5f);
    // Takes both factors, 0.5 * 0.5, where the two before it take only backdrop_alpha.
    EXPECT_FLOAT_EQ(built->instances[2].color[3], 0.25f);
    EXPECT_FLOAT_EQ(built->instances[2].secondary[3], 0.25f);
    // Under lines come before over lines, each a round-capped segment.
    EXPECT_FLOAT_EQ(built->instances[3].color[3], 0.2f);
    EXPECT_EQ(built->instances[3].rect, (std::array<float, 4>{0, 0, 10, 10}));
    // The line's width of 2 lands in the third slot, behind the segment kind.
    EXPECT_EQ(built->instances[3].style, (std::array<float, 4>{4, 0, 2, 0}));
    EXPECT_EQ(built->instances[3].secondary[0], 1.0f);
    EXPECT_FLOAT_EQ(built->instances[4].color[3], 0.25f);
    EXPECT_EQ(built->instances[4].color[1], 1.0f);
    EXPECT_FLOAT_EQ(built->uniforms.motion[1], 0.75f);
    EXPECT_FLOAT_EQ(built->uniforms.universe[1], 0.25f);
}

TEST(FrontFrameDrawing, UniformsCarryViewportPassPaletteAndField) {
    struct Case {
        const char* name;
        bool tv;
        bool touch;
        float open;
        Rect field;
    };
    // Each field is the viewport less the margin on both sides: 1000 - 2 * 14 = 972 and 600 - 2 *
    // 14 = 572. Opening past 1 counts as fully open, so no margin is left.
    const Case cases[] = {
        {"desktop", false, false, 0.0f, {14, 14, 972, 572}},
        {"television", true, false, 0.0f, {40, 30, 920, 540}},
        {"touch", false, true, 0.0f, {8, 8, 984, 584}},
        {"half open", false, false, 0.5f, {7, 7, 986, 586}},
        {"open past 1", true, false, 3.0f, {0, 0, 1000, 600}},
        {"open NaN counts as closed", false, false, kNaN, {14, 14, 972, 572}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawState state;
        FrontFrame frame = sized_at(1000, 600);
        frame.tv = c.tv;
        frame.touch = c.touch;
        frame.field_open = c.open;
        frame.day = true;
        frame.reduced_motion = true;
        auto built = build_frame(state, frame, fixed_clock(0));
        ASSERT_TRUE(built.has_value());
        // Compared exactly, which works because these margins and sizes are whole numbers and a
        // float holds them without rounding.
        EXPECT_EQ(built->uniforms.field, c.field);
        // The trailing 0 is the quiet count of a frame without layers.
        EXPECT_EQ(built->uniforms.viewport, (std::array<float, 4>{1000, 600, 1, 0}));
        EXPECT_EQ(built->uniforms.motion[2], 1.0f);  // single pass
        EXPECT_EQ(built->uniforms.motion[3], 1.0f);  // day
        EXPECT_TRUE(built->single_pass);
    }
    // The latch alone makes a frame single-pass too; scene 5 and keep_picture draw over the target.
    DrawState state;
    // reduced_motion is not set on the frame below, so the single pass can only come from the
    // latch here.
    BuildContext latched = fixed_clock(0);
    latched.single_pass_latched = true;
    FrontFrame frame = sized_at(10, 10);
    frame.scene = 5;
    auto built = build_frame(state, frame, latched);
    ASSERT_TRUE(built.has_value());
    EXPECT_TRUE(built->single_pass);
    EXPECT_TRUE(built->load_target);
    frame.scene = 0;
    frame.keep_picture = true;
    // The state is reused across these builds on purpose: load_target follows from the frame
    // alone, so it has to go back to false once both reasons are gone.
    EXPECT_TRUE(build_frame(state, frame, fixed_clock(0))->load_target);
    frame.keep_picture = false;
    EXPECT_FALSE(build_frame(state, frame, fixed_clock(0))->load_target);
}

// Clipped surfaces become runs of their own instances (neighbours with one clip share a run);
// a clip that shows nothing drops its surface; a clipped sheet quiets only inside its clip.
TEST(FrontFrameDrawing, ClippedSurfacesBecomeClipRuns) {
    const Rect left{0, 0, 50, 100};
    const Rect right{50, 0, 50, 100};
    // Shape 1 is used for the run checks and shape 0 for the sheet, whose quiet rectangle is
    // checked at the end.
    const auto surface = [](std::uint8_t shape, std::optional<Rect> clip) {
        FrontSurface s;
        s.rect = {20, 20, 60, 40};
        s.fill = {1, 0, 0, 1};
        s.shape = shape;
        s.clip = clip;
        return s;
    };
    FrontFrame plain = sized_at(100, 100);
    for (int i = 0; i < 4; ++i) plain.surfaces.push_back(surface(1, std::nullopt));
    FrontFrame clipped = plain;
    // Surface 0 stays unclipped, 1 and 2 share the left half and 3 has the right half, which gives
    // one shared run, one of its own and a stretch with no run.
    clipped.surfaces[1].clip = left;
    clipped.surfaces[2].clip = left;
    clipped.surfaces[3].clip = right;
    // One clip for each way of showing nothing: a size that is NaN, negative or zero, and an
    // origin that is NaN or infinite.
    for (const Rect& bad : {Rect{0, 0, kNaN, 10}, Rect{kNaN, 0, 10, 10}, Rect{0, 0, -5, 10}, Rect{0, 0, 10, -1},
                            Rect{0, 0, 0, 10}, Rect{0, kInf, 10, 10}})
        clipped.surfaces.push_back(surface(1, bad));
    DrawState a, b;
    const auto unclipped = build_frame(a, plain, fixed_clock(0));
    const auto built = build_frame(b, clipped, fixed_clock(0));
    ASSERT_TRUE(unclipped && built);
    // Unclipped surfaces do not make runs, not even one that covers everything.
    EXPECT_TRUE(unclipped->clips.empty());
    // The same instances, none for the surfaces whose clip shows nothing.
    EXPECT_EQ(built->instances, unclipped->instances);
    // Worked out from the plain build, so the test does not depend on how many instances one
    // surface takes.
    const std::size_t each = unclipped->instances.size() / 4;
    ASSERT_GT(each, 0u);
    // Surfaces 1 and 2 cover [each, 3 * each) as one run. The dropped surfaces add nothing after
    // the last one.
    EXPECT_EQ(built->clips, (std::vector<ClipRun>{{each, 3 * each, left}, {3 * each, 4 * each, right}}));

    FrontFrame sheet = sized_at(100, 100);
    // The sheet spans y 20 to 60 and its clip starts at 30, so the quiet part is 30 high and
    // starts at 30.
    sheet.surfaces.push_back(surface(0, Rect{0, 30, 100, 100}));
    sheet.surfaces.push_back(surface(0, Rect{0, 90, 100, 10}));  // outside the sheet: no quiet
    DrawState c;
    const auto sheet_built = build_frame(c, sheet, fixed_clock(0));
    ASSERT_TRUE(sheet_built);
    // One entry and not two: the second sheet's clip starts at y 90, below the sheet's end at 60.
    EXPECT_EQ(sheet_built->uniforms.viewport[3], 1.0f);
    EXPECT_EQ(sheet_built->uniforms.quiet[0], (Rect{20, 30, 60, 30}));
}

TEST(FrontFrameDrawing, ClipScissorsAreWholeTargetPixels) {
    struct Case {
        const char* name;
        Rect clip;
        Point viewport;  // on a target of 200 x 100
        std::optional<PixelBox> want;
    };
    // The second row shows rounding by edges: x runs from 10.4 to 110.6, so pixels 10 to 110 have
    // their centres inside, 101 in all. In the huge row the right edge comes out at 0, which meets
    // the clamped left edge and leaves no pixel.
    const Case cases[] = {
        {"one to one", {10, 20, 100, 50}, {200, 100}, PixelBox{10, 20, 100, 50}},
        {"pixel centres inside", {10.4f, 20.6f, 100.2f, 49.8f}, {200, 100}, PixelBox{10, 21, 101, 49}},
        {"twice the pixels", {10, 20, 30, 20}, {100, 50}, PixelBox{20, 40, 60, 40}},
        {"held to the target", {-50, -50, 1000, 1000}, {200, 100}, PixelBox{0, 0, 200, 100}},
        {"beside the target", {300, 0, 10, 10}, {200, 100}, std::nullopt},
        {"under half a pixel", {10, 10, 0.4f, 10}, {200, 100}, std::nullopt},
        {"no width", {10, 10, 0, 10}, {200, 100}, std::nullopt},
        {"negative height", {10, 10, 10, -10}, {200, 100}, std::nullopt},
        {"NaN", {kNaN, 10, 10, 10}, {200, 100}, std::nullopt},
        {"infinite width", {0, 0, kInf, 10}, {200, 100}, std::nullopt},
        {"huge", {-3e38f, -3e38f, 3e38f, 3e38f}, {200, 100}, std::nullopt},
        {"no viewport", {0, 0, 10, 10}, {0, 100}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target stays at 200 x 100, so the viewport of 100 x 50 is what doubles the scale.
        EXPECT_EQ(clip_scissor(c.clip, c.viewport, 200, 100), c.want);
    }
}

TEST(QuietRects, ContainedRectanglesAreDroppedOrReplaced) {
    std::vector<Rect> quiet;
    add_quiet_rect(quiet, {10, 10, 100, 100});
    add_quiet_rect(quiet, {20, 20, 10, 10});  // inside the first: dropped
    EXPECT_EQ(quiet.size(), 1u);
    // This rectangle and the next share an edge but neither contains the other, so both stay;
    // merging starts only past the limit.
    add_quiet_rect(quiet, {200, 0, 10, 10});
    add_quiet_rect(quiet, {210, 0, 10, 10});
    // Larger than everything so far, which takes the list from three entries to one.
    add_quiet_rect(quiet, {0, 0, 300, 300});  // holds all three: they go
    ASSERT_EQ(quiet.size(), 1u);
    EXPECT_EQ(quiet[0], (Rect{0, 0, 300, 300}));
}

TEST(QuietRects, ThirtyThreeRectanglesMergeTheLeastWastefulPair) {
    std::vector<Rect> quiet;
    // 32 rectangles far apart on a grid, and one next to rectangle 5 that wastes nothing when
    // joined with it.
    for (int i = 0; i < 32; ++i) add_quiet_rect(quiet, {float(i % 8) * 100, float(i / 8) * 100, 20, 10});
    ASSERT_EQ(quiet.size(), 32u);
    // Touches rectangle 5, {500, 0, 20, 10}. Their joint box is {500, 0, 40, 10}, and 400 - 200 -
    // 200 = 0.
    add_quiet_rect(quiet, {520, 0, 20, 10});
    ASSERT_EQ(quiet.size(), 32u);
    int joined = 0;
    for (const Rect& r : quiet) {
        if (r == Rect{500, 0, 40, 10}) ++joined;
        // Both halves must be gone; a leftover would be a rectangle inside the joined one.
        EXPECT_FALSE(r == (Rect{500, 0, 20, 10}));
        EXPECT_FALSE(r == (Rect{520, 0, 20, 10}));
    }
    EXPECT_EQ(joined, 1);
    // The later of the pair went first, each replaced by the last element: the joined box is
    // appended at the end.
    EXPECT_EQ(quiet.back(), (Rect{500, 0, 40, 10}));
}

TEST(QuietRects, TiesGoToTheFirstPair) {
    std::vector<Rect> quiet;
    // Neighbours waste 40 * 10 - 200 = 200 each, all the same, and pairs further apart waste more.
    // The 33rd rectangle sets off a single merge.
    for (int i = 0; i < 33; ++i) add_quiet_rect(quiet, {float(i) * 30, 0, 10, 10});
    // Every neighbouring pair wastes the same; the first pair (0, 1) is joined.
    ASSERT_EQ(quiet.size(), 32u);
    EXPECT_EQ(quiet.back(), (Rect{0, 0, 40, 10}));
    // Removed by moving the last element into each place, the later of the pair first.
    EXPECT_EQ(quiet[0], (Rect{930, 0, 10, 10}));
    // Index 1 went first and took the last rectangle, at 32 * 30 = 960. Index 0 then took the one
    // that had become last, at 930.
    EXPECT_EQ(quiet[1], (Rect{960, 0, 10, 10}));
}

}  // namespace
}  // namespace qm::front
