// test-labels: icons gpu
// Every figure kind and every cursor drawn by the front shader, kept as review pictures, with
// probes of a few strokes.
#include <gtest/gtest.h>

#include <cmath>

#include "qm_render/front/cursor.hpp"
#include "qm_render/front/cursor_layer.hpp"
#include "qm_render/front/marks.hpp"
#include "qm_render/front/palette.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::front {
namespace {

using testing::Pixel;
using testing::pixel_at;

class FigureCapture : public testing::FrontTest {
protected:
    std::array<std::uint32_t, 2> size() const override { return {640, 560}; }
};

constexpr float kCell = 56.0f;
constexpr float kMark = 48.0f;
constexpr Colour kMarkWhite{1, 1, 1, 1};

Point cell_of(int kind) { return {4 + kCell * static_cast<float>(kind % 11), 4 + kCell * static_cast<float>(kind / 11)}; }

// The pixel holding the point (x, y) of a figure's 24-unit box in the mark of `kind`.
Pixel figure_pixel(const FrontCapture& capture, int kind, float x, float y) {
    const Point at = cell_of(kind);
    const float k = kMark / 24.0f;
    return pixel_at(capture, static_cast<std::uint32_t>(at[0] + x * k), static_cast<std::uint32_t>(at[1] + y * k));
}

TEST_F(FigureCapture, EveryFigureKindDraws) {
    FrontFrame frame;
    frame.viewport = {640, 560};
    frame.still = true;
    frame.clock = 0.0;
    frame.backdrop_alpha = 0.0f;  // the probes read the marks over a black target
    for (int kind = 0; kind <= 100; ++kind) {
        FrontMark m;
        m.kind = static_cast<std::uint8_t>(kind);
        m.position = cell_of(kind);
        m.size = kMark;
        m.colour = kMarkWhite;
        frame.marks.push_back(m);
    }
    auto capture = renderer().capture_rgba({std::cref(frame)});
    ASSERT_TRUE(capture.has_value()) << capture.error();
    testing::write_review_png(*capture);

    // The plus: its bars and their crossing are white, the corners of its box black.
    for (const Point p : {Point{12, 12}, {12, 6}, {18, 12}, {12, 18.5f}})
        EXPECT_EQ(figure_pixel(*capture, 23, p[0], p[1]), (Pixel{255, 255, 255, 255})) << p[0] << ", " << p[1];
    EXPECT_EQ(figure_pixel(*capture, 23, 7, 7), (Pixel{0, 0, 0, 255}));
    // The clock: its rim at the top and left, both hands, nothing between.
    for (const Point p : {Point{12, 3}, {3, 12}, {12, 8}, {14.5f, 12}})
        EXPECT_EQ(figure_pixel(*capture, 47, p[0], p[1]), (Pixel{255, 255, 255, 255})) << p[0] << ", " << p[1];
    for (const Point p : {Point{8, 8}, {15, 16}, {12, 15}})
        EXPECT_EQ(figure_pixel(*capture, 47, p[0], p[1]), (Pixel{0, 0, 0, 255})) << p[0] << ", " << p[1];
    // Every kind leaves some ink in its cell.
    for (int kind = 0; kind <= 100; ++kind) {
        const Point at = cell_of(kind);
        int lit = 0;
        for (std::uint32_t y = 0; y < kMark; ++y)
            for (std::uint32_t x = 0; x < kMark; ++x)
                lit += pixel_at(*capture, static_cast<std::uint32_t>(at[0]) + x, static_cast<std::uint32_t>(at[1]) + y)[0] > 128;
        EXPECT_GT(lit, 20) << "kind " << kind;
    }
    // The filled triangle pointing right is solid in its middle.
    EXPECT_EQ(figure_pixel(*capture, 98, 12, 12), (Pixel{255, 255, 255, 255}));
}

TEST_F(FigureCapture, EveryCursorAndBadgeDraws) {
    GlyphAtlas& atlas = renderer().glyph_atlas();
    std::vector<VectorInstance> instances;
    FrontFrame frame;
    frame.viewport = {640, 560};
    const auto add = [&](std::uint8_t kind, std::uint8_t badge, Point at) {
        FrontCursor c;
        c.kind = kind;
        c.badge = badge;
        c.size = 48;
        c.position = at;
        c.outline = rgb255(245, 240, 234);
        c.fill = rgb255(10, 26, 42);
        frame.cursor = c;
        auto done = push_cursor(instances, frame, atlas, 1.0f);
        ASSERT_TRUE(done.has_value()) << done.error();
    };
    // A light backing so that the outline shows, then one row of kinds and two of badges.
    VectorInstance backing;
    backing.rect = {0, 0, 640, 560};
    backing.color = rgb255(96, 120, 140);
    backing.style = {8, 0, 0, 0};
    instances.push_back(backing);
    const std::uint8_t kinds[] = {0, 1, 2, 3, 5, 6};
    for (int i = 0; i < 6; ++i) add(kinds[i], 2, {30 + 70.0f * static_cast<float>(i), 30});
    for (std::uint8_t badge = 0; badge < cursor::kBadgeCount; ++badge) {
        add(0, badge, {30 + 56.0f * badge, 130});
        add(1, badge, {30 + 56.0f * badge, 210});
    }
    const FrontCapture capture = testing::capture_build(renderer(), testing::instance_build(instances, {640, 560}));
    ASSERT_FALSE(capture.pixels.empty());
    // Kind 2 at 48 pixels: a unit is 1.5 pixels, the hot spot (7, 6) units sits on the pointer,
    // the arrow's inside (9.5, 12.5) units is fill.
    const auto unit_pixel = [&](Point at, float ux, float uy) {
        return pixel_at(capture, static_cast<std::uint32_t>(at[0] - 7 * 1.5f + (ux + 2) * 1.5f),
                        static_cast<std::uint32_t>(at[1] - 6 * 1.5f + (uy + 2) * 1.5f));
    };
    const Pixel inside = unit_pixel({170, 30}, 9.5f, 12.5f);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(inside[c], (std::array{10, 26, 42})[c], 2);
    // Kind 1's badge 2: the X's crossing in its red.
    const Pixel x = unit_pixel({100, 30}, 22.5f, 22.5f);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(x[c], (std::array{217, 122, 102})[c], 2);
}

}  // namespace
}  // namespace qm::front
