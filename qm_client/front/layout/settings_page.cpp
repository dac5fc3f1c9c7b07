/*
 * Builds and draws the settings list that lies over a running world. Each pass turns the current
 * settings into two groups of rows, measures them, chooses one column or two, and draws the panel
 * with the list scrolled in a band between its header and Back. The action list ties it together:
 * a control's rectangle, focus and hover all go by the action's index there. The outer call
 * repeats the pass at a smaller scale while the content is too tall. A press on a segmented
 * control comes back as a fraction of its width and is turned into a setting, which is saved at
 * once.
 */
#include "qm_client/front/layout/settings_page.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/pass.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/panels/canvas.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_render/front/text.hpp"

namespace qm::front::settings_page {

namespace {

using K = ActionKind;
using text::FontChoice;

constexpr FrontAction plain(K kind) { return FrontAction::plain(kind); }

// The widest value a stepper shows; its width sets every stepper's.
constexpr std::string_view kWidestValue = "200%";

Switch switch_of(bool on) { return Switch{on}; }

// The key names the label in the strings table. The switch has one action for its whole area, so
// it flips rather than being set to a side.
SettingsRow toggle_row(std::string_view key, bool on, FrontAction action) {
    return SettingsRow{strings::text(key), switch_of(on), {action}};
}

// These numbers must match the order of the labels in rows and of the table in choose_segment.
// Otherwise a press would choose another theme than the one under it.
std::size_t theme_segment(settings::Theme theme) {
    switch (theme) {
        case settings::Theme::day: return 0;
        case settings::Theme::night: return 1;
        case settings::Theme::system: return 2;
    }
    // Reached only by a value outside the enumerators, which is shown as system.
    return 2;
}

std::size_t fade_segment(settings::ChatFade fade) {
    switch (fade) {
        case settings::ChatFade::fifteen: return 0;
        case settings::ChatFade::thirty: return 1;
        case settings::ChatFade::never: return 2;
    }
    return 0;
}

// The segment under a fraction across n equal segments: below 0 the first, past the end
// the last; a fraction that is not a number counts as 0.
std::size_t segment_at(float fraction, std::size_t n) {
    // The fraction times n, rounded down, is the segment: 0.5 across three gives 1.5 and so
    // segment 1, the middle one.
    const float at = std::floor(static_cast<float>(n) * fraction);
    // Written as a negation so that a value that is not a number also ends here and never reaches
    // the cast.
    if (!(at > 0.0f)) return 0;
    // The inner limit comes before the cast, because converting a float too large for the integer
    // type is undefined. The outer one turns a fraction of exactly 1 into the last segment. n must
    // be at least 1, or n - 1 would wrap round.
    return std::min(static_cast<std::size_t>(std::min(at, 1e6f)), n - 1);
}

// What a pass draws with, beside the canvas.
struct Pen {
    // All references: a pen must not outlive the front, the lists and the canvas it was made with.
    // The list of rectangles must be as long as the list of actions, since record writes to one
    // with an index found in the other.
    const Front& front;
    const layout::Palette& pal;
    const Sizes& z;
    const std::vector<FrontAction>& actions;
    std::vector<Rect>& rects;
    panels::PanelCanvas& canvas;
    float band_top = 0;
    float band_bottom = 0;

    bool visible(const Rect& r) const { return layout::within(r, band_top, band_bottom); }
    // Keeps the sides of the rectangle but takes top and bottom from the band, so a half-scrolled
    // text is cut at the band's edge.
    Rect band_clip(const Rect& r) const { return {r[0], band_top, r[2], std::max(band_bottom - band_top, 0.0f)}; }

    // Records the action's rectangle at its place in the list.
    std::optional<std::size_t> record(const FrontAction& action, const Rect& r) const {
        // An action that is not in the list gets no rectangle, and its control can have neither
        // focus nor hover.
        const std::optional<std::size_t> at = action_index(actions, action);
        if (at) rects[*at] = r;
        return at;
    }

    // The control of an action, when it lies in the band (drawn only then, so that only
    // drawn controls take the pointer).
    bool control(const FrontAction& action, const Rect& r, std::string_view label, bool disabled,
                 bool only_in_band = true) const {
        // Recorded before the band test, so a row scrolled out of sight still has its rectangle.
        // The focused control's place is read from there at the end of layout_at.
        const std::optional<std::size_t> at = record(action, r);
        if (only_in_band && !visible(r)) return false;
        const bool focused = at && *at == front.focus_index;
        // The next line takes the last control of the frame as the one just pushed, so nothing
        // else may be pushed between the two.
        canvas.push_control(r, label, 0, disabled, focused, z.choice);
        front::FrontControl& pushed = canvas.frame.controls.back();
        pushed.hovered = at && front.pointer_mode && front.hover && front.hover_region == *at;
        return true;
    }

    // Draws a bar as one thick line whose ends are drawn in by half its height: from 0 to 34 at
    // height 18, the line runs from 9 to 25. When the bar is shorter than its height both ends
    // meet, so the line never runs backwards: 0 to 10 at height 18 gives 5 and 5.
    void pill(float x0, float x1, float cy, float height, const Colour& colour) const {
        const float r = height / 2.0f;
        const float from = std::min(x0 + r, (x0 + x1) / 2.0f);
        const float to = std::max(x1 - r, from);
        canvas.frame.over_lines.push_back(FrontLine{colour, {from, cy}, {to, cy}, height});
    }
};

void draw_segmented(const Pen& pen, const SettingsRow& row, const Segmented& seg, const Rect& r) {
    // The control is pushed inside this test: a false answer means that the row is out of the
    // band, and nothing more is drawn for it.
    if (row.actions.empty() || !pen.control(row.actions[0], r, "", false)) return;
    const Sizes& z = pen.z;
    // At least one, so that the width below is never divided by zero.
    const std::size_t n = std::max<std::size_t>(seg.choices.size(), 1);
    // Equal cells over the whole width, the same division as in segment_at. In a control 300 wide
    // with three choices, a press at 150 is the fraction 0.5, segment 1, and that cell is drawn
    // from 100 to 200.
    const float w = r[2] / static_cast<float>(n);
    const float cy = r[1] + r[3] / 2.0f;
    const float line = 1.35f * z.choice;
    for (std::size_t i = 0; i < seg.choices.size(); ++i) {
        const float x = r[0] + w * static_cast<float>(i);
        const bool selected = i == seg.selected;
        if (selected) pen.pill(x + 3.0f * z.t, x + w - 3.0f * z.t, cy, std::max(r[3] - 6.0f * z.t, 1.0f), pen.pal.accent);
        const Rect cell{x, r[1], w, r[3]};
        pen.canvas.push_text(seg.choices[i], {x, cy - line / 2.0f, w, line}, z.choice,
                             selected ? pen.pal.surface : pen.pal.text,
                             panels::TextFlags{false, 1, FontChoice::InterMedium, cell});
    }
}

void draw_stepper(const Pen& pen, const SettingsRow& row, const Stepper& step, const Rect& r) {
    // The first action is the smaller button and the second the larger one, and both must be
    // there.
    if (row.actions.size() < 2) return;
    const Sizes& z = pen.z;
    const float b = r[3];
    const Rect smaller{r[0], r[1], b, b};
    const Rect larger{r[0] + r[2] - b, r[1], b, b};
    // The square buttons are too narrow for a control's own padded label: their signs are
    // texts of their own, centred over them.
    pen.control(row.actions[0], smaller, "", step.lowest);
    pen.control(row.actions[1], larger, "", step.highest);
    // Both rectangles are already recorded by the calls above, so leaving here skips only the
    // texts.
    if (!pen.visible(r)) return;
    const float line = 1.35f * z.value;
    // At the end of the range the sign is muted. The button under it is still pushed, as a
    // disabled control.
    const auto sign = [&](const Rect& button, std::string_view key, bool dim) {
        pen.canvas.push_text(strings::text(key), {button[0], button[1] + (b - line) / 2.0f, b, line}, z.value,
                             dim ? pen.pal.muted : pen.pal.text,
                             panels::TextFlags{false, 1, FontChoice::InterMedium, button});
    };
    sign(smaller, "auction_lower", step.lowest);
    sign(larger, "auction_raise", step.highest);
    // The room between the two buttons, kept at 1 or more when the control is squeezed narrower
    // than both.
    const Rect middle{r[0] + b, r[1] + (b - line) / 2.0f, std::max(r[2] - 2.0f * b, 1.0f), line};
    pen.canvas.push_text(step.value, middle, z.value, pen.pal.text,
                         panels::TextFlags{false, 1, FontChoice::InterMedium, Rect{middle[0], r[1], middle[2], b}});
}

void draw_switch(const Pen& pen, const SettingsRow& row, const Switch& sw, const Rect& r) {
    if (row.actions.empty() || !pen.control(row.actions[0], r, "", false)) return;
    const Sizes& z = pen.z;
    const float t = z.t;
    const float cy = r[1] + r[3] / 2.0f;
    // With t = 1 and a control 80 wide, the track runs from 8 to 42, the knob sits at 33 when on
    // and 17 when off, and the word has the 28 units from 48 to 76. The 80 comes from
    // control_width, so a change to these sizes must be made there too.
    const float track_x = r[0] + 8.0f * t;
    const float track_w = 34.0f * t;
    const float track_h = 18.0f * t;
    pen.pill(track_x, track_x + track_w, cy, track_h, sw.on ? pen.pal.accent : pen.pal.line);
    const float knob = 12.0f * t;
    const float kx = sw.on ? track_x + track_w - track_h / 2.0f : track_x + track_h / 2.0f;
    // A line that starts and ends at the same point, so its thickness alone makes the knob.
    pen.canvas.frame.over_lines.push_back(
        FrontLine{sw.on ? pen.pal.surface : pen.pal.muted, {kx, cy}, {kx, cy}, knob});
    const float tx = track_x + track_w + 6.0f * t;
    const float line = 1.35f * z.small;
    pen.canvas.push_text(strings::text(sw.on ? "controls_on" : "controls_off"),
                         {tx, cy - line / 2.0f, std::max(r[0] + r[2] - tx - 4.0f * t, 1.0f), line}, z.small,
                         pen.pal.text, panels::TextFlags{false, 0, FontChoice::InterMedium, r});
}

// The account block's text.
std::string account_text(const Front& f) {
    if (f.account_name) return strings::text_with("settings_account_named", {{"name", *f.account_name}});
    return strings::text("settings_account");
}

// The label and its padding, of which 30 is fixed and the rest follows the scale. The limit at the
// content width keeps a long label from making a button wider than its line.
float method_button_width(std::string_view label, const Sizes& z, float content_w) {
    return std::min(text::measure_width(label, z.choice, FontChoice::InterMedium, 0.0f) + 30.0f + 16.0f * z.t,
                    content_w);
}

struct MethodFlow {
    std::vector<Rect> buttons;  // relative to the block's button area
    float height = 0;
};

// The method buttons in lines, each line as wide as the content allows.
MethodFlow flow_methods(const std::vector<std::pair<FrontAction, std::string>>& methods, const Sizes& z,
                        float content_w) {
    MethodFlow out;
    float x = 0;
    float y = 0;
    for (const auto& [action, label] : methods) {
        const float w = method_button_width(label, z, content_w);
        // The test x > 0 keeps the first button of a line where it is even when it fills the line.
        // With 400 to fill, a gap of 8 and widths 180, 180 and 100, the second ends at 368 and
        // stays, while the third would end at 476 and starts a new line.
        if (x > 0 && x + w > content_w) {
            x = 0;
            y += z.button + 8.0f * z.t;
        }
        out.buttons.push_back({x, y, w, z.button});
        x += w + 8.0f * z.t;
    }
    // The top of the last line plus one button, with no gap after it. Without methods the height
    // stays 0.
    if (!out.buttons.empty()) out.height = y + z.button;
    return out;
}

}  // namespace

// The page counts as open only when nothing lies over it: an overlay screen, or a focused text
// field with its keyboard, takes its place.
bool is_open(const Front& f) {
    return f.screen == FrontScreen::Settings && f.over_the_world && !f.overlay_screen && !f.focused_text_field;
}

std::string percent_text(float scale) {
    // A scale that is not finite reads as 100. The limit on the next line keeps the cast to an
    // integer defined for huge values. A scale of 0.75 gives 75.
    const double value = std::isfinite(scale) ? std::round(100.0 * static_cast<double>(scale)) : 100.0;
    const long long whole = static_cast<long long>(std::clamp(value, -1e9, 1e9));
    return strings::text_with("text_size_value", {{"percent", std::to_string(whole)}});
}

// The first group holds the choices and steppers, the second the switches. The rows follow the
// order of the actions over a running world, so focus goes down the page. Each action here must
// also be in that list, or its control is drawn without ever getting a rectangle or focus.
std::array<std::vector<SettingsRow>, 2> rows(const Front& f) {
    const settings::Settings& s = f.settings;
    std::array<std::vector<SettingsRow>, 2> out;
    std::vector<SettingsRow>& first = out[0];
    first.push_back({strings::text("theme"),
                     Segmented{{strings::text("theme_day"), strings::text("theme_night"), strings::text("theme_system")},
                               theme_segment(s.theme)},
                     {plain(K::Theme)}});
    // The 12-hour label comes first, and choose_segment relies on it: segment 0 sets the flag.
    first.push_back({strings::text("clock"),
                     Segmented{{strings::text("clock_12_hour"), strings::text("clock_24_hour")},
                               s.clock_12_hour ? std::size_t{0} : std::size_t{1}},
                     {FrontAction::setting_toggle(5)}});
    first.push_back({strings::text("chat_fade"),
                     Segmented{{strings::text("chat_fade_15_short"), strings::text("chat_fade_30_short"),
                                strings::text("chat_fade_never_short")},
                               fade_segment(s.chat_fade)},
                     {FrontAction::setting_toggle(6)}});
    // The two flags tell whether the scale is at its lowest, 0.75, or its highest, 2. The
    // comparisons are negated so that a value that is not a number disables both buttons instead
    // of neither.
    first.push_back({strings::text("text_size"),
                     Stepper{percent_text(s.text_scale), !(s.text_scale > 0.75f), !(s.text_scale < 2.0f)},
                     {plain(K::TextSmaller), plain(K::TextLarger)}});
    // The same rule with a lower top: the HUD stops at 1.5, so its value never needs more room
    // than the text size's.
    first.push_back({strings::text("hud_size"),
                     Stepper{percent_text(s.hud_scale), !(s.hud_scale > 0.75f), !(s.hud_scale < 1.5f)},
                     {plain(K::HudSmaller), plain(K::HudLarger)}});

    std::vector<SettingsRow>& second = out[1];
    // The value 2 leaves the row out, and only 1 shows it as on. The action list leaves Windowed
    // out for 2 as well, and the two must agree.
    if (f.windowed_preference != 2) second.push_back(toggle_row("windowed", f.windowed_preference == 1, plain(K::Windowed)));
    second.push_back(toggle_row("reduce_flashing", s.reduce_flashing, plain(K::ReduceFlashing)));
    second.push_back(toggle_row("plate_own", s.plate_own, FrontAction::setting_toggle(0)));
    second.push_back(toggle_row("plate_players", s.plate_players, FrontAction::setting_toggle(1)));
    second.push_back(toggle_row("plate_residents", s.plate_residents, FrontAction::setting_toggle(2)));
    second.push_back(toggle_row("plate_creatures", s.plate_creatures, FrontAction::setting_toggle(3)));
    second.push_back(toggle_row("minimap_turns", s.minimap_turns, FrontAction::setting_toggle(4)));
    second.push_back(toggle_row("dock_stacked", s.dock_stacked, FrontAction::setting_toggle(7)));
    second.push_back(toggle_row("sequence_fixed_icon", s.sequence_fixed_icon, FrontAction::setting_toggle(8)));
    second.push_back(toggle_row("cues_on_change", s.cues_on_change, FrontAction::setting_toggle(9)));
    return out;
}

// Spacing follows t alone, while letters follow t times the player's text size. Larger text
// therefore grows the rows but not the gaps between things.
Sizes sizes(float t, float text_scale) {
    Sizes z;
    z.t = t;
    z.o = t * text_scale;
    z.label = 15.0f * z.o;
    z.choice = 13.0f * z.o;
    z.value = 15.0f * z.o;
    z.small = 12.0f * z.o;
    z.row = std::max(16.0f * t + 1.35f * z.label, 40.0f * t);
    // The second term keeps a line of text inside the button when the text is large. With t = 1
    // and text size 1, the row is 40 and the button 28. At text size 2, the row is 56.5, and 46.5
    // is taken instead of 44.5.
    z.button = std::max(z.row - 12.0f * t, 1.35f * z.label + 6.0f * t);
    return z;
}

// The width a control wants, before it is limited to the width of its place. It depends on the
// kind and the possible labels, never on the current value, so a row does not move when its
// setting changes.
float control_width(const SettingsRow& row, const Sizes& z) {
    if (const auto* seg = std::get_if<Segmented>(&row.control)) {
        float widest = 0;
        for (const std::string& choice : seg->choices) {
            const float w = text::measure_width(choice, z.choice, FontChoice::InterMedium, 0.0f);
            // A width that is not a number is passed over, so one label that cannot be measured
            // does not spoil the whole control.
            if (!std::isnan(w)) widest = std::max(widest, w);
        }
        // Each segment gets the room of the widest label: three choices, the widest 40, at t = 1
        // give 3 * 60 + 6 = 186.
        return static_cast<float>(seg->choices.size()) * (widest + 20.0f * z.t) + 6.0f * z.t;
    }
    if (std::holds_alternative<Stepper>(row.control)) {
        return text::measure_width(kWidestValue, z.value, FontChoice::InterMedium, 0.0f) + 2.0f * z.button +
               24.0f * z.t;
    }
    return 80.0f * z.t;
}

float natural_width(const SettingsRow& row, const Sizes& z) {
    return text::measure_width(row.label, z.label, FontChoice::InterRegular, 0.0f) + 16.0f * z.t +
           control_width(row, z);
}

float widest_row(const std::vector<SettingsRow>& rows, const Sizes& z) {
    float widest = 0;
    for (const SettingsRow& row : rows) {
        const float w = natural_width(row, z);
        if (!std::isnan(w)) widest = std::max(widest, w);
    }
    return widest;
}

float row_height(const SettingsRow& row, float width, const Sizes& z) {
    if (natural_width(row, z) <= width) return z.row;
    return z.row + 1.35f * z.label + 4.0f * z.t;
}

// Draws the rows from the top down and returns the height they took. It visits rows outside the
// band too, because their rectangles are recorded on the way. The width in place must be the one
// the heights were measured with, or the second group and the account block would land in the
// wrong place.
float draw_rows(panels::PanelCanvas& canvas, const Front& front, const std::vector<SettingsRow>& rows,
                const RowPlace& place, const Sizes& z, const std::vector<FrontAction>& actions,
                std::vector<Rect>& rects) {
    const layout::Palette pal = layout::palette(layout::is_day(front));
    const Pen pen{front, pal, z, actions, rects, canvas, place.band_top, place.band_bottom};
    const float label_line = 1.35f * z.label;
    float y = place.y;
    for (const SettingsRow& row : rows) {
        const float h = row_height(row, place.width, z);
        const float cw = std::min(control_width(row, z), place.width);
        Rect label{};
        Rect control{};
        // An exact comparison of floats works here because row_height returns z.row itself,
        // unchanged, for a row on one line.
        if (h == z.row) {
            label = {place.x, y + (h - label_line) / 2.0f, std::max(place.width - cw - 16.0f * z.t, 1.0f), label_line};
            control = {place.x + place.width - cw, y + (h - z.button) / 2.0f, cw, z.button};
        } else {
            // The label above its control.
            label = {place.x, y + 2.0f * z.t, place.width, label_line};
            // Below the label line comes a region as high as a plain row, with the control centred
            // in it. Label line, gap and region add up to what row_height gave.
            const float region = y + label_line + 4.0f * z.t;
            control = {place.x, region + (z.row - z.button) / 2.0f, cw, z.button};
        }
        // A label partly in the band is drawn and cut at its edge, and one that only touches the
        // edge is left out.
        if (label[1] < place.band_bottom && label[1] + label[3] > place.band_top) {
            canvas.push_text(row.label, label, z.label, pal.text,
                             panels::TextFlags{false, 0, FontChoice::InterRegular, pen.band_clip(label)});
        }
        std::visit([&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Segmented>) {
                draw_segmented(pen, row, c, control);
            } else if constexpr (std::is_same_v<T, Stepper>) {
                draw_stepper(pen, row, c, control);
            } else {
                draw_switch(pen, row, c, control);
            }
        }, row.control);
        y += h;
    }
    return y - place.y;
}

// One complete pass at scale t, measured and drawn. It changes nothing in the front, so it can be
// run again at another scale and the earlier result dropped.
PageLayout layout_at(const Front& f, float t) {
    const float W = f.window_size[0];
    const float H = f.window_size[1];
    const Sizes z = sizes(t, f.settings.text_scale);
    const std::array<float, 4> insets = safe_area(f);
    // An inset that is not a number needs its own test, since std::max would hand it on as its
    // first argument. The four are read in the order top, right, bottom, left.
    const auto margin = [&](float inset) { return std::isnan(inset) ? 16.0f * t : std::max(inset, 16.0f * t); };
    const float mt = margin(insets[0]);
    const float mr = margin(insets[1]);
    const float mb = margin(insets[2]);
    const float ml = margin(insets[3]);
    const float avail_w = W - ml - mr;
    const float avail_h = H - mt - mb;

    const std::array<std::vector<SettingsRow>, 2> groups = rows(f);
    // The order of this list is the order of the rectangles returned, so whoever reads them must
    // use the same list.
    const std::vector<FrontAction> actions = layout::world_settings_actions(f);
    const bool day = layout::is_day(f);
    const layout::Palette pal = layout::palette(day);

    // Columns.
    const float w = std::max(widest_row(groups[0], z), widest_row(groups[1], z));
    // Two columns need twice the widest row, 28 between them and 40 for the panel's own padding,
    // all times t. At t = 1 with rows of 350, a room of 1000 leaves 960 for the 728 needed, while
    // a room of 700 leaves 660 and gives one column. The 68 below is the 40 and 28 together.
    const bool two = avail_w - 40.0f * t >= 2.0f * w + 28.0f * t;
    const float column = std::max(two ? std::min((avail_w - 68.0f * t) / 2.0f, std::max(w, 330.0f * z.o))
                                      : std::min(avail_w - 40.0f * t, std::clamp(w, 360.0f * z.o, 520.0f * z.o)),
                                  1.0f);
    const float content_w = two ? 2.0f * column + 28.0f * t : column;

    float group_h[2] = {0, 0};
    for (int g = 0; g < 2; ++g) {
        for (const SettingsRow& row : groups[g]) group_h[g] += row_height(row, column, z);
    }
    // Side by side the taller group counts. One above the other they add up with a gap of 24, the
    // same gap that places the second group below.
    const float groups_h = two ? std::max(group_h[0], group_h[1]) : group_h[0] + 24.0f * t + group_h[1];

    // The account block.
    const std::vector<std::pair<FrontAction, std::string>> methods = method_labels(actions);
    const std::string account = f.signed_in ? account_text(f) : std::string{};
    const float account_text_h =
        f.signed_in ? text::measure_wrapped(account, std::max(content_w, 1.0f), z.small, FontChoice::InterRegular, 0.0f)
                    : 0.0f;
    const MethodFlow flow = flow_methods(methods, z, content_w);
    // These gaps are repeated where the block is drawn. If the two differ, the list is longer or
    // shorter than the room kept for it.
    const float account_h = f.signed_in ? 16.0f * t + account_text_h + (flow.buttons.empty() ? 0.0f : 8.0f * t + flow.height)
                                        : 0.0f;

    // The panel: the header above the list, Back below it.
    const float p = 20.0f * t;
    const float gap = 12.0f * t;
    const float overline_line = 1.35f * z.small;
    const float title_size = 22.0f * z.o;
    const float title_line = 1.35f * title_size;
    const float header_h = overline_line + title_line;
    const float list_h = groups_h + account_h;
    const float content_h = 2.0f * p + header_h + gap + list_h + gap + z.button;
    const float panel_w = content_w + 2.0f * p;
    // The panel is as high as its content until the window stops it. From there on the list
    // scrolls, and header and Back keep their size.
    const float panel_h = std::min(content_h, std::max(avail_h, 0.0f));
    const float panel_x = ml + (avail_w - panel_w) / 2.0f;
    const float panel_y = mt + (std::max(avail_h, 0.0f) - panel_h) / 2.0f;
    const float band_top = panel_y + p + header_h + gap;
    // Whatever header, gaps, padding and Back leave over. When all the content fits, this is
    // exactly the height of the list. The limit keeps the band from turning inside out in a very
    // low window.
    const float band_bottom = std::max(panel_y + panel_h - p - z.button - gap, band_top);

    PageLayout out;
    out.scale = t;
    out.columns = two ? 2 : 1;
    // Below 1 the content is too tall, and layout uses the number to choose the next scale: 800
    // for a content of 1000 gives 0.8.
    out.fit = content_h > 0.0f ? avail_h / content_h : 1.0f;
    out.band = {panel_x + p, band_top, content_w, band_bottom - band_top};
    // Starts with empty rectangles, so an action that no row draws keeps its place in the list and
    // the indices still agree.
    out.rects.assign(actions.size(), Rect{});

    // The base frame gets the larger inset on both opposite sides, while the panel above was
    // placed with each side's own margin.
    const float inset_v = std::max(insets[0], insets[2]);
    const float inset_h = std::max(insets[1], insets[3]);
    out.frame = layout::base_frame(f, W, H, {inset_v, inset_h, inset_v, inset_h}, day);
    FrontFrame& frame = out.frame;

    FrontSurface card;
    card.shape = 1;
    card.rect = {panel_x, panel_y, panel_w, panel_h};
    card.radius = 12.0f * t;
    card.fill = pal.surface;
    card.border = pal.muted;
    card.border_width = 1.0f;
    card.shadow = SurfaceShadow{{0.0f, 0.0f, 0.0f, day ? 0.18f : 0.45f}, {0.0f, 4.0f * t}, 18.0f * t};
    frame.surfaces.push_back(card);
    frame.backdrop_rect = card.rect;
    // A thin line across the content, never thinner than 1, so it does not vanish at a small
    // scale.
    const auto rule = [&](float y) {
        FrontSurface line;
        line.shape = 1;
        line.rect = {panel_x + p, y, content_w, std::max(t, 1.0f)};
        line.fill = pal.line;
        line.border = pal.line;
        frame.surfaces.push_back(line);
    };
    rule(band_top - gap / 2.0f);
    rule(band_bottom + gap / 2.0f);

    panels::PanelCanvas canvas{frame};
    // Header.
    canvas.push_text(strings::text("settings_overline"), {panel_x + p, panel_y + p, content_w, overline_line}, z.small,
                     pal.caption, panels::TextFlags{false, 0, FontChoice::InterSemiBold, std::nullopt});
    canvas.push_text(strings::text("settings"), {panel_x + p, panel_y + p + overline_line, content_w, title_line},
                     title_size, pal.text, panels::TextFlags{false, 0, FontChoice::InterSemiBold, std::nullopt});

    // The groups, scrolled inside the band.
    const float list_y = band_top - f.scroll_offset;
    const float x0 = panel_x + p;
    const RowPlace first{x0, list_y, column, band_top, band_bottom};
    draw_rows(canvas, f, groups[0], first, z, actions, out.rects);
    const RowPlace second = two ? RowPlace{x0 + column + 28.0f * t, list_y, column, band_top, band_bottom}
                                : RowPlace{x0, list_y + group_h[0] + 24.0f * t, column, band_top, band_bottom};
    draw_rows(canvas, f, groups[1], second, z, actions, out.rects);

    // draw_rows makes a pen of its own for each group. This one serves the account block and Back,
    // with the same band and the same rectangles.
    const Pen pen{f, pal, z, actions, out.rects, canvas, band_top, band_bottom};
    if (f.signed_in) {
        const float y = list_y + groups_h + 16.0f * t;
        const Rect text_rect{x0, y, content_w, account_text_h};
        if (text_rect[1] < band_bottom && text_rect[1] + text_rect[3] > band_top) {
            canvas.push_text(account, text_rect, z.small, pal.secondary,
                             panels::TextFlags{true, 0, FontChoice::InterRegular, pen.band_clip(text_rect)});
        }
        const float buttons_y = y + account_text_h + 8.0f * t;
        // The buttons were laid out from this same list, one for each method, so one index serves
        // both.
        for (std::size_t i = 0; i < methods.size(); ++i) {
            const Rect& b = flow.buttons[i];
            pen.control(methods[i].first, {x0 + b[0], buttons_y + b[1], b[2], b[3]}, methods[i].second, false);
        }
    }

    // Back stays below the list, whatever the scroll.
    const std::string back = strings::text("back");
    const float back_w = std::min(text::measure_width(back, z.choice, FontChoice::InterMedium, 0.0f) + 30.0f + 32.0f * t,
                                  content_w);
    // The last argument turns off the band test. Back lies below the band, so with the test on it
    // would never be drawn.
    pen.control(plain(K::Back), {x0, panel_y + panel_h - p - z.button, back_w, z.button}, back, false, false);

    // Gives the middle of the focused control as fractions of the window, with the horizontal one
    // counted from the right: a middle at 300 of 1200 gives 0.75. It must come after all the
    // drawing, when the rectangles are filled in.
    if (f.focus_index < out.rects.size()) {
        const Rect& r = out.rects[f.focus_index];
        frame.still_pointer = Point{1.0f - (r[0] + r[2] / 2.0f) / W, (r[1] + r[3] / 2.0f) / H};
    }
    return out;
}

// Starts from a scale set by the window's height, 1.2 for 1080, and shrinks it until the content
// fits or the scale has reached four fifths of its start. The pass runs four times at most.
PageLayout layout(const Front& f) {
    float s = std::clamp(f.window_size[1] / 900.0f, 0.8f, 1.5f);
    if (f.hud_metrics && f.hud_metrics->device_class == hud_layout::kSystemSafeArea) {
        // On this device class the given scale replaces the one from the height. The test for not
        // a number is needed because std::max would keep such a value.
        s = std::isnan(f.hud_metrics->ui_scale) ? 0.01f : std::max(f.hud_metrics->ui_scale, 0.01f);
    }
    const float floor = 0.8f * s;
    PageLayout page = layout_at(f, s);
    for (int pass = 0; pass < 3; ++pass) {
        // The negated comparison also stops the loop when the fit is not a number.
        if (s <= floor || !(page.fit < 1.0f)) break;
        // The extra 0.98 is there because height does not shrink exactly with the scale. From 1.2
        // with a fit of 0.9 the next scale is about 1.06. With a fit of 0.7 it would be 0.82, so
        // the floor of 0.96 is taken, and a list still too tall is left to scroll.
        s = std::max(floor, s * page.fit * 0.98f);
        // Each pass returns a new page, so the count has to be carried over by hand.
        const std::uint32_t passes = page.passes;
        page = layout_at(f, s);
        page.passes = passes + 1;
    }
    return page;
}

// Sets the value directly from where the control was pressed. It returns false and changes nothing
// for any other action, so the caller can go on to handle that one itself. The settings are saved
// only on the way to true, even when the press chose the value already set.
bool choose_segment(Front& f, ActionKind action, std::uint64_t toggle, float fraction) {
    if (action == K::Theme) {
        constexpr settings::Theme kThemes[] = {settings::Theme::day, settings::Theme::night, settings::Theme::system};
        f.settings.theme = kThemes[segment_at(fraction, 3)];
    } else if (action == K::SettingToggle && toggle == 5) {
        // Of two segments the left half is the 12-hour clock: 0.3 gives segment 0, and 0.5 already
        // gives segment 1.
        f.settings.clock_12_hour = segment_at(fraction, 2) == 0;
    } else if (action == K::SettingToggle && toggle == 6) {
        constexpr settings::ChatFade kFades[] = {settings::ChatFade::fifteen, settings::ChatFade::thirty,
                                                 settings::ChatFade::never};
        f.settings.chat_fade = kFades[segment_at(fraction, 3)];
    } else {
        return false;
    }
    f.save_settings();
    return true;
}

// Keeps the order of the action list, so the buttons are drawn in focus order. A method that is
// none of the three named gets the Apple label.
std::vector<std::pair<FrontAction, std::string>> method_labels(const std::vector<FrontAction>& actions) {
    std::vector<std::pair<FrontAction, std::string>> out;
    for (const FrontAction& a : actions) {
        if (a.kind != K::AddMethod) continue;
        const std::string_view key = a.method == sign_in_value::kEmailCode        ? "settings_add_email"
                                     : a.method == sign_in_value::kTextCode       ? "settings_add_phone"
                                     : a.method == sign_in_value::kPasskeyCreate ? "settings_add_passkey"
                                                                                  : "settings_add_apple";
        out.emplace_back(a, strings::text(key));
    }
    return out;
}

// Finds an action by what tells it apart. Toggles, fields and keys share a kind and differ by
// index, the method kinds differ by method, and for other kinds the kind alone decides. Looking
// for toggle 6 thus passes over toggle 5. If two entries match, the first one is given.
std::optional<std::size_t> action_index(const std::vector<FrontAction>& actions, const FrontAction& action) {
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const FrontAction& a = actions[i];
        if (a.kind != action.kind) continue;
        switch (a.kind) {
            case K::TextField:
            case K::SettingToggle:
            case K::KeyboardKey:
                if (a.index == action.index) return i;
                break;
            case K::MethodButton:
            case K::AddMethod:
                if (a.method == action.method) return i;
                break;
            // A new kind that can appear more than once in a list needs a case above. Here it
            // would always find the first one, and all its controls would share one rectangle.
            default: return i;
        }
    }
    return std::nullopt;
}

}  // namespace qm::front::settings_page
