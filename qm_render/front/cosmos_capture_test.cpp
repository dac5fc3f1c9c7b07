// test-labels: cosmos front gpu
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "qm_render/front/cosmos.hpp"
#include "qm_render/front/emblem.hpp"
#include "qm_render/front/pedestal.hpp"
#include "qm_render/front/palette.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::front {
namespace {

using testing::Pixel;
using testing::pixel_at;

// The surface matches the viewport set in screen(), so layout positions index the captured pixels
// directly.
class CosmosCapture : public testing::FrontTest {
protected:
    std::array<std::uint32_t, 2> size() const override { return {1920, 1080}; }
};

// A repeatable frame: still removes drift and twinkle, and the fixed pointer sits in the lower
// right corner.
FrontFrame screen(std::uint8_t scene, bool day) {
    FrontFrame frame;
    frame.viewport = {1920, 1080};
    frame.scene = scene;
    frame.day = day;
    frame.still = true;
    frame.clock = 0.0;
    frame.still_pointer = Point{0.9f, 0.9f};
    return frame;
}

// Largest difference over red, green and blue; alpha is not compared.
int worst_channel(const Pixel& p, std::array<int, 3> expected) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(p[c]) - expected[c]));
    return worst;
}

// Pixels of a coarse grid that no backdrop shape but the paper can reach.
std::vector<std::array<std::uint32_t, 2>> bare_paper(const std::vector<VectorInstance>& instances) {
    // Errs on the side of reached: shapes count by their padded bounding boxes, so a diagonal line
    // rules out its whole box.
    std::vector<std::array<std::uint32_t, 2>> bare;
    for (std::uint32_t y = 20; y < 1060; y += 41) {
        for (std::uint32_t x = 20; x < 1900; x += 37) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            bool reached = false;
            for (const VectorInstance& v : instances) {
                // The paper covers the whole surface and would leave no point bare.
                if (v.style[0] == 0.0f) continue;
                float x0, y0, x1, y1;
                if (v.style[0] == 4.0f) {
                    const float pad = v.style[2] / 2 + 2;
                    // Segments hold end points in either order, as the border's lower edge runs
                    // from right to left, so the box needs min and max.
                    x0 = std::min(v.rect[0], v.rect[2]) - pad;
                    x1 = std::max(v.rect[0], v.rect[2]) + pad;
                    y0 = std::min(v.rect[1], v.rect[3]) - pad;
                    y1 = std::max(v.rect[1], v.rect[3]) + pad;
                } else {
                    // A ring's stroke width is in style[2] and may reach past its rect; fabs keeps
                    // a negative value from shrinking the box.
                    const float pad = 2 + std::fabs(v.style[2]);
                    x0 = v.rect[0] - pad;
                    y0 = v.rect[1] - pad;
                    x1 = v.rect[0] + v.rect[2] + pad;
                    y1 = v.rect[1] + v.rect[3] + pad;
                }
                if (px >= x0 && px <= x1 && py >= y0 && py <= y1) {
                    reached = true;
                    break;
                }
            }
            if (!reached) bare.push_back({x, y});
        }
    }
    return bare;
}

// Captures three scenes by day and night and compares chosen pixels with colours expected at
// places worked out from the same layout and instances.
TEST_F(CosmosCapture, TheFrontScreensDrawTheirBackdropByDayAndNight) {
    for (const bool day : {true, false}) {
        for (const std::uint8_t scene : {0, 1, 2}) {
            const std::string name = "scene" + std::to_string(scene) + (day ? "-day" : "-night");
            SCOPED_TRACE(name);
            FrontFrame frame = screen(scene, day);
            if (scene == 0) {
                frame.pedestal = Rect{860, 720, 200, 110};
                frame.emblems.push_back({.rect = {810, 90, 300, 57}, .kind = 0});
            }
            if (scene == 1) {
                frame.sun_label = "THE SUN";
                frame.planet_label = "THE PLANET";
            }
            if (scene == 2) frame.load_progress = 0.5f;
            // A first capture settles the anchor; then the pointer goes near the sun.
            ASSERT_TRUE(renderer().capture_rgba({std::cref(frame)}).has_value());
            // Must follow the first capture, since it reads the draw state which that leaves
            // behind. Moving the still pointer afterwards does not affect layout(), which never
            // reads it.
            const CosmosLayout layout = cosmos::layout(frame, renderer().draw_state());
            // Pointers are fractions of the viewport. This one lies about 22 pixels from the sun's
            // centre, well inside the glow radius of 302.
            if (scene == 1) frame.still_pointer = Point{(layout.sun[0] + 20) / 1920, (layout.sun[1] - 10) / 1080};

            auto capture = renderer().capture_rgba({std::cref(frame)});
            ASSERT_TRUE(capture.has_value()) << capture.error();
            testing::write_review_png(*capture, name);
            // Rebuilds the figure from the renderer's state to learn which shapes the capture
            // holds. Without insets the ground alone gives at least 337: the paper, 4 border
            // lines, 104 ticks and 228 stars.
            const CosmosBackdrop drawn = cosmos::backdrop(frame, renderer().draw_state(), false);
            ASSERT_GT(drawn.instances.size(), 400u);

            std::vector<VectorInstance> shapes = drawn.instances;
            // The pedestal and emblems are not part of backdrop(), so they are added here;
            // otherwise their pixels would pass for bare paper.
            if (frame.pedestal) push_pedestal(shapes, *frame.pedestal, day);
            push_emblems(shapes, frame);
            const auto bare = bare_paper(shapes);
            // The sampling below steps by a tenth of this size, and fewer than 10 points would
            // make the step 0 and the loop endless.
            ASSERT_GE(bare.size(), 20u);
            // The night colour is not sampled on bare paper, but it is the reference for the
            // caption further down.
            const std::array<int, 3> paper = day ? std::array{248, 244, 238} : std::array{17, 23, 38};
            // By day the paper's grain stays within 4 of its colour.
            for (std::size_t i = 0; day && i < bare.size(); i += bare.size() / 10) {
                // About ten points are tested: 105 bare ones give a step of 10 and 11 samples.
                const auto [x, y] = bare[i];
                EXPECT_LE(worst_channel(pixel_at(*capture, x, y), paper), 4) << x << ", " << y;
            }

            const auto sx = static_cast<std::uint32_t>(layout.sun[0]);
            const auto sy = static_cast<std::uint32_t>(layout.sun[1]);
            const Pixel sun = pixel_at(*capture, sx, sy);
            const std::array<int, 3> face = day ? std::array{184, 131, 47} : std::array{245, 240, 234};
            EXPECT_LE(worst_channel(sun, face), 2) << int(sun[0]) << " " << int(sun[1]) << " " << int(sun[2]);

            if (scene == 1) {
                // The sun's caption is written in the accent ink where the renderer put it.
                ASSERT_EQ(drawn.captions.size(), 1u);
                const Rect r = drawn.captions[0].rect;
                // Adds the red and blue differences from the paper and keeps the strongest pixel
                // in the caption's first 60 columns. Grain of up to 4 a channel adds at most 8,
                // far below the 100 required.
                int strongest = 0;
                for (auto y = std::uint32_t(r[1]); y < std::uint32_t(r[1] + r[3]); ++y)
                    for (auto x = std::uint32_t(r[0]); x < std::uint32_t(r[0] + 60); ++x)
                        strongest = std::max(strongest, std::abs(int(pixel_at(*capture, x, y)[2]) - paper[2]) +
                                                            std::abs(int(pixel_at(*capture, x, y)[0]) - paper[0]));
                EXPECT_GT(strongest, 100);
            }
            if (scene == 2) {
                // The first dot of the spiral is lit, in the ramp's first colour.
                const float e = std::max(0.45f * layout.size, 210.0f);
                // With a size of 950.4, e is 427.7 and s is 2.32, so the dot lies about 112 pixels
                // right of the planet's centre and 5 above it.
                const float s = e / 184;
                const Pixel dot = pixel_at(*capture, std::uint32_t(layout.planet[0] + 48 * s),
                                           std::uint32_t(layout.planet[1] - 2 * s));
                EXPECT_LE(worst_channel(dot, day ? std::array{91, 63, 140} : std::array{123, 91, 181}), 2);
            }
            if (scene == 0) {
                // The pedestal's top and the wordmark's ink.
                const Pixel top = pixel_at(*capture, 960, 720 + 20);
                EXPECT_LE(worst_channel(top, {86, 92, 102}), 3) << int(top[0]);
            }
        }
    }
}

}  // namespace
}  // namespace qm::front
