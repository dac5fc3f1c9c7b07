#pragma once

// The calendar screen's card: a header with the close button, a title row with the month
// before and after and the today button, the weekday heads, the month's grid of days, a
// legend and the details of the selected day, beside the grid in a wide window and below it
// in a tall handheld one. Laid out from the state and the view every frame; the walk keeps
// the last layout for the next press. Lengths are physical pixels.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qm_client/calendar/days.hpp"
#include "qm_client/ui/rect.hpp"
#include "qm_client/ui/widget_hit.hpp"
#include "qm_formats/festival.hpp"

namespace qm::calendar {

struct DayCell {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    std::int64_t day = 0;  // day number; 0 for a placeholder
};

struct CalendarLayout {
    std::vector<DayCell> cells;  // the month's days in order, or 42 placeholders while reading
    ui::Rect card, close, before, after, today, title, weekdays, legend, details;
    bool wide = false;  // details beside the grid
    bool reading = false;
};

// Kept in the walk; the walk's input opens, steps and closes it.
struct CalendarState {
    bool open = false;
    std::int64_t year = 1970;
    std::uint8_t month = 1;
    std::int64_t selected_day = 0;
    // The last frame's layout, for the presses of the next; dropped on closing.
    std::optional<CalendarLayout> layout;
};

struct CalendarView {
    bool utc_offset_known = false;
    std::int32_t utc_offset = 0;  // seconds east of UTC
    std::vector<formats::Festival> festivals;
    std::vector<SpecialEvent> events;
    MoonPhases moon_phases;
    std::array<float, 2> surface{};
    float left = 0.0f;
    float top = 0.0f;
    float content_width = 0.0f;
    float content_height = 0.0f;
    std::int64_t now = 0;  // the world's present, Unix seconds
    bool pointer_present = false;
    ui::Point pointer;
    float unit = 1.0f;
    float text_scale = 1.0f;
    float touch_min = 0.0f;
    bool day = false;
    bool reading = false;  // the world's time is not known yet
    bool clock_12_hour = false;
    bool pressed = false;
    std::uint8_t device_class = 0;  // 0 desktop, 1 television, 2 handheld with a system safe area
    std::uint8_t input_kind = 0;    // 1 gamepad, 2 remote, 3 touch
};

CalendarLayout layout(const CalendarState& state, const CalendarView& view);

// The layout as hit regions: the card outside, the close button inside, the month before,
// the month after and today as the buttons, and the day cells by day number (none while
// reading). `ui::widget_hit_test` then gives 0 close, 1 month before, 2 month after, 3 today,
// 4 a day and 5 the rest of the card.
ui::HitLayout regions(const CalendarLayout& layout);

// The day number a day cell's hit carries, and back.
inline std::uint64_t cell_id(std::int64_t day) { return static_cast<std::uint64_t>(day); }
inline std::int64_t cell_day(std::uint64_t id) { return static_cast<std::int64_t>(id); }

}  // namespace qm::calendar
