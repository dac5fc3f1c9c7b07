// test-labels: settings_page gpu
// The settings panel over the world drawn offscreen by day and by night, in one and in two
// columns, kept as review pictures and probed where the selected segment and the switches
// stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/pass.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/front/layout/settings_page.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::front::settings_page {
namespace {

using front::testing::FrontTest;
using front::testing::Pixel;
using front::testing::pixel_at;
using Harness = front::testing::Harness;
using K = ActionKind;

class SettingsPanel : public FrontTest {
protected:
    // Start size of the render target; the test resizes it for each look, and two of the four
    // looks are half this width.
    std::array<std::uint32_t, 2> size() const override { return {1280, 900}; }
};

// The largest difference in any one of the first three channels, so alpha plays no part: (10, 20,
// 30) against (12, 50, 30) gives 30.
int distance(const Pixel& a, const Pixel& b) {
    int d = 0;
    for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return d;
}

// A Colour holds its channels as 0 to 1, so each is scaled to 0 to 255 and rounded before
// comparing: 0.5 becomes 128.
int distance(const Pixel& p, const Colour& c) {
    int d = 0;
    for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(p[i]) - int(std::lround(c[i] * 255.0f))));
    return d;
}

// Rounds to the nearest pixel. The casts are unsigned, so a negative coordinate would wrap to a
// huge index; callers pass points inside the card.
Pixel at(const FrontCapture& capture, float x, float y) {
    return pixel_at(capture, std::uint32_t(std::lround(x)), std::uint32_t(std::lround(y)));
}

TEST_F(SettingsPanel, SelectedSegmentsAndOnSwitchesStandOutByDayAndNight) {
    struct Look {
        std::string name;
        float width;
        std::uint8_t columns;
        bool day;
    };
    const std::vector<Look> looks{{"two_columns_day", 1280, 2, true},
                                  {"two_columns_night", 1280, 2, false},
                                  {"one_column_day", 640, 1, true},
                                  {"one_column_night", 640, 1, false}};
    Harness h;
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        Front f = h.make({});
        f.window_size = {look.width, 900};
        f.screen = FrontScreen::Settings;
        f.over_the_world = true;
        f.signed_in = true;
        f.account_number = 7;
        f.account_name = "Ada";
        f.settings.theme = look.day ? settings::Theme::day : settings::Theme::night;
        // The target has to match the window size just given to the front, because the probes
        // below use layout coordinates directly as pixel positions.
        renderer().resize(std::uint32_t(look.width), 900);

        // The regions come from this layout and the pixels from f.frame(). Nothing in the front
        // changes between the two calls, so the rectangles describe what is captured.
        const PageLayout page = layout(f);
        ASSERT_EQ(page.columns, look.columns);
        const FrontFrame frame = f.frame();
        EXPECT_TRUE(frame.day == look.day);
        auto captured = renderer().capture_rgba({std::cref(frame)});
        ASSERT_TRUE(captured.has_value()) << captured.error();
        ASSERT_EQ(captured->width, std::uint32_t(look.width));
        front::testing::write_review_png(*captured, look.name);
        const layout::Palette pal = layout::palette(look.day);

        // The card's fill in its padding.
        const Rect card = frame.surfaces.front().rect;
        // The probe lies 8 pixels in from the card's left edge, half way down. The tolerance of 8
        // is in steps of 255.
        EXPECT_LE(distance(at(*captured, card[0] + 8, card[1] + card[3] / 2), pal.surface), 8);

        const std::vector<FrontAction> actions = layout::screen_actions(f);
        const float t = page.scale;
        const float z_button = sizes(t, f.settings.text_scale).button;
        // The theme row: day (selected by day) or night (selected by night) against its neighbour.
        const Rect theme = page.rects[*action_index(actions, FrontAction::plain(K::Theme))];
        // Three equal segments in the order day, night, system, hence the indices 0 and 1 used for
        // the selected one and its neighbour.
        const float seg = theme[2] / 3.0f;
        const float cy = theme[1] + theme[3] / 2.0f;
        // The 3t inset plus half the pill's height: with t = 1 and a button of 28 that is 3 + 11 =
        // 14 pixels from the segment's left edge.
        const float cap = 3.0f * t + (z_button - 6.0f * t) / 2.0f;  // the pill's round end, clear of the text
        const int selected = look.day ? 0 : 1;
        const int other = look.day ? 1 : 0;
        const Pixel on_pill = at(*captured, theme[0] + selected * seg + cap, cy);
        const Pixel beside = at(*captured, theme[0] + other * seg + cap, cy);
        EXPECT_LE(distance(on_pill, pal.accent), 12);
        EXPECT_GE(distance(on_pill, beside), 40);

        // Own name off, other players' names on: their tracks differ in the middle.
        const Rect own = page.rects[*action_index(actions, FrontAction::setting_toggle(0))];
        const Rect players = page.rects[*action_index(actions, FrontAction::setting_toggle(1))];
        // Probes 25t from the region's left edge at half its height, the same spot for both
        // switches, so a difference in colour comes from their state.
        const auto track_middle = [&](const Rect& r) {
            return at(*captured, r[0] + 8.0f * t + 17.0f * t, r[1] + r[3] / 2.0f);
        };
        const Pixel off = track_middle(own);
        const Pixel on = track_middle(players);
        EXPECT_LE(distance(on, pal.accent), 12);
        EXPECT_LE(distance(off, pal.line), 12);
        // The two checks above would also hold if the palette's accent and line colours were
        // nearly alike; this one requires that the states can be told apart.
        EXPECT_GE(distance(on, off), 40);
    }
}

}  // namespace
}  // namespace qm::front::settings_page
