/*
 * Draws the calendar screen by appending surfaces, texts and marks to the caller's frame, and
 * returns the layout it used. draw_screen gets the rectangles from layout, binds frame, view and
 * palette into a Pen, and adds the card, buttons, title, day grid, legend and separator before
 * draw_details fills the panel of the selected day. While the view is still reading, it stops
 * after the placeholders of the grid. Two scales run through all of it: u for boxes and gaps, tu
 * for text and for shapes that grow with it.
 */
#include "qm_client/calendar/draw.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "qm_client/strings/strings.hpp"
#include "qm_core/calendar.hpp"
#include "qm_render/front/rounded.hpp"
#include "qm_render/front/text.hpp"

namespace qm::calendar {

namespace {

using front::Colour;
using text::FontChoice;

// Alpha 0: a surface with this fill shows just its border.
constexpr Colour kClear{0, 0, 0, 0};

// Icons of the interface's figure set.
constexpr std::uint8_t kIconGameDay = 3;
constexpr std::uint8_t kIconClose = 25;
constexpr std::uint8_t kIconAfter = 98;
constexpr std::uint8_t kIconBefore = 100;

constexpr FontChoice font(int n) { return static_cast<FontChoice>(n); }

front::Rect box(const ui::Rect& r) { return {r.x, r.y, r.width, r.height}; }

// Without a pointer nothing counts as hovered, whatever position the view holds.
bool inside(const ui::Rect& r, const CalendarView& view) {
    return view.pointer_present && ui::contains(r, view.pointer);
}

// The leading character of a text, whole even when it takes several bytes.
std::string first_character(const std::string& s) {
    if (s.empty()) return s;
    const auto lead = static_cast<unsigned char>(s[0]);
    // The UTF-8 lead byte gives the length: 0x41 is one byte, 0xC3 two, 0xE2 three, 0xF0 four. A
    // stray continuation byte counts as one, and a sequence cut short gives the bytes that are
    // there.
    const std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return s.substr(0, std::min(n, s.size()));
}

std::string upper(std::string s) {
    for (char& c : s) {
        // Bytes of multi-byte characters lie at 0x80 or above and pass through untouched, so
        // accented letters keep their case.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Collects the drawing of one call. It holds references, so the frame, view and palette must
// outlive it, and both scales must be set before anything is drawn.
struct Pen {
    front::FrontFrame& frame;
    const CalendarView& view;
    const CalendarPalette& pal;
    float u = 1;
    float tu = 1;

    // Use the returned reference at once, for a shadow or a dash: adding the next surface may move
    // the stored ones.
    front::FrontSurface& figure(const front::Rect& r, float radius, Colour fill, Colour border, float width) {
        frame.surfaces.push_back(front::rounded_surface(r, radius, fill, border, width));
        return frame.surfaces.back();
    }

    void dashed(front::FrontSurface& s) const { s.dash = front::Point{4 * u, 3 * u}; }

    front::FrontText& text(std::string s, const front::Rect& r, float size, float line_height, FontChoice f,
                           Colour colour, std::uint8_t align = 0) {
        front::FrontText t;
        t.text = std::move(s);
        t.rect = r;
        t.size = size;
        t.line_height = line_height;
        t.font = f;
        t.colour = colour;
        t.align = align;
        frame.texts.push_back(std::move(t));
        return frame.texts.back();
    }

    // A one-line text drawn smaller when it is wider than its room, never below `least` of
    // its size.
    void fitted(std::string s, const front::Rect& r, float size, float line_height, FontChoice f, Colour colour,
                float room, std::uint8_t align = 0, float least = 0) {
        // Measured at full size and then scaled in proportion: a text 240 wide in a room of 180 is
        // drawn at 0.75 of its size. The line height stays as it was, so rows keep their spacing.
        // With `least` at 0 the text shrinks as far as it must; with 0.6, one wider than about
        // 1.67 times the room still runs over.
        const float width = text::measure_width(s, size, f, 0);
        if (width > room && width > 0) size *= std::max(room / width, least);
        text(std::move(s), r, size, line_height, f, colour, align);
    }

    void icon(const ui::Rect& in, float size, Colour colour, std::uint8_t kind) {
        frame.marks.push_back(front::FrontMark{
            {in.x + (in.width - size) * 0.5f, in.y + (in.height - size) * 0.5f}, size, colour, 0.0f, kind});
    }

    // A round dot, as the radius is half the side; x and y are its top left corner, not its
    // centre.
    void mark(float x, float y, Colour colour) {
        figure({x, y, 6.4f * tu, 6.4f * tu}, 3.2f * tu, colour, colour, 0);
    }

    Colour button_fill(const ui::Rect& r) const {
        // The pressed look needs the pointer inside, so holding the button down elsewhere leaves
        // this one plain.
        if (inside(r, view)) return view.pressed ? pal.fill_today : pal.fill_pressed;
        return pal.fill_button;
    }
};

std::string month_text(std::uint8_t month) { return strings::text("month_" + std::to_string(month)); }
std::string weekday_text(std::uint8_t weekday) { return strings::text("weekday_" + std::to_string(weekday)); }

// Draws the selected day's panel from top to bottom. Each block starts where the last one ended,
// so a day without a festival moves the moons up by one line. The events come last and are the one
// block that checks the height left.
void draw_details(Pen& p, const CalendarLayout& l, const CalendarState& state, std::int64_t today) {
    const CalendarView& view = p.view;
    const CalendarPalette& pal = p.pal;
    const float u = p.u;
    const float tu = p.tu;
    // An unknown offset is passed on as nullopt, not 0, so that hours_text labels the times as
    // UTC.
    const std::optional<std::int32_t> offset =
        view.utc_offset_known ? std::optional<std::int32_t>{view.utc_offset} : std::nullopt;
    const std::int64_t selected = state.selected_day;
    const CivilDay date = civil_from_days(selected);

    const float x1 = l.details.x + 12 * u;
    const float w1 = l.details.width - 24 * u;
    // The text column starts past a 16 tu icon and a 4 u gap; wt gives up the same amount, so both
    // columns end at the same right edge.
    const float xt = x1 + 16 * tu + 4 * u;
    const float wt = w1 - 16 * tu - 4 * u;

    // The date, with the today badge when it fits.
    const std::string day_of_month = std::to_string(date.day);
    const std::string weekday_name = weekday_text(weekday(selected));
    const std::string month_name = month_text(date.month);
    std::string date_line = strings::text_with(
        "calendar_date", {{"weekday", weekday_name}, {"day", day_of_month}, {"month", month_name}});
    // Measured before the text is moved into the frame, because the badge is placed by this width.
    const float date_width = text::measure_width(date_line, 18 * tu, font(6), 0);
    p.text(std::move(date_line), {x1, l.details.y + 12 * u, w1, 22 * tu}, 18 * tu, 22 * tu, font(6), pal.ink);
    if (selected == today) {
        const std::string label = strings::text("calendar_today");
        const float label_width = text::measure_width(label, 12 * tu, font(2), 0);
        const float bx = x1 + date_width + 8 * u;
        const float bw = label_width + 12 * u;
        // A badge that would pass the right edge is left out whole.
        if (bx + bw <= x1 + w1) {
            const float by = l.details.y + 12 * u + 2 * tu;
            p.figure({bx, by, bw, 18 * tu}, 9 * tu, pal.ink, pal.ink, 0);
            p.text(label, {bx, by + tu, bw, 16 * tu}, 12 * tu, 16 * tu, font(2), pal.fill_hover, 1);
        }
    }

    // The two game days.
    float y = l.details.y + 12 * u + 26 * tu;
    // k goes on as the half of the day: 0 from midnight UTC, 1 from noon.
    for (std::uint8_t k = 0; k < 2; ++k) {
        p.icon({x1, y + tu, 16 * tu, 16 * tu}, 16 * tu, pal.ink_soft, kIconGameDay);
        p.fitted(game_day_line(selected, k, offset, view.clock_12_hour), {xt, y, wt, 18 * tu}, 13 * tu, 18 * tu,
                 font(1), pal.ink, wt);
        y += 18 * tu;
    }

    // The day's festival: the first in list order.
    for (const formats::Festival& f : view.festivals) {
        if (!formats::DayRange::contains(f, date.month, date.day)) continue;
        // A small bar in the icon column serves as a bullet; 8 tu down centres its 2 tu in the 18
        // tu line.
        p.figure({x1 + 2 * u, y + 8 * tu, 12 * tu, 2 * tu}, tu, pal.ink, pal.ink, 0);
        std::string line = f.place ? strings::text_with("calendar_festival_at", {{"name", f.name}, {"place", *f.place}})
                                   : f.name;
        p.fitted(std::move(line), {xt, y, wt, 18 * tu}, 13 * tu, 18 * tu, font(2), pal.ink, wt);
        y += 18 * tu;
        break;
    }

    // The moons at noon UTC and an hour later.
    const double noon = static_cast<double>(saturating_add(day_start(selected), 43200));
    // Without a sampler the fractions are all 0, so the three rows read as new moons.
    const std::array<double, 3> at_noon = view.moon_phases ? view.moon_phases(noon) : std::array<double, 3>{};
    const std::array<double, 3> later = view.moon_phases ? view.moon_phases(noon + 3600) : std::array<double, 3>{};
    // The widest name sets the column, so the pips of the three rows line up.
    float name_width = 0;
    for (const std::string_view key : kMoonNames) {
        name_width = std::fmax(name_width, text::measure_width(strings::text(key), 13 * tu, font(2), 0));
    }
    float row = y + 8 * tu;
    for (std::size_t k = 0; k < 3; ++k) {
        p.text(strings::text(kMoonNames[k]), {x1, row + 2 * tu, name_width + u, 18 * tu}, 13 * tu, 18 * tu, font(2),
               pal.ink);
        const MoonPhase phase = moon_phase(at_noon[k], later[k]);
        const float pip_x = x1 + name_width + 8 * u;
        const float step = 3 * u + 10 * tu;
        for (int i = 0; i < 4; ++i) {
            // Pips fill from the left: a crescent lights one of the four, a full moon all of them.
            const bool lit = i < phase.pips;
            p.figure({pip_x + static_cast<float>(i) * step, row + 6 * tu, 10 * tu, 10 * tu}, 5 * tu,
                     lit ? pal.ink : kClear, lit ? pal.ink : pal.ink_soft, std::fmax(u, 1.0f));
        }
        const float tx = pip_x + 4 * step + 5 * u;
        // Kept at 1 or more, because in a narrow panel the difference can go negative and fitted
        // would then scale the text to nothing.
        const float room = std::fmax(x1 + w1 - tx, 1.0f);
        p.fitted(moon_phase_text(phase), {tx, row + 2 * tu, room, 18 * tu}, 13 * tu, 18 * tu, font(1), pal.ink_soft,
                 room);
        row += 22 * tu;
    }

    // The world's special events on the day, while two lines of each still fit.
    y = row + 8 * tu;
    const float limit = l.details.y + l.details.height - 12 * u;
    const std::int64_t start = day_start(selected);
    const std::int64_t end = day_start(saturating_add(selected, 1));
    for (const SpecialEvent& e : view.events) {
        if (!overlaps_day(e, selected)) continue;
        // Two lines are required even of an event without a description, so whatever is drawn
        // stays above the limit. The first event without room ends the list; shorter ones after it
        // are not tried.
        if (limit < y + 36 * tu) break;
        p.figure({x1 + 2 * u, y + 8 * tu, 12 * tu, 2 * tu}, tu, pal.ink, pal.ink, 0);
        // The hours are cut to the selected day: an event from 22:00 the evening before until
        // 03:00 shows as 00:00 to 03:00 in UTC.
        const std::string hours = hours_text(std::max(e.start, start), std::min(e.end, end), offset, view.clock_12_hour);
        std::string line = strings::text_with("calendar_event", {{"name", e.name}, {"hours", hours}});
        // The place is wrapped around the finished name and hours, with the same wording as for a
        // festival.
        if (!e.place.empty()) line = strings::text_with("calendar_festival_at", {{"name", line}, {"place", e.place}});
        p.fitted(std::move(line), {xt, y, wt, 18 * tu}, 13 * tu, 18 * tu, font(2), pal.ink, wt);
        y += 18 * tu;
        if (!e.description.empty()) {
            // The one text here with a floor: it shrinks from 13 tu to 7.8 tu at the least, and a
            // longer description runs past its width.
            p.fitted(e.description, {xt, y, wt, 18 * tu}, 13 * tu, 18 * tu, font(1), pal.ink_soft, wt, 0, 0.6f);
            y += 18 * tu;
        }
    }
}

}  // namespace

// Both palettes are built once and live until the program ends, so the reference may be kept. The
// values are matched to the fields by position: reordering the members of CalendarPalette would
// silently swap colours.
const CalendarPalette& palette(bool day) {
    static const CalendarPalette daytime{
        {0.957f, 0.945f, 0.898f, 1.0f}, {0.910f, 0.902f, 0.847f, 1.0f}, {0.875f, 0.867f, 0.808f, 1.0f},
        {0.141f, 0.200f, 0.165f, 1.0f}, {0.341f, 0.400f, 0.349f, 1.0f}, {0.427f, 0.486f, 0.439f, 1.0f},
        {0.416f, 0.475f, 0.404f, 0.282f}, {0.157f, 0.365f, 0.318f, 1.0f}, {0.831f, 0.886f, 0.827f, 1.0f},
        {0.831f, 0.627f, 0.227f, 1.0f},   {{0.078f, 0.133f, 0.110f, 0.180f}, {0.0f, 3.0f}, 12.0f},
    };
    static const CalendarPalette night{
        {0.137f, 0.180f, 0.157f, 1.0f}, {0.180f, 0.239f, 0.208f, 1.0f}, {0.106f, 0.141f, 0.122f, 1.0f},
        {0.953f, 0.941f, 0.882f, 1.0f}, {0.694f, 0.753f, 0.698f, 1.0f}, {0.533f, 0.600f, 0.545f, 1.0f},
        {0.651f, 0.714f, 0.639f, 0.220f}, {0.553f, 0.796f, 0.725f, 1.0f}, {0.306f, 0.286f, 0.216f, 1.0f},
        {0.886f, 0.706f, 0.329f, 1.0f},   {{0.016f, 0.039f, 0.031f, 0.451f}, {0.0f, 5.0f}, 18.0f},
    };
    return day ? daytime : night;
}

CalendarLayout draw_screen(front::FrontFrame& frame, const CalendarState& state, const CalendarView& view) {
    // Computed from the same state and view as the drawing, so the rectangles handed back match
    // what is on the screen.
    CalendarLayout l = layout(state, view);
    const CalendarPalette& pal = palette(view.day);
    Pen p{frame, view, pal, view.unit, view.text_scale * view.unit};
    const float u = p.u;
    const float tu = p.tu;

    // Card, overline and close button.
    p.figure(box(l.card), 14 * u, pal.fill_hover, pal.edge_disabled, u).shadow = pal.shadow;
    // The overline is centred on the close button's height, and its width ends before the button.
    p.text(upper(strings::text("calendar_overline")),
           {l.card.x + 12 * u, l.close.y + (l.close.height - 25 * tu) * 0.5f, l.card.width - 24 * u - l.close.width,
            25 * tu},
           12 * tu, 25 * tu, font(3), pal.ink);
    p.figure(box(l.close), 8 * u, p.button_fill(l.close), pal.edge_disabled, u);
    p.icon(l.close, 16 * u, pal.ink, kIconClose);

    // The month's buttons and today's.
    const std::int64_t today = day_number(view.now);
    for (const auto& [r, icon] : {std::pair{l.before, kIconBefore}, std::pair{l.after, kIconAfter}}) {
        // While reading, the button takes one fixed fill and ignores the pointer; the dashes and
        // the muted icon mark it as inactive.
        front::FrontSurface& s =
            p.figure(box(r), 8 * u, view.reading ? pal.fill_pressed : p.button_fill(r), pal.edge_disabled, u);
        if (view.reading) p.dashed(s);
        p.icon(r, 10 * u, view.reading ? pal.ink_muted : pal.ink, icon);
    }
    // With today already selected the button is muted as well, but the dashes stay reserved for
    // reading.
    const bool today_inactive = view.reading || state.selected_day == today;
    front::FrontSurface& today_button =
        p.figure(box(l.today), 8 * u, today_inactive ? pal.fill_pressed : p.button_fill(l.today), pal.edge_disabled, u);
    if (view.reading) p.dashed(today_button);
    p.text(strings::text("calendar_today"), {l.today.x, l.today.y + (l.today.height - 20 * tu) * 0.5f, l.today.width, 20 * tu},
           15 * tu, 20 * tu, font(2), today_inactive ? pal.ink_muted : pal.ink, 1);

    if (view.reading) {
        p.text(strings::text("calendar_reading"), box(l.title), 15 * tu, 20 * tu, font(1), pal.ink_soft);
        // The cells are drawn as dashed outlines, so the grid keeps its shape until the data is
        // there. The early return leaves out the season line, legend and details.
        for (const DayCell& c : l.cells) {
            p.dashed(p.figure({c.x, c.y, c.width, c.height}, 8 * u, kClear, pal.edge_disabled, u));
        }
        return l;
    }

    // Title and season line.
    const std::uint8_t month = std::clamp<std::uint8_t>(state.month, 1, 12);
    const std::string month_name = month_text(month);
    const std::string year = std::to_string(state.year);
    // Title and season line are centred together as a block of 40 tu: the season line starts 22 tu
    // down and is 18 tu high.
    const float title_mid = l.title.y + (l.title.height - 40 * tu) * 0.5f;
    p.text(strings::text_with("calendar_month_year", {{"month", month_name}, {"year", year}}),
           {l.title.x, title_mid - 2 * tu, l.title.width, 24 * tu}, 21 * tu, 24 * tu, font(6), pal.ink);
    p.text(season_line(state.year, month), {l.title.x, title_mid + 22 * tu, l.title.width, 18 * tu}, 13 * tu, 18 * tu,
           font(1), pal.ink_soft);

    // Weekday heads.
    const float cell_width = (l.weekdays.width - 24 * u) / 7;
    for (std::uint8_t n = 0; n < 7; ++n) {
        // A single character per column, taken whole so that a name starting with a multi-byte
        // letter is not cut apart.
        p.text(first_character(weekday_text(n)),
               {l.weekdays.x + static_cast<float>(n) * (cell_width + 4 * u), l.weekdays.y, cell_width, l.weekdays.height},
               12 * tu, 16 * tu, font(1), pal.ink_soft, 1);
    }

    // The days.
    for (const DayCell& c : l.cells) {
        const ui::Rect r{c.x, c.y, c.width, c.height};
        const bool is_today = c.day == today;
        const bool selected = c.day == state.selected_day;
        Colour fill = kClear;
        // Today comes first, so its cell keeps its fill under the pointer; any other cell takes
        // that same fill while pressed.
        if (is_today) {
            fill = pal.fill_today;
        } else if (inside(r, view)) {
            fill = view.pressed ? pal.fill_today : pal.fill_button;
        }
        // An extra ring 4 u outside the selected cell, drawn for these two input kinds. It is
        // added before the cell's own surface.
        if (selected && (view.input_kind == 1 || view.input_kind == 2)) {
            p.figure({c.x - 4 * u, c.y - 4 * u, c.width + 8 * u, c.height + 8 * u}, 12 * u, kClear, pal.accent, 2 * u);
        }
        // Selection shows in the border and today in the fill, so one cell can show both.
        p.figure(box(r), 3 * u, fill, selected ? pal.accent : pal.edge_disabled, selected ? 2 * u : u);
        const CivilDay date = civil_from_days(c.day);
        // Number and day pair are centred as a block of 41 tu. In a cell lower than that the block
        // starts at the top edge instead of above it.
        const float number_y = c.y + std::fmax(c.height - 41 * tu, 0.0f) * 0.5f;
        p.text(std::to_string(date.day), {c.x, number_y, c.width, 20 * tu}, 15 * tu, 20 * tu,
               is_today ? font(4) : font(1), pal.ink, 1);
        p.fitted(day_pair(c.day), {c.x, number_y + 20 * tu, c.width, 16 * tu}, 12 * tu, 16 * tu, font(1), pal.ink_soft,
                 std::fmax(c.width - 6 * u, 1.0f), 1);
        // Dots are placed from the right edge inwards. The first takes the corner; a full moon
        // then moves the named-day dot left by one dot and a gap of 3 u, so the two never overlap.
        float mark_x = c.x + c.width - 5 * u - 6.4f * tu;
        // With a sampler set this calls it ten times per cell on every draw, so a slow sampler
        // slows each frame.
        if (full_moon_day(c.day, view.moon_phases)) {
            p.mark(mark_x, c.y + 5 * u, pal.full_moon);
            mark_x -= 3 * u + 6.4f * tu;
        }
        if (named_day(c.day, view.festivals, view.events)) p.mark(mark_x, c.y + 5 * u, pal.accent);
    }

    // Legend.
    p.mark(l.legend.x, l.legend.y + (l.legend.height - 6.4f * tu) * 0.5f, pal.full_moon);
    const std::string full_key = strings::text("calendar_key_full");
    const float full_width = text::measure_width(full_key, 12 * tu, font(1), 0);
    p.text(full_key, {l.legend.x + 4 * tu + 6 * u, l.legend.y, l.legend.width - 4 * tu - 6 * u, l.legend.height},
           12 * tu, 16 * tu, font(1), pal.ink_soft);
    // The second key depends on the view having festivals or events at all, not on the shown month
    // having a named day.
    if (!view.festivals.empty() || !view.events.empty()) {
        // Starts after the measured width of the first key, so a longer translation pushes the
        // second one to the right.
        const float mx = l.legend.x + 4 * tu + 6 * u + full_width + 16 * u;
        p.mark(mx, l.legend.y + (l.legend.height - 6.4f * tu) * 0.5f, pal.accent);
        p.text(strings::text("calendar_key_named"),
               {mx + 12 * tu + 6 * u, l.legend.y,
                std::fmax(l.legend.x + l.legend.width - mx - 12 * tu - 6 * u, 1.0f), l.legend.height},
               12 * tu, 16 * tu, font(1), pal.ink_soft);
    }

    // Separator and details.
    const front::Rect separator = l.wide ? front::Rect{l.details.x - 8 * u, l.details.y, u, l.details.height}
                                         : front::Rect{l.details.x, l.details.y - 4 * u, l.details.width, u};
    // In the wide layout this is an upright line left of the details, otherwise a level one above
    // them. The surface itself is the line, filled and without a border.
    p.figure(separator, 0, pal.edge_disabled, kClear, 0);
    draw_details(p, l, state, today);
    return l;
}

}  // namespace qm::calendar
