// test-labels: hud_review gpu faults
// A review picture captured as the review tool writes it, read back: the prompt pill's border
// shows the painter's control border over what lies under it, not the darker chip border.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "qm_client/desktop/testing/pictures.hpp"
#include "qm_client/hud/layout/frame.hpp"
#include "qm_client/hud/parts/painter.hpp"
#include "qm_client/hud/review/batch.hpp"
#include "qm_client/hud/review/cases.hpp"
#include "qm_client/hud/review/frame.hpp"
#include "qm_client/hud/review/scene.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/front/front_renderer.hpp"

namespace qm::desktop {
namespace {

float linear_of(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float srgb_of(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f; }

// `over` laid on the 8-bit sRGB pixel `under` as the renderer blends, in linear light.
std::array<float, 3> laid_over(const std::array<float, 3>& under, const front::Colour& over) {
    std::array<float, 3> out{};
    for (int k = 0; k < 3; ++k) {
        const float lin = linear_of(under[k] / 255.0f) * (1 - over[3]) + linear_of(over[k]) * over[3];
        out[k] = 255.0f * srgb_of(lin);
    }
    return out;
}

float channel_gap(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    float d = 0;
    for (int k = 0; k < 3; ++k) d = std::max(d, std::fabs(a[k] - b[k]));
    return d;
}

TEST(ReviewBorderCapture, ThePromptPillsBorderShowsThePaintersControlBorder) {
    // The TV case at the largest HUD size: its unit is wide enough for a border pixel that is
    // all border.
    review::InteractiveMetrics m = review::interactive_metrics(2);
    m.metrics.hud_scale = 1.5f;
    const auto w = static_cast<std::uint32_t>(m.metrics.size[0]);
    const auto h = static_cast<std::uint32_t>(m.metrics.size[1]);
    auto renderer = front::create_front_renderer(w, h);
    ASSERT_TRUE(renderer.has_value()) << renderer.error();
    const qm::testing::TempFolder folder;
    for (const bool day : {true, false}) {
        SCOPED_TRACE(day ? "day" : "night");
        const world_hud::WorldHudState state = review::sample_scene(m.metrics);
        const auto path = folder.path() / (day ? "day.png" : "night.png");
        std::FILE* printed = std::tmpfile();
        const review::Outcome done = review::capture_to_file(*renderer, m.metrics, day, state, path, printed);
        std::fclose(printed);
        ASSERT_TRUE(done.has_value()) << done.error();
        const auto picture = desktop_testing::read_png(path);
        ASSERT_TRUE(picture.has_value());

        // The same frame again, to find the pill and to see what lies under its border.
        hud_layout::HudMetrics metrics = m.metrics;
        front::FrontFrame frame = review::scene_frame(metrics, day, state);
        const hud_layout::HudFrame hud = hud_layout::hud_frame(metrics);
        ASSERT_TRUE(hud.center_pill.has_value());
        const hud_layout::Rect pill = *hud.center_pill;
        const auto found = std::ranges::find_if(frame.surfaces, [&](const front::FrontSurface& s) {
            return s.border_width > 0 && std::fabs(s.rect[0] - pill.x) < 0.01f && std::fabs(s.rect[1] - pill.y) < 0.01f &&
                   std::fabs(s.rect[2] - pill.width) < 0.01f;
        });
        ASSERT_NE(found, frame.surfaces.end());
        const float border = found->border_width;
        ASSERT_GE(border, 2.2f) << "a pixel wholly inside the border";
        found->fill[3] = 0;
        found->border[3] = 0;
        auto bare = renderer->capture_rgba({std::cref(frame)});
        ASSERT_TRUE(bare.has_value()) << bare.error();

        // A pixel on the left border at mid height, its centre 0.65 to 1.65 px inside the edge:
        // wholly covered and wholly border.
        const auto x = static_cast<std::uint32_t>(std::ceil(pill.x + 0.15f));
        const auto y = static_cast<std::uint32_t>(pill.y + pill.height / 2);
        ASSERT_LT(y, picture->height);
        const std::array<std::uint8_t, 3> pixel = picture->at(static_cast<float>(x), static_cast<float>(y));
        const std::array<float, 3> seen{float(pixel[0]), float(pixel[1]), float(pixel[2])};
        const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 4;
        const std::array<float, 3> under{float(bare->pixels[at]), float(bare->pixels[at + 1]), float(bare->pixels[at + 2])};
        const parts::HudTheme& theme = parts::theme_for(day);
        const std::array<float, 3> control = laid_over(under, theme.control_edge);
        const std::array<float, 3> chip = laid_over(under, theme.edge);
        EXPECT_LE(channel_gap(seen, control), 3.0f) << seen[0] << " " << seen[1] << " " << seen[2];
        EXPECT_GE(channel_gap(seen, chip), 8.0f) << "the chip border would show apart";
    }
}

}  // namespace
}  // namespace qm::desktop
