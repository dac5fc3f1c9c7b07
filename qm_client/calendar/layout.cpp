/*
 * Works out where the parts of the calendar card go, without drawing anything, and turns the
 * result into regions for hit testing. layout() settles widths and row heights first, then the
 * card's height, then its top, and places the parts from that top. While the view is still
 * reading, it fits the card to the area and swaps the month's cells for placeholders. regions()
 * works from a finished layout, so drawing and pointer agree as long as both use the same one.
 */
#include "qm_client/calendar/layout.hpp"

#include <algorithm>
#include <cmath>

#include "qm_client/strings/strings.hpp"
#include "qm_core/calendar.hpp"
#include "qm_render/front/text.hpp"

namespace qm::calendar {

namespace {

// Sizes may come out NaN from a broken view; max and min then keep the other operand.
float most(float a, float b) { return std::fmax(a, b); }
float least(float a, float b) { return std::fmin(a, b); }

}  // namespace

// Lengths mix three measures: `u` for gaps, `tu` for what grows with the text, and `m` as the
// least size of things to be touched.
CalendarLayout layout(const CalendarState& state, const CalendarView& view) {
    const float u = view.unit;
    const float tu = view.text_scale * u;
    const float m = view.touch_min;
    const bool handheld = view.device_class == 2;
    const std::uint8_t month = std::clamp<std::uint8_t>(state.month, 1, 12);

    // Sizes.
    const float card_width = handheld ? view.content_width : least(view.content_width, 720 * tu);
    // Only a handheld with a surface taller than wide stacks grid and details; a square one stays
    // wide. Written as a negated comparison, a NaN size also counts as wide.
    const bool wide = !handheld || !(view.surface[1] > view.surface[0]);
    const float hb = most(28 * tu, m);
    const float inner = card_width - 24 * u;
    const float grid = wide ? 0.5414f * inner : inner;
    const float card_x = view.left + (view.content_width - card_width) * 0.5f;
    const float x0 = card_x + 12 * u;
    const std::int64_t days = days_in_month(state.year, month);
    const std::int64_t first = days_from_civil(state.year, month, 1);
    const std::int64_t lead = weekday(first);
    // Rounds up to whole weeks: 28 days need 4 rows with no lead and 5 with a lead of 1; 31 days
    // with a lead of 6 need 6.
    const std::int64_t rows = (days + lead + 6) / 7;
    const auto rows_f = static_cast<float>(rows);
    const float cell_height = most(44 * tu, m);
    const float cell_width = (grid - 6 * 4 * u) / 7;
    const float title_height = most(hb, 40 * tu);
    // These terms mirror the offsets used for title, weekdays, cells and legend below, and `need`
    // repeats part of them. A changed gap must be changed in each place.
    const float grid_height = 8 * u + title_height + 16 * tu + 4 * u + rows_f * cell_height + (rows_f - 1) * 4 * u +
                              8 * u + 18 * tu;
    const float details_height = 24 * u + 234 * tu;
    const float body = wide ? most(grid_height, details_height) : 8 * u + grid_height + details_height;
    const float card_height = 12 * u + hb + 8 * u + body + 12 * u;

    // The card's top.
    const float ch = view.content_height;
    float y0 = 0;
    if (card_height <= ch) {
        // A handheld's card sits at the bottom of the area, others in the middle: with 664 of
        // height and a card of 500, the top moves down by 164 or 82.
        y0 = view.top + most(0, ch - card_height) * (handheld ? 1.0f : 0.5f);
    } else {
        // Moved up just far enough for the selected day's row, and 8u below it, to show.
        const std::int64_t into = saturating_add(lead, saturating_add(state.selected_day, -first));
        // A selected day outside the month falls back to the first or last row. Inside it, a lead
        // of 3 and the 14th give 16 / 7, row 2.
        const std::int64_t row = into < 0 ? 0 : std::min(into / 7, rows - 1);
        const auto r = static_cast<float>(row);
        const float need = most((12 * u + hb + 8 * u) + title_height + 8 * u + 16 * tu + 4 * u +
                                    (r + 1) * cell_height + r * 4 * u + 8 * u - ch,
                                0);
        // Capped so the card's bottom never rises above the area's. A card of 480 in 300 moves up
        // by 58 if that is needed, but by 180 at most.
        y0 = view.top - least(card_height - ch, need);
    }

    CalendarLayout out;
    out.wide = wide;
    out.reading = view.reading;
    out.card = {card_x, y0, card_width, card_height};
    out.close = {card_x + card_width - 12 * u - hb, y0 + 12 * u, hb, hb};
    const float row_top = y0 + 12 * u + hb + 8 * u;
    const float button_y = row_top + (title_height - hb) * 0.5f;
    const float today_width =
        most(24 * u + text::measure_width(strings::text("calendar_today"), 15 * tu, text::FontChoice::InterMedium, 0), m);
    const float grid_right = x0 + grid;
    out.before = {x0, button_y, hb, hb};
    out.today = {grid_right - today_width, button_y, today_width, hb};
    out.after = {grid_right - today_width - 8 * u - hb, button_y, hb, hb};
    const float title_x = x0 + hb + 8 * u;
    // Kept at 1 or more when the buttons leave no room between them.
    out.title = {title_x, row_top, most(out.after.x - 8 * u - title_x, 1), title_height};
    out.weekdays = {x0, row_top + title_height + 8 * u, grid, 16 * tu};
    const float y1 = row_top + title_height + 8 * u + 16 * tu + 4 * u;
    out.legend = {x0, y1 + rows_f * cell_height + (rows_f - 1) * 4 * u + 8 * u, grid, 18 * tu};
    out.details = wide ? ui::Rect{grid_right + 16 * u, row_top, inner - grid - 16 * u, most(grid_height, details_height)}
                       : ui::Rect{x0, row_top + grid_height + 8 * u, inner, details_height};

    if (!view.reading) {
        out.cells.reserve(static_cast<std::size_t>(std::max<std::int64_t>(days, 0)));
        for (std::int64_t j = 0; j < days; ++j) {
            // With a lead of 3, the fifth day (j = 4) lands in column 0 of row 1.
            const auto column = static_cast<float>((lead + j) % 7);
            const auto row = static_cast<float>((lead + j) / 7);
            out.cells.push_back(DayCell{x0 + column * (cell_width + 4 * u), y1 + row * (cell_height + 4 * u), cell_width,
                                        cell_height, saturating_add(first, j)});
        }
        return out;
    }

    // Reading: the card fits the area and the grid waits as placeholders.
    const float shown_height = least(card_height, ch);
    const float shown_y = view.top + (ch - shown_height) * 0.5f;
    // The buttons were placed from `y0`; this carries them along to the recentred card.
    const float dy = shown_y - y0;
    out.card = {card_x, shown_y, card_width, shown_height};
    for (ui::Rect* r : {&out.close, &out.before, &out.after, &out.today}) r->y += dy;
    const float reading_width =
        text::measure_width(strings::text("calendar_reading"), 15 * tu, text::FontChoice::InterRegular, 0);
    // The reading text takes the title's place if it fits there, otherwise a line of its own below
    // the buttons.
    if (reading_width <= out.title.width) {
        out.title.y += dy;
    } else {
        out.title = {x0, out.before.y + hb + 8 * u, inner, 20 * u};
    }
    const float top = out.title.y + out.title.height + 8 * u;
    const float room = most(shown_y + shown_height - 12 * u - top, 0);
    // Six rows share the room left by five gaps: 260 at unit 1 gives 40 each. Too little room
    // gives 0, not a negative height.
    const float h = least(most((room - 5 * 4 * u) / 6, 0), cell_height);
    out.cells.reserve(42);
    for (int k = 0; k < 42; ++k) {
        out.cells.push_back(DayCell{x0 + static_cast<float>(k % 7) * (cell_width + 4 * u),
                                    top + static_cast<float>(k / 7) * (h + 4 * u), cell_width, h, 0});
    }
    return out;
}

// The order of the buttons is their index for whoever reads the hits. Placeholders are left out
// because they all carry day 0 and would share one id.
ui::HitLayout regions(const CalendarLayout& layout) {
    ui::HitLayout hit;
    hit.outer = layout.card;
    hit.inner = layout.close;
    hit.buttons = {layout.before, layout.after, layout.today};
    if (!layout.reading) {
        hit.cells.reserve(layout.cells.size());
        for (const DayCell& c : layout.cells) hit.cells.push_back({{c.x, c.y, c.width, c.height}, cell_id(c.day)});
    }
    return hit;
}

}  // namespace qm::calendar
