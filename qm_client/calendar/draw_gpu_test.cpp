// test-labels: calendar gpu
// The calendar card on the validated software device, in the day and night themes: today's
// fill, the selected day's accent outline and a full moon's mark where the layout puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "qm_client/calendar/draw.hpp"
#include "qm_core/calendar.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::calendar {
namespace {

using front::testing::Pixel;

constexpr std::int64_t kShownFeb1st = 20485;

class CalendarCapture : public front::testing::FrontTest {
  protected:
    std::array<std::uint32_t, 2> size() const override { return {1280, 720}; }
};

bool near(const Pixel& p, const front::Colour& c, int tolerance) {
    for (int k = 0; k < 3; ++k) {
        if (std::abs(int{p[k]} - static_cast<int>(std::lround(c[k] * 255))) > tolerance) return false;
    }
    return true;
}

TEST_F(CalendarCapture, FebruaryByDayAndByNight) {
    // Today the 14th, the 10th selected, and a moon full at noon of the 20th.
    const double full = static_cast<double>(day_start(kShownFeb1st + 19) + 43200);
    CalendarState state{true, 2026, 2, kShownFeb1st + 9, std::nullopt};
    CalendarView view;
    view.surface = {1280, 720};
    view.left = 28;
    view.top = 28;
    view.content_width = 1224;
    view.content_height = 664;
    view.now = day_start(kShownFeb1st + 13) + 43200;
    view.utc_offset_known = true;
    view.moon_phases = [=](double t) {
        return std::array<double, 3>{0.0, std::max(1.0 - std::abs(t - full) / (86400.0 * 7), 0.0), 0.0};
    };
    for (const bool day : {true, false}) {
        SCOPED_TRACE(day ? "day" : "night");
        view.day = day;
        front::FrontFrame frame;
        frame.viewport = {1280, 720};
        frame.day = day;
        frame.world_style = true;
        frame.scene = 5;
        frame.backdrop_alpha = 0;
        frame.ornament_alpha = 0;
        const CalendarLayout l = draw_screen(frame, state, view);
        const auto captured = renderer().capture_rgba({std::cref(frame)});
        ASSERT_TRUE(captured) << captured.error();
        front::testing::write_review_png(*captured, day ? "day" : "night");
        const CalendarPalette& pal = palette(day);
        const auto at = [&](float x, float y) {
            return front::testing::pixel_at(*captured, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        };

        // Today's cell, below its texts.
        const DayCell& today = l.cells[13];
        const Pixel fill = at(today.x + today.width / 2, today.y + today.height - 4);
        EXPECT_TRUE(near(fill, pal.fill_today, 3)) << int{fill[0]} << "," << int{fill[1]} << "," << int{fill[2]};

        // The selected cell's outline in the accent colour along its left edge.
        const DayCell& selected = l.cells[9];
        bool outlined = false;
        for (float x = selected.x - 1; x <= selected.x + 2; ++x) {
            outlined = outlined || near(at(x, selected.y + selected.height / 2), pal.accent, 12);
        }
        EXPECT_TRUE(outlined);

        // The full moon's mark in the top right corner of the 20th.
        const DayCell& moon = l.cells[19];
        const float tu = view.text_scale * view.unit;
        const float cx = moon.x + moon.width - 5 * view.unit - 3.2f * tu;
        const float cy = moon.y + 5 * view.unit + 3.2f * tu;
        const Pixel mark = at(cx, cy);
        EXPECT_TRUE(near(mark, pal.full_moon, 12)) << int{mark[0]} << "," << int{mark[1]} << "," << int{mark[2]};
        // And none on the 19th.
        const DayCell& before = l.cells[18];
        EXPECT_FALSE(near(at(before.x + before.width - 5 * view.unit - 3.2f * tu, cy), pal.full_moon, 12));
    }
}

}  // namespace
}  // namespace qm::calendar
