#pragma once

// The calendar card drawn into the frame the walk's HUD step composes: card and header, the
// title row's buttons, the month's day cells with their game days and marks, the legend and
// the selected day's details (date, game days, festival, moons, special events).

#include "qm_client/calendar/layout.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::calendar {

// The colours of one theme that the calendar uses.
struct CalendarPalette {
    front::Colour fill_hover, fill_button, fill_pressed, ink, ink_soft, ink_muted, edge_disabled, accent, fill_today;
    front::Colour full_moon;  // the HUD accents' full-moon mark
    front::SurfaceShadow shadow;
};
const CalendarPalette& palette(bool day);

// Appends the card's items to `frame` and returns the layout it drew, which replaces the one
// the state keeps.
CalendarLayout draw_screen(front::FrontFrame& frame, const CalendarState& state, const CalendarView& view);

}  // namespace qm::calendar
