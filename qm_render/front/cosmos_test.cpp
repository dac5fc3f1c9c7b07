// test-labels: cosmos front
#include "qm_render/front/cosmos.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "qm_core/sky.hpp"
#include "qm_render/front/palette.hpp"

namespace qm::front {
namespace {

// Every other field keeps FrontFrame's default, so each test sets only what it is about.
FrontFrame sized(float width, float height, std::uint8_t scene = 0) {
    FrontFrame frame;
    frame.viewport = {width, height};
    frame.scene = scene;
    return frame;
}

// Focus pointer and anchor as fractions, drift in pixels.
DrawState state_at(float clock, std::array<float, 4> focus = {0.5f, 0.5f, 0.5f, 0.5f}, Point drift = {}) {
    // layout_cache stays empty here, so calls that look for a cached layout fall back to the
    // frame's own viewport until a test fills it.
    DrawState state;
    state.clock = clock;
    state.focus = focus;
    state.drift = {drift[0], drift[1]};
    return state;
}

// In radians from the screen's x axis. Pixel y grows downwards, so a negative angle points up: a
// planet at -0.75 rad is above and to the right of its sun.
float angle_between(Point from, Point to) { return std::atan2(to[1] - from[1], to[0] - from[0]); }

void expect_angle(float angle, float expected) {
    // The remainder folds the difference into -pi to pi, so angles a whole turn apart count as
    // equal. atan2 returns about -1.783 for a moon at 4.5 rad; the raw difference of -6.283 folds
    // to 0.
    EXPECT_NEAR(std::remainder(angle - expected, 2 * std::numbers::pi_v<float>), 0.0f, 1e-5f);
}

TEST(CosmosLayout, SizesFollowTheSurfaceAndTheScene) {
    struct Case {
        const char* name;
        float w, h;
        std::uint8_t scene;
        float size, orbit, planet;
        std::array<float, 3> moons;
    };
    // The expected figures fit a few rules. S is 0.88 of the shorter side (0.88 * 1080 = 950.4),
    // apart from the portrait sign-in. The orbit is 0.31 S and the planet 0.028 S, at least 11.
    // The size class is height / 1080 held to 0.75 to 2, and scales the moons' base radii 6, 7.5
    // and 6.5. A large planet can outgrow those: the second moon at full HD is 0.32 * 26.6112 =
    // 8.5156 instead of 7.5.
    const Case cases[] = {
        {"full HD, sun-centred", 1920, 1080, 0, 950.4f, 294.624f, 26.6112f, {6, 8.5156f, 6.5f}},
        {"portrait sign-in", 800, 1200, 1, 540, 167.4f, 15.12f, {6 * 1.1111112f, 7.5f * 1.1111112f, 6.5f * 1.1111112f}},
        {"landscape sign-in keeps the square rule", 1920, 1080, 1, 950.4f, 294.624f, 26.6112f, {6, 8.5156f, 6.5f}},
        {"small surface: size class floored", 640, 480, 0, 422.4f, 130.944f, 11.8272f, {4.5f, 5.625f, 4.875f}},
        {"tiny: planet radius floored", 200, 150, 2, 132, 40.92f, 11, {4.5f, 5.625f, 4.875f}},
        {"large: size class capped", 5000, 3000, 0, 2640, 818.4f, 73.92f, {12, 23.6544f, 16.2624f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CosmosLayout l = cosmos::layout(sized(c.w, c.h, c.scene), state_at(0));
        EXPECT_NEAR(l.size, c.size, 1e-3f);
        EXPECT_NEAR(l.orbit, c.orbit, 1e-3f);
        EXPECT_NEAR(l.planet_radius, c.planet, 1e-4f);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(l.moon_radii[i], c.moons[i], 1e-4f) << i;
        // The moon orbits follow the planet's radius after its floor. On the tiny surface the
        // first is 2.3 * 11 = 25.3, not 2.3 * 3.696.
        EXPECT_NEAR(l.moon_orbits[0], 2.3f * c.planet, 1e-3f);
        EXPECT_NEAR(l.moon_orbits[1], 3.6f * c.planet, 1e-3f);
        EXPECT_NEAR(l.moon_orbits[2], 5.6f * c.planet, 1e-3f);
        // Each moon circles the planet on its orbit.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(std::hypot(l.moons[i][0] - l.planet[0], l.moons[i][1] - l.planet[1]), l.moon_orbits[i], 1e-3f);
        // Holds for each scene, whether the sun or the planet sits at the anchor.
        EXPECT_NEAR(std::hypot(l.sun[0] - l.planet[0], l.sun[1] - l.planet[1]), l.orbit, 1e-3f);
    }
}

TEST(CosmosLayout, TheBackdropClockTurnsThePlanetAndMoonsAboutTheCentreOfTheScene) {
    // Clock 0, sun-centred: the sun at the anchor plus drift, planet at -0.75 rad.
    const CosmosLayout l = cosmos::layout(sized(1920, 1080), state_at(0, {0.5f, 0.5f, 0.25f, 0.5f}, {10, -20}));
    // The anchor is 0.25 * 1920 = 480, and the drift counts at 0.55 of its pixels: 10 gives 5.5
    // across and -20 gives -11 down.
    EXPECT_FLOAT_EQ(l.sun[0], 480 + 5.5f);
    EXPECT_FLOAT_EQ(l.sun[1], 540 - 11);
    expect_angle(angle_between(l.sun, l.planet), -0.75f);
    // The moons' angles are taken from the screen's x axis, not from the line between sun and
    // planet, so the planet's own turn does not add to them.
    expect_angle(angle_between(l.planet, l.moons[0]), 0.9f);
    expect_angle(angle_between(l.planet, l.moons[1]), 3.0f);
    expect_angle(angle_between(l.planet, l.moons[2]), 4.5f);

    // Still: no drift. After 95 s the planet has gone once round, the first moon 95 / 14 times.
    FrontFrame still = sized(1920, 1080);
    still.still = true;
    // The same drift is passed as before, to show that a still frame drops it. The clock still
    // counts: 95 / 14 is about 6.79 turns, so the first moon has moved although the planet is back
    // at its start.
    const CosmosLayout later = cosmos::layout(still, state_at(95, {0.5f, 0.5f, 0.25f, 0.5f}, {10, -20}));
    EXPECT_FLOAT_EQ(later.sun[0], 480);
    EXPECT_FLOAT_EQ(later.sun[1], 540);
    expect_angle(angle_between(later.sun, later.planet), -0.75f);
    expect_angle(angle_between(later.planet, later.moons[0]), 2 * std::numbers::pi_v<float> * 95 / 14 + 0.9f);

    // Planet-centred status screen: the planet at the anchor, the sun across the orbit.
    const CosmosLayout status = cosmos::layout(sized(1920, 1080, 2), state_at(0, {0.5f, 0.5f, 0.5f, 0.44f}));
    EXPECT_FLOAT_EQ(status.planet[0], 960);
    EXPECT_FLOAT_EQ(status.planet[1], 1080 * 0.44f);
    // The angle is still read from sun to planet, so with the planet fixed at (960, 475.2) the sun
    // falls below and to its left, at about (744.4, 676.0).
    expect_angle(angle_between(status.sun, status.planet), -0.75f);
}

TEST(CosmosLayout, LiveSkyTakesTheBodiesFromTheSkyAtTheFramesClockAndPlace) {
    FrontFrame frame = sized(1920, 1080);
    frame.live_sky = true;
    frame.clock = 1.7e9;
    frame.location = std::array<double, 3>{12.5, -30.0, 6.4e6};
    const CosmosLayout l = cosmos::layout(frame, state_at(123));
    const SkyPositions sky = sky::sun_and_moons(frame.sky, 1.7e9, {12.5, -30.0, 6.4e6});
    // The sun's up part runs along x and its east part along y. A sun straight overhead gives
    // angle 0, with the planet to its right; one due east on the horizon gives pi / 2, with the
    // planet below it.
    expect_angle(angle_between(l.sun, l.planet), static_cast<float>(std::atan2(sky.sun_east, sky.sun_up)));
    // For the moons east runs along x and north along y. As y grows downwards, a moon to the north
    // is drawn below the planet.
    for (int i = 0; i < 3; ++i)
        expect_angle(angle_between(l.planet, l.moons[i]),
                     static_cast<float>(std::atan2(sky.moons[i].north, sky.moons[i].east)));
    // The backdrop clock plays no part; another instant moves the bodies.
    EXPECT_EQ(cosmos::layout(frame, state_at(0)), l);
    frame.clock = 1.7e9 + 6 * 3600;
    EXPECT_NE(cosmos::layout(frame, state_at(123)).planet, l.planet);
    // Without a place, the default observer.
    frame.clock = 1.7e9;
    frame.location.reset();
    const SkyPositions fallback = sky::sun_and_moons(frame.sky, 1.7e9, {45.0, 0.0, 100000.0});
    expect_angle(angle_between(cosmos::layout(frame, state_at(0)).sun, cosmos::layout(frame, state_at(0)).planet),
                 static_cast<float>(std::atan2(fallback.sun_east, fallback.sun_up)));
}

TEST(CosmosHandOver, AnchorAndUniformsReadTheCachedLayoutWhenThereIsOne) {
    const FrontFrame frame = sized(1920, 1080);
    DrawState state = state_at(0, {0.5f, 0.5f, 0.5f, 0.5f});
    // No cache: the frame's own viewport.
    const CosmosLayout fresh = cosmos::layout(frame, state);
    const auto anchor = cosmos::globe_anchor(frame, state);
    // Device coordinates run from -1 to 1 with y upwards, so y is flipped from pixels. Radii are
    // divided by the height alone, on both axes.
    EXPECT_FLOAT_EQ(anchor[0], 2 * fresh.planet[0] / 1920 - 1);
    EXPECT_FLOAT_EQ(anchor[1], 1 - 2 * fresh.planet[1] / 1080);
    EXPECT_FLOAT_EQ(anchor[2], fresh.planet_radius / 1080);
    // The sun at the centre of the surface is the device origin.
    const auto u = cosmos::uniforms(frame, state);
    EXPECT_FLOAT_EQ(u[0], 0);
    EXPECT_FLOAT_EQ(u[1], 0);
    // The sun's radius is 0.041 S but at least 14 px; here 38.97 px wins. The floor takes over
    // once S falls below about 341.
    EXPECT_FLOAT_EQ(u[2], std::max(0.041f * 950.4f, 14.0f) / 1080);
    for (int i = 0; i < 3; ++i) {
        // The uniforms are groups of x, y and radius: the sun at 0 to 2, then moon i from index 3
        // + 3 * i.
        EXPECT_FLOAT_EQ(u[3 + 3 * i], 2 * fresh.moons[i][0] / 1920 - 1);
        EXPECT_FLOAT_EQ(u[4 + 3 * i], 1 - 2 * fresh.moons[i][1] / 1080);
        EXPECT_FLOAT_EQ(u[5 + 3 * i], fresh.moon_radii[i] / 1080);
    }

    // A cache of another size wins over the frame's viewport.
    CosmosLayout cached = fresh;
    cached.planet = {100, 50};
    cached.planet_radius = 20;
    // The layout's positions are pixels of its own viewport, so the two must be used together. The
    // planet at (100, 50) in 400 x 200 gives -0.5, 0.5 and radius 0.1; divided by the frame's
    // 1920, x would come out near -0.9.
    state.layout_cache = CachedLayout{cached, {400, 200}};
    const auto from_cache = cosmos::globe_anchor(frame, state);
    EXPECT_FLOAT_EQ(from_cache[0], 2 * 100.0f / 400 - 1);
    EXPECT_FLOAT_EQ(from_cache[1], 1 - 2 * 50.0f / 200);
    EXPECT_FLOAT_EQ(from_cache[2], 20.0f / 200);
    // S was left as it was in the cached copy, so the numerator is unchanged and only the cached
    // height of 200 makes the result differ.
    EXPECT_FLOAT_EQ(cosmos::uniforms(frame, state)[2], std::max(0.041f * fresh.size, 14.0f) / 200);
}

TEST(CosmosHandOver, FrontFramesRefreshTheCacheExceptOverTheWorldAndKeptPictures) {
    struct Case {
        const char* name;
        std::uint8_t scene;
        bool keep_picture;
        bool planet_view;
        bool cached;
    };
    const Case cases[] = {
        {"title", 0, false, false, true},       {"status", 2, false, false, true},
        {"local scene", 4, false, false, false}, {"overlay", 5, false, false, false},
        {"kept picture", 0, true, false, false}, {"planet view", 3, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case, so that a cache left by an earlier one cannot pass for a
        // refresh.
        DrawState state;
        FrontFrame frame = sized(800, 600, c.scene);
        frame.keep_picture = c.keep_picture;
        if (c.planet_view) frame.planet_view = CameraView{};
        BuildContext context;
        // A fixed time keeps the build repeatable.
        context.wall_clock = [] { return 5.0; };
        ASSERT_TRUE(build_frame(state, frame, context).has_value());
        // An ASSERT, because the lines below dereference the cache.
        ASSERT_EQ(state.layout_cache.has_value(), c.cached);
        if (!c.cached) continue;
        EXPECT_EQ(state.layout_cache->viewport, (Point{800, 600}));
        // The layout is worked out again from the state as build_frame left it. The two must match
        // exactly, so the cache has to be made from the values this frame ends with, not those it
        // began with.
        EXPECT_EQ(state.layout_cache->layout, cosmos::layout(frame, state));
    }
}

// Counts the entries whose colour differs from base, not those that match it. Alpha is left out of
// the comparison, so a twinkling star in the base ink is not counted.
int count_if_colour(const std::vector<VectorInstance>& list, const Colour& base) {
    return static_cast<int>(
        std::count_if(list.begin(), list.end(), [&](const VectorInstance& v) { return !same_rgb(v.color, base); }));
}

// The ground alone, on a frame whose chart box is empty, is the paper and then the stars.
std::vector<VectorInstance> stars_of(FrontFrame frame, const DrawState& state, bool reduced,
                                     std::vector<cosmos::BrightStar>* bright = nullptr) {
    // The insets run top, right, bottom, left. With the full height taken off both top and bottom
    // the box has negative height, so no border or ticks are pushed. The frame is a copy, so the
    // caller's insets stay as they were.
    frame.safe_insets = {frame.viewport[1], 0, frame.viewport[1], 0};
    std::vector<VectorInstance> out;
    std::vector<cosmos::BrightStar> unused;
    cosmos::push_ground(out, bright ? *bright : unused, frame, cosmos::scene_of(frame, state, reduced));
    // The paper is the first entry pushed; without it index i is a star entry and lists can be
    // compared one by one.
    out.erase(out.begin());
    return out;
}

TEST(CosmosStars, AStarKeepsItsPlaceAndSizeFromFrameToFrame) {
    FrontFrame frame = sized(1920, 1080);
    // The eased pointer far off the surface: no star glows.
    const auto early = stars_of(frame, state_at(0, {-3, -3, 0.5f, 0.5f}), false);
    const auto later = stars_of(frame, state_at(7.5f, {-3, -3, 0.5f, 0.5f}), false);
    ASSERT_EQ(early.size(), later.size());
    ASSERT_GE(early.size(), 228u);
    int twinkled = 0;
    for (std::size_t i = 0; i < early.size(); ++i) {
        EXPECT_EQ(early[i].rect, later[i].rect) << i;
        EXPECT_EQ(early[i].style, later[i].style);
        // Adds 1 for each star whose alpha changed between the two clocks.
        twinkled += early[i].color[3] != later[i].color[3];
    }
    EXPECT_GT(twinkled, 100);
    // Reduced: the first 78 of the same stars.
    const auto reduced = stars_of(frame, state_at(0, {-3, -3, 0.5f, 0.5f}), true);
    EXPECT_GE(reduced.size(), 78u);
    EXPECT_LT(reduced.size(), early.size());
    for (std::size_t i = 0; i < reduced.size(); ++i) EXPECT_EQ(reduced[i].rect, early[i].rect);

    // Every star lies on the surface, sized 0.6 to 1.25 without glow, in the quiet star ink.
    for (const VectorInstance& v : early) {
        EXPECT_EQ(v.style[3], 1.0f);
        // Style 2 is a disc, whose rect is x, y, width and height, so radii of 0.6 to 1.25 show as
        // widths of 1.2 to 2.5. The centre is what must lie on the surface; a disc at the edge may
        // reach past it.
        if (v.style[0] == 2.0f) {
            EXPECT_GE(v.rect[2], 1.2f);
            EXPECT_LE(v.rect[2], 2.5f);
            EXPECT_GE(v.rect[0] + v.rect[2] / 2, 0);
            EXPECT_LE(v.rect[0] + v.rect[2] / 2, 1920);
        }
        EXPECT_TRUE(same_rgb(v.color, rgb255(245, 240, 234)));
    }
    // Drift moves the layers by their depth.
    const auto drifted = stars_of(frame, state_at(0, {-3, -3, 0.5f, 0.5f}, {10, 0}), false);
    // The first star's layer takes a quarter of the drift: 10 px moves it 2.5.
    EXPECT_NEAR(drifted[0].rect[0] - early[0].rect[0], 2.5f, 1e-3f);
}

TEST(CosmosStars, StillStarsNeitherTwinkleDriftNorGrowButStillTakeColourNearThePointer) {
    FrontFrame frame = sized(1920, 1080);
    frame.still = true;
    frame.still_pointer = Point{0.5f, 0.5f};
    std::vector<cosmos::BrightStar> bright;
    const auto a = stars_of(frame, state_at(3, {0.5f, 0.5f, 0.5f, 0.5f}), false, &bright);
    // Another drift and (while still) a clock that went on elsewhere change no place or alpha.
    const auto b = stars_of(frame, state_at(3, {0.5f, 0.5f, 0.5f, 0.5f}, {12, 7}), false);
    EXPECT_EQ(a, b);
    const auto c = stars_of(frame, state_at(40, {0.5f, 0.5f, 0.5f, 0.5f}), false);
    ASSERT_EQ(a.size(), c.size());
    // Only place and alpha are compared between the two clocks; the hue near the pointer is left
    // open.
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].rect, c[i].rect);
        EXPECT_EQ(a[i].color[3], c[i].color[3]);
    }
    // push_ground also reports stars through this second list, and with the pointer on the surface
    // it must not be empty.
    EXPECT_FALSE(bright.empty());

    // Near the pointer stars take colour but keep their size; moving, they grow.
    FrontFrame moving = frame;
    moving.still = false;
    const auto grown = stars_of(moving, state_at(3, {0.5f, 0.5f, 0.5f, 0.5f}), false);
    const Colour base = rgb255(245, 240, 234);
    const auto largest_disc = [](const std::vector<VectorInstance>& list) {
        float largest = 0;
        for (const VectorInstance& v : list)
            if (v.style[0] == 2.0f) largest = std::max(largest, v.rect[2]);
        return largest;
    };
    EXPECT_LE(largest_disc(a), 2 * (0.6f + 0.65f));
    // An unglowing disc is at most 2 * 1.25 = 2.5 px wide, so a width above 3 can only come from
    // growth near the pointer.
    EXPECT_GT(largest_disc(grown), 2 * (0.6f + 0.65f) + 0.5f);
    const int coloured = count_if_colour(a, base);
    EXPECT_GT(coloured, 10);
}

int tick_count(const std::vector<VectorInstance>& ground) {
    return static_cast<int>(std::count_if(ground.begin(), ground.end(), [](const VectorInstance& v) {
        // Style 4 is a line. Its third value tells ticks (0.8) from the border (0.85), so the
        // border's sides are not counted.
        return v.style[0] == 4.0f && v.style[2] == 0.8f;
    }));
}

TEST(CosmosChart, TheBorderFollowsTheSafeAreaAndTicksNeedRoomAndTheFullFigure) {
    struct Case {
        const char* name;
        std::array<float, 4> insets;  // top, right, bottom, left
        bool reduced;
        bool border;
        int ticks;
    };
    // 1920 x 1080: margin 14, spacing 36.
    const Case cases[] = {
        {"whole surface", {}, false, true, 2 * 52},
        {"reduced", {}, true, true, 0},
        {"box of 90 px", {0, 916, 0, 914}, false, true, 0},
        {"box of 100 px", {0, 910, 0, 910}, false, true, 2 * 2},
        {"inverted box", {600, 0, 600, 0}, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontFrame frame = sized(1920, 1080);
        frame.day = true;
        frame.safe_insets = c.insets;
        std::vector<VectorInstance> out;
        std::vector<cosmos::BrightStar> bright;
        cosmos::push_ground(out, bright, frame, cosmos::scene_of(frame, state_at(0), c.reduced));
        // On the whole surface the border runs from 14 to 1906, and 1892 / 36 leaves room for 52
        // positions, each with a tick on the top and the bottom side; the left and right sides
        // have none. The 100 px box keeps 72 px inside its margins, which is two steps. The 90 px
        // box keeps 62 and gets no ticks, though one step would fit.
        EXPECT_EQ(tick_count(out), c.ticks);
        // The border's first side comes straight after the paper. Without a border a star takes
        // this place, and its style does not match.
        const bool bordered = out[1].style[0] == 4.0f && out[1].style[2] == 0.85f && out[1].color[3] == 0.16f;
        EXPECT_EQ(bordered, c.border);
        // Compared through string_view, since == on two const char pointers would compare
        // addresses.
        if (c.name == std::string_view("whole surface")) {
            // A line's rect holds its two end points, not a size. The sides take entries 1 to 4,
            // clockwise from the top left, so the last runs up the left side. Ticks follow from
            // entry 5 in pairs, top then bottom, and point inwards: 7 px long for n = 0, 3.5 px
            // for n = 1.
            EXPECT_EQ(out[1].rect, (std::array<float, 4>{14, 14, 1906, 14}));
            EXPECT_EQ(out[4].rect, (std::array<float, 4>{14, 1066, 14, 14}));
            EXPECT_EQ(out[5].rect, (std::array<float, 4>{50, 14, 50, 21}));   // n = 0: long
            EXPECT_EQ(out[7].rect, (std::array<float, 4>{86, 14, 86, 17.5f}));  // n = 1: short
            EXPECT_EQ(out[6].rect, (std::array<float, 4>{50, 1066, 50, 1059}));
        }
    }
}

TEST(CosmosGround, PaperByDayAndNightAndTheLiveSkyField) {
    FrontFrame frame = sized(1000, 800);
    for (const bool day : {true, false}) {
        frame.day = day;
        std::vector<VectorInstance> out;
        std::vector<cosmos::BrightStar> bright;
        cosmos::push_ground(out, bright, frame, cosmos::scene_of(frame, state_at(0), false));
        const VectorInstance& paper = out[0];
        EXPECT_EQ(paper.rect, (std::array<float, 4>{0, 0, 1000, 800}));
        EXPECT_EQ(paper.style, (std::array<float, 4>{}));
        EXPECT_EQ(paper.color, day ? rgb255(248, 244, 238) : rgb255(17, 23, 38));
        // The first uv value marks night for the paper, apart from its colour.
        EXPECT_EQ(paper.uv[0], day ? 0.0f : 1.0f);
    }

    struct Case {
        const char* name;
        bool tv, touch, live_backdrop, day;
        float open;
        Point inset;
    };
    const Case cases[] = {
        {"closed desk field", false, false, false, false, 0, {14, 14}},
        {"half-open on TV", true, false, true, true, 0.5f, {20, 15}},
        {"touch", false, true, false, true, 0, {8, 8}},
        {"open past 1", false, false, false, false, 3, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One frame serves all the cases, so each must set every field that another case changes.
        frame.live_sky = true;
        frame.tv = c.tv;
        frame.touch = c.touch;
        frame.live_backdrop = c.live_backdrop;
        frame.day = c.day;
        frame.field_open = c.open;
        std::vector<VectorInstance> out;
        std::vector<cosmos::BrightStar> bright;
        cosmos::push_ground(out, bright, frame, cosmos::scene_of(frame, state_at(0), false));
        EXPECT_EQ(out[0].style[0], c.live_backdrop ? 0.0f : 14.0f);
        EXPECT_EQ(out[0].color, c.day ? rgb255(243, 239, 229) : rgb255(40, 37, 34));
        // The sky field lies between the paper and the chart, which moves the chart's first entry
        // to index 2. Its near-black colour is the same by day and by night.
        EXPECT_EQ(out[1].style, (std::array<float, 4>{10, 8, 0, 0}));
        EXPECT_EQ(out[1].color, (Colour{0.004f, 0.007f, 0.014f, 1}));
        // The inset is taken from both sides: 20 px on the half-open TV leaves a width of 960. An
        // open value of 3 gives inset 0 and not a negative one, so the field stops at the
        // surface's edge.
        EXPECT_NEAR(out[1].rect[0], c.inset[0], 1e-4f);
        EXPECT_NEAR(out[1].rect[1], c.inset[1], 1e-4f);
        EXPECT_NEAR(out[1].rect[2], 1000 - 2 * c.inset[0], 1e-3f);
        EXPECT_NEAR(out[1].rect[3], 800 - 2 * c.inset[1], 1e-3f);
        // The live sky has no day look: the chart is gold.
        EXPECT_TRUE(same_rgb(out[2].color, rgb255(223, 180, 104)));
    }
}

TEST(CosmosPalette, ThreeStopsThatWrap) {
    FrontFrame frame = sized(100, 100);
    frame.day = true;
    const cosmos::Scene day = cosmos::scene_of(frame, state_at(0), false);
    frame.day = false;
    const cosmos::Scene night = cosmos::scene_of(frame, state_at(0), false);
    const auto near_colour = [](const Colour& a, const Colour& b) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a[c], b[c], 1e-5f) << c;
    };
    // The stops lie at 0, 1/3 and 2/3, and the last third blends back into the first stop.
    near_colour(cosmos::palette(day, 0), rgb255(0, 123, 167));
    near_colour(cosmos::palette(day, 1.0f / 3), rgb255(91, 63, 140));
    near_colour(cosmos::palette(night, 2.0f / 3), rgb255(223, 180, 104));
    // Halfway between the third stop and the first, so each channel is the mean of the two: red is
    // (223 + 92) / 2 = 157.5.
    near_colour(cosmos::palette(night, 5.0f / 6), rgb255((223 + 92) / 2.0f, (180 + 225) / 2.0f, (104 + 230) / 2.0f));
    // Whole turns are dropped on either side of 0 to 1: -0.25 reads as 0.75, and 3.5 as 0.5.
    near_colour(cosmos::palette(night, -0.25f), cosmos::palette(night, 0.75f));
    near_colour(cosmos::palette(day, 3.5f), cosmos::palette(day, 0.5f));
}

}  // namespace
}  // namespace qm::front
