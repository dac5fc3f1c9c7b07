// test-labels: figures front verification
#include "qm_render/front/figures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "qm_formats/character_file.hpp"
#include "qm_render/camera/projection.hpp"

namespace qm::front::figures {
namespace {

// The fixed 100 x 200 rectangle and clip merely fill the struct. The slot and upload tests that
// call this vary only people, body and variant, in that order.
PeopleFigure request(std::uint8_t people, std::uint8_t body, std::uint8_t variant) {
    PeopleFigure figure;
    figure.rect = {0, 0, 100, 200};
    figure.clip = {0, 0, 100, 200};
    figure.people = people;
    figure.body = body;
    figure.variant = variant;
    return figure;
}

// A slot number is (body - 1) * 6 + people - 1, so the twelve packs come out as slots 0 to 11 with
// body 1 filling the first six.
TEST(FiguresSlots, NextPeopleBodyWalksBodyOneThenBodyTwo) {
    PeopleBodyIter iter;
    std::vector<PeopleBodyPack> packs;
    while (auto pack = next_people_body(iter)) packs.push_back(*pack);
    ASSERT_EQ(packs.size(), 12u);
    for (std::uint64_t i = 0; i < 12; ++i) {
        EXPECT_EQ(packs[i].slot, i);
        // Inverts the slot number: i = 7 gives people 7 % 6 + 1 = 2 and body 7 / 6 + 1 = 2.
        const auto names = character::people_pack_names(static_cast<std::uint8_t>(i % 6 + 1),
                                                        static_cast<std::uint8_t>(i / 6 + 1));
        ASSERT_TRUE(names);
        EXPECT_EQ(packs[i].file, names->first);
    }
    EXPECT_FALSE(next_people_body(iter));

    // Starts at body 2, people 1, which must still be numbered (2 - 1) * 6 + 0 = 6: the slot
    // depends on the pack, not on how many the iterator has returned.
    PeopleBodyIter second_only{2, 2, 1};
    const auto first = next_people_body(second_only);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->slot, 6u);

    PeopleBodyIter missing{3, 3, 1};  // no pack exists for a third body
    EXPECT_FALSE(next_people_body(missing));
    // Asked twice, since an iterator that found nothing must stay at its end and not move on to
    // something else.
    EXPECT_FALSE(next_people_body(missing));
}

// An empty slot of peoples 4 to 6 falls back to the slot three lower, within the same body. The
// 1-based variant then wraps over the builds that slot holds, so variant 5 over three builds gives
// (5 - 1) % 3 = 1. People outside 1 to 6 or a body outside 1 to 2 resolves to nothing.
TEST(FiguresSlots, ResolvesFoldsAndTakesVariantModulo) {
    SlotCounts counts{};
    counts[7] = 1;
    counts[0] = 3;
    struct Case {
        PeopleFigure figure;
        std::optional<BuildKey> want;
    } cases[] = {
        {request(5, 2, 1), BuildKey{7, 0}},  // slot 10 empty: people 2, body 2
        {request(2, 2, 4), BuildKey{7, 0}},
        {request(1, 1, 0), BuildKey{0, 0}},  // variant 0 counts as 1
        {request(1, 1, 1), BuildKey{0, 0}},
        {request(1, 1, 5), BuildKey{0, 1}},  // 4 mod 3
        {request(4, 1, 2), BuildKey{0, 1}},  // slot 3 folds to slot 0
        {request(6, 2, 1), std::nullopt},    // slots 11 and 8 both empty
        {request(0, 1, 1), std::nullopt},
        {request(7, 1, 1), std::nullopt},
        {request(1, 3, 1), std::nullopt},
        {request(1, 0, 1), std::nullopt},
    };
    for (const auto& c : cases) {
        // The cast to int matters: a std::uint8_t would be streamed as a character.
        SCOPED_TRACE(::testing::Message() << int(c.figure.people) << "/" << int(c.figure.body) << "/"
                                        << int(c.figure.variant));
        EXPECT_EQ(resolve_build(c.figure, counts), c.want);
    }
    // Once slot 10 has builds of its own the request no longer falls back to slot 7, and variant 2
    // of two builds is index 1.
    counts[10] = 2;
    EXPECT_EQ(resolve_build(request(5, 2, 2), counts), (BuildKey{10, 1}));
}

// A count is the highest build index seen plus one, not the number of calls. Index 2 makes slot 3
// hold 3, and index 0 afterwards does not lower it. Slots and build indices both stop at 11.
TEST(FiguresSlots, CountsBuildsAndDropsThoseOutsideTheLists) {
    SlotCounts counts{};
    EXPECT_TRUE(count_build(counts, 3, 2));
    EXPECT_TRUE(count_build(counts, 3, 0));
    EXPECT_EQ(counts[3], 3u);
    EXPECT_TRUE(count_build(counts, 11, 11));
    EXPECT_EQ(counts[11], 12u);
    EXPECT_FALSE(count_build(counts, 12, 0));
    EXPECT_FALSE(count_build(counts, 0, 12));
    // The largest 64-bit slot number guards against a range check that wraps or narrows the value
    // before comparing.
    EXPECT_FALSE(count_build(counts, ~std::uint64_t{0}, 0));
    SlotCounts want{};
    want[3] = 3;
    want[11] = 12;
    // Comparing the whole array shows that the refused calls changed no other slot.
    EXPECT_EQ(counts, want);
}

// The result is a position in the pending list, not a build key, and the order of that list
// decides, not the order of the requests.
TEST(FiguresUpload, ChoosesTheFirstPendingBuildThatARequestNeeds) {
    SlotCounts counts{};
    counts[0] = 2;
    counts[6] = 1;
    const std::vector<BuildKey> pending{{0, 0}, {6, 0}, {0, 1}};
    // These resolve to builds {0, 1} and {6, 0}. The first request's build waits at position 2,
    // but {6, 0} at position 1 comes earlier in the list and wins.
    const std::vector<PeopleFigure> wants_second{request(1, 1, 2), request(1, 2, 1)};
    EXPECT_EQ(choose_upload(pending, wants_second, counts), std::optional<std::size_t>{1});
    const std::vector<PeopleFigure> wants_index_one{request(1, 1, 2)};
    EXPECT_EQ(choose_upload(pending, wants_index_one, counts), std::optional<std::size_t>{2});
    const std::vector<PeopleFigure> none_needed{request(3, 1, 1)};  // folds to slot 2: no builds
    EXPECT_EQ(choose_upload(pending, none_needed, counts), std::nullopt);
    EXPECT_EQ(choose_upload({}, wants_second, counts), std::nullopt);
}

// The still flag pins the clock to zero, where the turn is 45 degrees; the hold flag leaves the
// clock running.
TEST(FiguresTime, StillStandsAtFortyFiveDegreesAndHoldKeepsTurning) {
    FrontFrame frame;
    frame.time = 3.0;
    frame.still = true;
    EXPECT_EQ(figure_time(frame), 0.0f);
    frame.still = false;
    frame.hold = true;
    EXPECT_EQ(figure_time(frame), 3.0f);

    const Mat4 m = model_matrix(0.25f, 0.0f);
    const float r = std::sqrt(0.5f);
    // Columns: x axis turned by 45 degrees, y axis up, translation (0, lift, 0).
    EXPECT_NEAR(m[0], r, 1e-6f);
    // Matrices are stored by column, so m[0] and m[2] are where the x axis goes: (cos a, 0, -sin
    // a). The minus sign fixes the direction of the turn.
    EXPECT_NEAR(m[2], -r, 1e-6f);
    EXPECT_NEAR(m[5], 1.0f, 1e-6f);
    EXPECT_NEAR(m[8], r, 1e-6f);
    EXPECT_NEAR(m[10], r, 1e-6f);
    EXPECT_EQ(m[12], 0.0f);
    EXPECT_EQ(m[13], 0.25f);
    EXPECT_EQ(m[14], 0.0f);
    // A quarter turn later (3 s) the figure stands at 135 degrees.
    const Mat4 later = model_matrix(0.0f, 3.0f);
    EXPECT_NEAR(later[0], -r, 1e-5f);
    EXPECT_NEAR(later[2], -r, 1e-5f);

    // A body without clips has no idle clip, and of two clips with the same name the first is
    // taken, hence index 1.
    character::Body body;
    EXPECT_EQ(idle_clip(body), std::nullopt);
    for (const char* name : {"walk", "idle", "idle"}) body.clips.push_back({.name = name});
    EXPECT_EQ(idle_clip(body), std::optional<std::size_t>{1});
}

// Recomputes the hash here so that a changed constant or shift shows up. For people 1 the phase is
// 0.125 and the period 5.2225 s, so the eyes first shut at 5.2225 - 0.6528 = 4.57 s.
TEST(FiguresTime, BlinkWindowsFollowThePeopleHash) {
    for (std::uint8_t people = 1; people <= 6; ++people) {
        SCOPED_TRACE(int(people));
        // The product wraps modulo 2^64 from people 2 on, which is well defined for unsigned
        // integers and part of the expected value.
        const std::uint64_t h = std::uint64_t{people} * 0x9E3779B97F4A7C15ull;
        const double p = double((h >> 50) % 1000) / 1000.0;
        // The remainder over 400 spans 0 to 2.4975, so periods lie between 3 and 5.4975 s.
        const double period = double((h >> 40) % 1000) / 400.0 + 3.0;
        const auto window = blink_window(people);
        EXPECT_NEAR(window.phase, p, 1e-6);
        EXPECT_NEAR(window.period, period, 1e-6);
        // The window opens where (p * period + t) reaches a whole period.
        const double open = period - p * period;
        // The samples sit 0.01 s or more from the expected edges, which leaves room for float
        // rounding. They place the end of the blink between 0.12 and 0.14 s after it starts.
        EXPECT_TRUE(eyes_shut(people, float(open + 0.01)));
        EXPECT_TRUE(eyes_shut(people, float(open + 0.12)));
        EXPECT_FALSE(eyes_shut(people, float(open + 0.14)));
        EXPECT_FALSE(eyes_shut(people, float(open - 0.01)));
        EXPECT_TRUE(eyes_shut(people, float(open + period + 0.05)));
        // Time before zero counts as zero.
        EXPECT_EQ(eyes_shut(people, -4.0f), eyes_shut(people, 0.0f));
    }
    // The hash differs between peoples.
    EXPECT_NE(blink_window(1).period, blink_window(2).period);
}

// The width test applies to what remains after cutting to the surface as well as to the rectangle
// itself. In the last case x runs from -10 to 20 and y from 580 to 620, which leaves 20 x 20
// pixels at (0, 580).
TEST(FiguresGeometry, VisiblePartDropsThinAndOffSurfaceRects) {
    struct Case {
        Rect rect;
        std::optional<Rect> want;
    } cases[] = {
        {{10, 10, 0.5f, 50}, std::nullopt},
        {{10, 10, 50, 0.5f}, std::nullopt},
        {{900, 10, 50, 50}, std::nullopt},    // wholly right of an 800 x 600 surface
        {{-60, 10, 50, 50}, std::nullopt},    // wholly left
        {{799.5f, 10, 50, 50}, std::nullopt}, // half a pixel on the surface
        {{10, 20, 30, 40}, Rect{10, 20, 30, 40}},
        {{-10, 580, 30, 40}, Rect{0, 580, 20, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rect[0] << "," << c.rect[1] << "," << c.rect[2] << "," << c.rect[3]);
        EXPECT_EQ(visible_part(c.rect, 800, 600), c.want);
    }
}

// The figure is laid out by its full rectangle even when only a part is visible. The second
// rectangle leaves {0, 500, 40, 100} on the surface, yet its feet belong at (10, 700), below the
// surface; fitting the figure to the visible part would squash or shift it.
TEST(FiguresGeometry, ViewProjStandsTheFeetOnTheBottomCentre) {
    const Rect rects[] = {{100, 50, 80, 160}, {-20, 500, 60, 200}};
    for (const auto& rect : rects) {
        SCOPED_TRACE(rect[0]);
        const auto visible = visible_part(rect, 800, 600);
        ASSERT_TRUE(visible);
        const float height = 1.7f;
        const auto m = figure_view_proj(rect, *visible, height);
        ASSERT_TRUE(m);
        // Undoes the viewport mapping of the visible part. Clip y points up and pixel y down,
        // hence 1 - clip[1]. There is no divide by w, as the projection is taken to be parallel.
        const auto to_pixels = [&](Vec4 point) {
            const Vec4 clip = mat4::transform(*m, point);
            return std::array<float, 3>{(*visible)[0] + (clip[0] + 1) * 0.5f * (*visible)[2],
                                        (*visible)[1] + (1 - clip[1]) * 0.5f * (*visible)[3], clip[2]};
        };
        const auto feet = to_pixels({0, 0, 0, 1});
        EXPECT_NEAR(feet[0], rect[0] + rect[2] / 2, 1e-3f);
        EXPECT_NEAR(feet[1], rect[1] + rect[3], 1e-3f);
        EXPECT_NEAR(feet[2], 0.5f, 1e-6f);
        const auto head = to_pixels({0, height, 0, 1});
        // The body's height fills 0.92 of the rectangle: 147.2 of 160 pixels in the first case.
        EXPECT_NEAR(feet[1] - head[1], 0.92f * rect[3], 1e-3f);
        // Square pixels: a step sideways as long as the height spans the same pixels.
        const auto side = to_pixels({height, 0, 0, 1});
        EXPECT_NEAR(side[0] - feet[0], 0.92f * rect[3], 1e-3f);
        // The viewer stands on -z: a point towards it is nearer (greater depth).
        EXPECT_NEAR(to_pixels({0, 0, -2, 1})[2], 0.75f, 1e-6f);
    }
    // A height of zero or NaN gives no scale to divide by, so no matrix is returned.
    EXPECT_FALSE(figure_view_proj({0, 0, 10, 10}, {0, 0, 10, 10}, 0.0f));
    EXPECT_FALSE(figure_view_proj({0, 0, 10, 10}, {0, 0, 10, 10}, NAN));
}

// The world camera looking along +z, and the figure: +x lands to the right and a point towards
// -z is nearer on both, so a triangle whose front faces the viewer in one faces it in the other
// and a closed body is never seen from inside.
TEST(FiguresGeometry, TheFigureSeesABodyWithTheWorldCamerasHandedness) {
    CameraView world;
    world.yaw = std::numbers::pi / 2;
    const Mat4 camera = Projection::matrix(world, 1.0f);
    const Rect rect{0, 0, 100, 200};
    const auto figure = figure_view_proj(rect, rect, 1.8f);
    ASSERT_TRUE(figure);
    // A point of a body 4 m in front of the world camera, and the same point of the figure.
    const auto world_at = [&](float x, float y, float z) {
        // The world camera is a perspective one, so its result needs the divide by w; the figure's
        // below does not.
        const Vec4 c = mat4::transform(camera, {x, y, z + 4.0f, 1.0f});
        return std::array<float, 3>{c[0] / c[3], c[1] / c[3], c[2] / c[3]};
    };
    const auto figure_at = [&](float x, float y, float z) {
        const Vec4 c = mat4::transform(*figure, {x, y, z, 1.0f});
        return std::array<float, 3>{c[0], c[1], c[2]};
    };
    // Wrapping both lambdas in std::function gives them one type, which the initializer list
    // needs.
    for (const auto& at : {std::function(world_at), std::function(figure_at)}) {
        const auto centre = at(0, 1, 0);
        EXPECT_GT(at(0.2f, 1, 0)[0], centre[0]) << "+x to the right";
        EXPECT_GT(at(0, 1.2f, 0)[1], centre[1]) << "+y up";
        EXPECT_GT(at(0, 1, -0.2f)[2], centre[2]) << "-z nearer";
    }
}

// Edges are rounded inwards so that no pixel outside the clip is touched. In the first case x runs
// from 10.2 to 110.7, giving 11 to 110 and a width of 99. With insets the width is 800 - 40 - 10 =
// 750 and the height 600 - 30 - 20 = 550.
TEST(FiguresGeometry, ScissorTakesClipSafeInsetsAndSurface) {
    struct Case {
        Rect clip;
        std::array<float, 4> insets;  // top, right, bottom, left
        Point viewport;
        std::optional<Scissor> want;
    } cases[] = {
        {{10.2f, 20.7f, 100.5f, 50.9f}, {}, {800, 600}, Scissor{11, 21, 99, 50}},
        {{-50, -50, 2000, 2000}, {}, {800, 600}, Scissor{0, 0, 800, 600}},
        {{-50, -50, 2000, 2000}, {30, 10, 20, 40}, {800, 600}, Scissor{40, 30, 750, 550}},
        {{0, 0, 2000, 2000}, {}, {1000, 1000}, Scissor{0, 0, 800, 600}},  // the surface wins
        {{100, 100, 0.5f, 50}, {}, {800, 600}, std::nullopt},
        {{100, 100, 50, 50}, {0, 0, 0, 200}, {800, 600}, std::nullopt},  // all behind the left inset
        {{900, 0, 50, 50}, {}, {800, 600}, std::nullopt},
        {{NAN, 0, 50, 50}, {}, {800, 600}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.clip[0] << "," << c.clip[1] << "," << c.clip[2] << "," << c.clip[3]);
        EXPECT_EQ(figure_scissor(c.clip, c.insets, c.viewport, 800, 600), c.want);
    }
}

}  // namespace
}  // namespace qm::front::figures
