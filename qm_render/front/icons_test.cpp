// test-labels: text shell icons
#include "qm_render/front/icons.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace qm::icons {
namespace {

// First, so that its kinds are still unbuilt when the threads ask for them.
TEST(FigureSegments, AKindIsBuiltOnceEvenWhenThreadsAskTogether) {
    // Eight threads start 12 kinds apart, at 0, 12 and so on up to 84, so each kind is asked for
    // by threads at different points of their walks.
    constexpr int kThreads = 8;
    // Sized before the threads start, so the outer vector never reallocates while they run. Each
    // thread appends to its own inner vector, which is why no lock is needed.
    std::vector<std::vector<const front::SegmentList*>> seen(kThreads);
    {
        // The inner scope matters: leaving it destroys the jthreads, which joins them, so every
        // pointer is written before the loops below read them.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&seen, t] {
                // Each thread walks the kinds from another start.
                for (int i = 0; i <= 96; ++i) {
                    // The remainder wraps the walk so that a thread covers all 97 kinds once.
                    // Thread 7 starts at 84, reaches 96 at i = 12 and goes on with 0 at i = 13.
                    const int k = (i + t * 12) % 97;
                    seen[t].push_back(&figure_segments(static_cast<FigureKind>(k)));
                }
            });
        }
    }
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i <= 96; ++i) {
            // Must stay the same formula as in the thread body, since seen[t] holds the pointers
            // in walking order, not by kind.
            const int k = (i + t * 12) % 97;
            // Compares addresses, not contents: a second build of equal segments in another object
            // would fail here.
            EXPECT_EQ(seen[t][i], &figure_segments(static_cast<FigureKind>(k))) << "thread " << t << " kind " << k;
        }
    }
    EXPECT_EQ(&figure_segments(FigureKind::clock), &figure_segments(FigureKind::clock));
    front::SegmentList fresh;
    ability_icon("snare_pulse", fresh);
    // Kind 92 is ability 44, as abilities start at kind 48.
    EXPECT_EQ(figure_segments(static_cast<FigureKind>(92)), fresh);
}

TEST(IconForName, MatchesTheNineteenNamesExactly) {
    struct Case {
        std::string name;
        std::uint8_t icon;
    };
    // The near misses differ by case, one letter more or less, or a trailing space. The last has
    // an explicit length of 4 to keep its NUL; without it the string would end at "map" and match
    // icon 15.
    const Case cases[] = {
        {"mount", 0},
        {"harvest", 1},
        {"use", 2},
        {"leaf", 3},
        {"moon", 4},
        {"clear", 5},
        {"cloudy", 6},
        {"rain", 7},
        {"snow", 8},
        {"wind", 9},
        {"compass", 10},
        {"map", 15},
        {"bank", 17},
        {"mailbox", 18},
        {"auctioneer", 19},
        {"flight", 20},
        {"roll", 27},
        {"jump", 28},
        {"bag", 29},
        {"Mount", kNoIcon},
        {"mounts", kNoIcon},
        {"moun", kNoIcon},
        {"", kNoIcon},
        {"mount ", kNoIcon},
        {std::string("map\0", 4), kNoIcon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(icon_for_name(c.name), c.icon);
    }
}

// Bytes 0 to 100 convert to a kind and anything above gives an empty optional, so callers must
// test the result before using it.
TEST(FigureKinds, FrameBytesAboveOneHundredAreNoFigures) {
    EXPECT_EQ(figure_kind(0), FigureKind::mount);
    EXPECT_EQ(figure_kind(47), FigureKind::clock);
    EXPECT_EQ(figure_kind(100), FigureKind::triangle_left);
    EXPECT_FALSE(figure_kind(101).has_value());
    EXPECT_FALSE(figure_kind(kNoIcon).has_value());
    EXPECT_FALSE(is_filled_triangle(FigureKind::last_ability));
    EXPECT_TRUE(is_filled_triangle(FigureKind::triangle_up));
}

// Takes both ends of each segment because a segment may run in either direction. An empty list
// gives the start value 1e9.
float min_x(const front::SegmentList& s) {
    float v = 1e9f;
    for (const auto& g : s) v = std::min({v, g.x0, g.x1});
    return v;
}
float max_x(const front::SegmentList& s) {
    float v = -1e9f;
    for (const auto& g : s) v = std::max({v, g.x0, g.x1});
    return v;
}

TEST(FigureSegments, TheExactFiguresHaveTheirSegments) {
    struct Case {
        std::uint8_t kind;
        std::size_t count;
    };
    // Circles cost 24, arcs one a 15 degrees, cubics 8.
    const Case cases[] = {
        {0, 16},  {10, 5},  {11, 3},  {13, 2},  {22, 2},  {23, 2},  {24, 1},  {25, 2},  {26, 2},  {33, 2},
        {45, 26}, {46, 26}, {47, 26}, {52, 21}, {60, 5},  {66, 5},  {74, 12}, {78, 120}, {88, 30}, {92, 72},
        // The mouse's quarter arcs come out at 7 steps in f32 (their turn rounds to just over
        // 90 degrees), its lower half at 12.
        {40, 31}, {37, 30},
    };
    for (const Case& c : cases) {
        // The cast makes the trace print a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(figure_segments(*figure_kind(c.kind)).size(), c.count);
    }
    EXPECT_EQ(figure_segments(FigureKind::minus), (front::SegmentList{{5, 12, 19, 12}}));
    const front::SegmentList& mount = figure_segments(FigureKind::mount);
    EXPECT_EQ(mount.front(), (front::PathSegment{7, 20, 7, 11}));
    // The start point is copied from the figure itself, so this checks just the end of the
    // segment.
    EXPECT_EQ(mount[12], (front::PathSegment{mount[12].x0, mount[12].y0, 17, 11}));  // the arch ends on its foot
    EXPECT_EQ(mount.back(), (front::PathSegment{15, 20, 19, 20}));
    const front::SegmentList& dots = figure_segments(FigureKind::dots);
    // A dot is a segment 0.01 long in x, not one of zero length.
    EXPECT_EQ(dots[1], (front::PathSegment{12, 12, 12.01f, 12}));
}

TEST(FigureSegments, MouseBodiesAndHatching) {
    const front::SegmentList& wheel = figure_segments(FigureKind::mouse_wheel);
    const front::SegmentList& scroll = figure_segments(FigureKind::mouse_scroll);
    EXPECT_FLOAT_EQ(min_x(wheel), 6.0f);
    EXPECT_FLOAT_EQ(max_x(wheel), 18.0f);
    // The same body about x = 9, then two chevrons out to 22.5.
    EXPECT_FLOAT_EQ(min_x(scroll), 3.0f);
    EXPECT_FLOAT_EQ(max_x(scroll), 22.5f);
    // Two chevrons of two segments each make the 4. This is an ASSERT because the loop below
    // indexes scroll by the size of wheel.
    ASSERT_EQ(scroll.size(), wheel.size() + 4);
    for (std::size_t i = 0; i < wheel.size(); ++i) {
        // Moving the body's centre from x = 12 to 9 shifts x by 3 and leaves y alone; the
        // tolerance allows for float rounding.
        EXPECT_NEAR(scroll[i].x0, wheel[i].x0 - 3.0f, 1e-5f) << i;
        EXPECT_NEAR(scroll[i].y1, wheel[i].y1, 1e-5f) << i;
    }
    EXPECT_EQ(scroll.back(), (front::PathSegment{20.5f, 17.5f, 22.5f, 15.5f}));

    // Nine hatching lines, all inside the hatched button.
    const front::SegmentList& plain = figure_segments(FigureKind::mouse);
    const front::SegmentList& left = figure_segments(FigureKind::mouse_left);
    const front::SegmentList& right = figure_segments(FigureKind::mouse_right);
    ASSERT_EQ(left.size(), plain.size() + 9);
    ASSERT_EQ(right.size(), plain.size() + 9);
    // The hatching follows the plain mouse's segments, so it starts at index plain.size(). One
    // index serves both lists because their sizes were asserted equal.
    for (std::size_t i = plain.size(); i < left.size(); ++i) {
        EXPECT_LE(std::max(left[i].x0, left[i].x1), 11.4f + 1e-5f);
        EXPECT_GE(std::min(left[i].x0, left[i].x1), 6.0f);
        EXPECT_GE(std::min(right[i].x0, right[i].x1), 12.6f - 1e-5f);
        EXPECT_LE(std::max(right[i].x0, right[i].x1), 18.0f);
    }
    // This line runs from right to left, which is why the bounds above take the min and max of
    // both ends.
    EXPECT_EQ(left.back(), (front::PathSegment{11.4f, 9.4f, 6.6f, 9.4f}));
}

TEST(FigureSegments, EveryFigureHasSegmentsInsideItsBox) {
    for (std::uint8_t k = 0; k <= 96; ++k) {
        SCOPED_TRACE(int(k));
        const front::SegmentList& segments = figure_segments(*figure_kind(k));
        EXPECT_FALSE(segments.empty());
        for (const front::PathSegment& s : segments) {
            for (const float v : {s.x0, s.y0, s.x1, s.y1}) {
                EXPECT_TRUE(std::isfinite(v));
                EXPECT_GE(v, 0.5f);
                EXPECT_LE(v, 23.5f);
            }
        }
    }
}

TEST(AbilityIcon, NamesAreComparedByteForByte) {
    for (const std::string name : {"Attack", "ATTACK", "attack ", "", "attac", "snare pulse", "tidal-aegis"}) {
        SCOPED_TRACE(name);
        // Starts with one segment, so a size of 1 afterwards shows that an unknown name neither
        // adds to the list nor clears it.
        front::SegmentList out{{1, 2, 3, 4}};
        ability_icon(name, out);
        EXPECT_EQ(out.size(), 1u);
    }
    for (std::uint8_t i = 0; i < kAbilityCount; ++i) {
        SCOPED_TRACE(std::string(ability_name(i)));
        front::SegmentList out;
        ability_icon(ability_name(i), out);
        // Ability i is figure kind 48 + i, so attack is 48, mend is 74 and arc_prism is 96.
        // Reordering the names would therefore move their kinds.
        EXPECT_EQ(out, figure_segments(static_cast<FigureKind>(48 + i)));
    }
    EXPECT_EQ(ability_name(0), "attack");
    EXPECT_EQ(ability_name(26), "mend");
    EXPECT_EQ(ability_name(48), "arc_prism");
}

}  // namespace
}  // namespace qm::icons
