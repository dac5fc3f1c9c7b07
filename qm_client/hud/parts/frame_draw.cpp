/*
 * Turns a laid out HudFrame and a WorldHudState into surfaces, texts, figures and focus areas
 * appended to a front frame. draw_hud_frame builds one HudPainter and passes it by reference
 * through a fixed run of part drawers, several of which return at once when the layout gave them
 * no rectangle. Fading works on ranges: a drawer takes mark_of before it appends and hands that
 * mark to fade_items afterwards, so the order of calls decides what fades. The drawers also share
 * the painter's theme, which the action bar swaps for the night theme and puts back.
 * draw_status_entry fills a frame of its own with the status block alone.
 */
#include "qm_client/hud/parts/frame_draw.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "qm_client/controls/control_label.hpp"
#include "qm_client/hud/parts/chat_draw.hpp"
#include "qm_client/hud/parts/compass.hpp"
#include "qm_client/hud/parts/model.hpp"
#include "qm_client/hud/parts/model_inputs.hpp"
#include "qm_client/hud/parts/readouts.hpp"
#include "qm_client/hud/world_hud_state.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_render/front/icons.hpp"
#include "qm_render/front/text_chars.hpp"

namespace qm::parts {

namespace {

using hud_layout::HudFrame;
using icons::FigureKind;
using text::FontChoice;
using world_hud::KeyHint;
using world_hud::WorldHudState;

// push_figure takes a plain byte, so named figures are converted here; a few callers pass a number
// directly.
constexpr std::uint8_t figure_code(FigureKind k) { return static_cast<std::uint8_t>(k); }

float right_edge(const Rect& r) { return r.x + r.width; }
float bottom_edge(const Rect& r) { return r.y + r.height; }

// Size and line height are design units. The painter's size_px and line_px turn them into pixels,
// while drawers that hold ut multiply by it themselves.
TextStyle style(float size, float line, FontChoice font) { return TextStyle{size, line, font}; }

// The size is in pixels, already scaled, unlike the sizes given to style().
float text_width(std::string_view text, float size, FontChoice font) { return text::measure_width(text, size, font, 0); }

// Gets the count from the measured height, taking 1.35 times the size as one line: at size 20 a
// height of 54 gives 54 / 27 = 2. Callers multiply the count by their own line height, which
// differs from 1.35. Empty text still counts as one line, so boxes keep room for it, and the wrap
// width is held to at least one pixel.
float wrapped_line_count(std::string_view text, float wrap, float size, FontChoice font) {
    const float lines = std::round(text::measure_wrapped(text, std::max(wrap, 1.0f), size, font, 0) / (size * 1.35f));
    return std::max(lines, 1.0f);
}

// A roll cooldown as shown: tenths rounded up, at least 0.1.
float shown_tenths(float left) { return std::min(std::max(std::ceil(10 * std::max(left, 0.0f)), 1.0f) / 10, 1e6f); }

// Uses the rounded-up tenths, so 2.31 reads "2.4" and zero reads "0.1"; a running cooldown never
// shows as 0.0. The cap of a million in shown_tenths keeps the printed number well within the
// buffer.
std::string shown_seconds(float left) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(shown_tenths(left)));
    return buffer;
}

// Without the shadow flag the surface's shadow is left as rounded() made it, so a caller may set
// another one afterwards, as the action bar does.
front::FrontSurface boxed(HudPainter& p, const Rect& r, float radius, Colour fill, Colour border, float border_width,
                          bool shadow) {
    front::FrontSurface s = rounded(r, radius, fill);
    s.border = border;
    s.border_width = border_width;
    if (shadow) s.shadow = p.shadow();
    return s;
}

// The frame drawing names its colours apart from the painter: each of its names is the
// painter's colour of the same value. Its panel border is the painter's control border, its
// softer tooltip border the painter's chip border.
struct FrameColours {
    // Filled by position in frame_colours, so a member added, removed or moved here needs the same
    // change in that list.
    Colour base, raised, sunken, panel, edge, text, text_soft, text_muted, edge_faint, edge_soft, accent, on_accent,
        accent_strong, warning, danger, disabled, surface, tint;
};

// The same word can mean different colours on the two sides: the painter's surface becomes base
// while its paper becomes surface, and its edge becomes edge_soft while its control_edge becomes
// edge. Read the list by position, not by name.
FrameColours frame_colours(const HudTheme& t) {
    return {t.surface, t.raised, t.sunken,    t.control, t.control_edge, t.ink,    t.ink_soft, t.ink_faint, t.edge_faint,
            t.edge,    t.accent, t.on_accent, t.mint,    t.caution,      t.danger, t.muted,    t.paper,     t.pressed};
}

// Takes the night theme's shadow colour whatever the painter's current theme is; the lengths grow
// with the unit.
front::SurfaceShadow night_bar_shadow(const HudPainter& p) {
    return {night_theme().shadow, {0, 5 * p.u()}, 18 * p.u()};
}

// Centres one line of text both ways: the vertical place is worked out here, the horizontal one is
// left to the text's align value. The alignment is set only when push_text reports success,
// because otherwise back() would be some earlier text, or no element at all.
void centred_text(HudPainter& p, std::string text, const Rect& r, const TextStyle& s, Colour c) {
    if (push_text(p, std::move(text), {r.x, p.centred_y(r.y, r.height, s), r.width, p.line_px(s)}, s, c)) {
        p.frame.texts.back().align = 1;
    }
}

// 3. The compass in the glance, with the focus of its two main rectangles.
void draw_compass(HudPainter& p) {
    compass::CompassInput input;
    // Without a usable place the compass shows the time line over the season. A place replaces the
    // label alone, so the season stays as the caption in both cases.
    input.heading = p.state.heading;
    input.label = p.state.time_line;
    input.caption = p.state.season_text;
    // A place is ignored while the sky status is still loading, so no bearing or distance is shown
    // until then.
    if (p.state.place && p.state.sky_status != world_hud::kSkyLoading) {
        input.has_target = true;
        input.bearing = p.state.place->bearing;
        input.distance = p.state.place->distance;
        input.label = p.state.place->label;
    }
    compass::draw(p.hud.glance, p.frame, input, p.theme, compass::palette(p.frame.day));
    // The glance keeps these rectangles in design coordinates; they must be mapped before they can
    // serve as focus areas in the frame.
    const Rect first = hud_layout::map_design_rect(p.hud.glance, p.hud.glance.main_rects[0]);
    const Rect second = hud_layout::map_design_rect(p.hud.glance, p.hud.glance.main_rects[1]);
    // push_focus takes its corner radius in units, not pixels, hence the division by u. A first
    // rectangle of 80 by 40 pixels at u = 2 gives 0.5 * 40 / 2 = 10 units. The lower bound on u
    // prevents a division by zero.
    const float u = std::max(p.u(), 1e-6f);
    push_focus(p, first, 0, 0, true, 0.5f * std::min(first.width, first.height) / u);
    push_focus(p, second, 1, 0, true, 14);
}

// 4. The level banner in the large pill, then the experience and the discovery lines in small
// ones, each fading with its opacity.
void draw_banners(HudPainter& p) {
    const FrameColours t = frame_colours(p.theme);
    const Rect a = p.hud.content;
    const float u = p.u();
    // The state keeps the experience line, the discovery line and the level line in that order.
    struct Entry {
        const world_hud::BannerLine& line;
        bool level;
    };
    // Drawing order from top to bottom, which differs from the state's order: index 2 goes first,
    // then 0 and 1. The entries refer to the state's lines and do not copy them.
    const Entry entries[] = {{p.state.banners[2], true}, {p.state.banners[0], false}, {p.state.banners[1], false}};
    // The stack starts 24 percent down the content area; y then moves on past each pill drawn.
    float y = a.y + 0.24f * a.height;
    for (const Entry& entry : entries) {
        const world_hud::BannerLine& line = entry.line;
        // A missing line takes no height, so the ones after it move up.
        if (!line.text) continue;
        const TextStyle s = entry.level ? style(17, 22, FontChoice::SerifSemibold) : style(13, 18, FontChoice::InterMedium);
        const ItemMark mark = mark_of(p.frame);
        const float size = p.size_px(s);
        const float lh = p.line_px(s);
        // The 40 units are the padding of 20 on each side of the text, which the pill's width adds
        // back below.
        const float wmax = std::max(a.width - 40 * u, 1.0f);
        // The extra unit gives the text a little slack over its measured width, so that rounding
        // does not wrap a line that fits. Text longer than the room is held to wmax and wraps
        // instead.
        const float w = std::min(text_width(*line.text, size, s.font) + u, wmax);
        const float n = wrapped_line_count(*line.text, w, size, s.font);
        const float h = 16 * u + n * lh;
        const Rect pill{a.x + (a.width - 40 * u - w) / 2, y, 40 * u + w, h};
        // A single line gets half the height as its radius and so fully round ends; with more
        // lines that would cut deep into the sides, so the radius becomes a fixed 12 units.
        p.frame.surfaces.push_back(boxed(p, pill, n > 1 ? 12 * u : h / 2, t.panel, entry.level ? t.accent : t.edge,
                                         entry.level ? 1.5f * u : u, true));
        if (push_text(p, *line.text, {pill.x + 20 * u, y + 8 * u, w, n * lh}, s, t.text)) {
            p.frame.texts.back().align = 1;
            p.frame.texts.back().wrap = n > 1;
        }
        // The mark was taken inside the loop, so this opacity reaches just this line's surface and
        // text and leaves earlier pills alone.
        fade_items(p.frame, mark, std::clamp(line.opacity, 0.0f, 1.0f));
        // The step ignores opacity, so a line that is fading out holds its place until it is gone
        // from the state. With u = 1 and one text line of 18 pixels, h is 34 and the next pill
        // starts 42 lower.
        y += h + 8 * u;
    }
}

// 5. The interaction prompt in the centre pill's box: the downed card, a notice bubble or the
// prompt row with its key, label, target, description and work track, fading in and out.
void draw_card(HudPainter& p, const Rect& box, const world_hud::Prompt& prompt) {
    const float u = p.u();
    // Two scales run through the drawers: u for spacing and corners, and ut, which adds the text
    // factor, for sizes that must grow with the text.
    const float ut = u * p.tf();
    const FrameColours t = frame_colours(p.theme);
    p.frame.surfaces.push_back(boxed(p, box, 14 * u, t.base, t.edge, u, true));
    const float inner = box.width - 48 * u;
    const float x = box.x + 24 * u;
    TextStyle title = style(12, 16, FontChoice::InterBold);
    const float title_line = p.line_px(title);
    if (push_text(p, strings::text("hud_downed_label"), {x, box.y + 20 * u, inner, title_line}, title, t.danger)) {
        p.frame.texts.back().align = 1;
    }
    const float wrap = std::max(inner, 1.0f);
    // The count is needed before anything below is placed, since the description's height decides
    // where the button begins.
    const float n = wrapped_line_count(prompt.description, wrap, 15 * ut, FontChoice::InterMedium);
    const float top = box.y + 20 * u + title_line + 12 * u;
    const float button_y = top + n * 20 * ut + 12 * u;
    // The button takes whatever the description leaves above the bottom margin of 20 units. With u
    // = ut = 1, a title line of 16 and a two-line description, top is 48 below the box and the
    // button starts at 100; in a box 180 high it is 60 high. The bound keeps a very long
    // description from making the height negative.
    const Rect button{x, button_y, inner, std::max(bottom_edge(box) - 20 * u - button_y, 1.0f)};
    // The button reverses the card's colours: its fill is the text colour and its label below uses
    // the base colour.
    Colour fill = t.text;
    // Kind 3 with index 0 names the prompt's action. The same pair goes to push_focus at the end
    // of the card and in draw_prompt_row, so the press feedback matches either form.
    if (matches(p.state.press, 3, 0)) fill[3] *= 0.85f;
    p.frame.surfaces.push_back(rounded(button, 11 * u, fill));
    if (push_text(p, prompt.description, {x, top, inner, std::max(button.y - 12 * u - top, 1.0f)},
                  style(15, 20, FontChoice::InterMedium), t.text)) {
        p.frame.texts.back().align = 1;
    }
    const float m = wrapped_line_count(prompt.action_label, wrap, 17 * ut, FontChoice::InterMedium);
    // The label's block of m lines is centred in the button. When it is taller than the button the
    // offset stops at zero, so the text starts at the button's top edge and not above it.
    if (push_text(p, prompt.action_label,
                  {x, button.y + std::max((button.height - 22 * ut * m) / 2, 0.0f), inner, 22 * ut * m},
                  style(17, 22, FontChoice::InterMedium), t.base)) {
        p.frame.texts.back().align = 1;
    }
    push_focus(p, button, 3, 0, false, 11);
}

// A bubble only informs: unlike the card and the row it pushes no focus area and shows no press
// feedback. Its colours come from the HUD palette and not from the theme.
void draw_bubble(HudPainter& p, const Rect& box, const world_hud::Prompt& prompt) {
    const float u = p.u();
    const HudPalette& pal = hud_palette(p.frame.day);
    p.frame.surfaces.push_back(boxed(p, box, 8 * u, pal.notice_fill, pal.notice_border, u, true));
    if (push_text(p, prompt.description, {box.x + 14 * u, box.y + 8 * u, box.width - 28 * u, box.height - 16 * u},
                  style(13, 18, FontChoice::InterMedium), pal.notice_text)) {
        p.frame.texts.back().align = 1;
    }
}

void draw_prompt_row(HudPainter& p, const Rect& box, const world_hud::Prompt& prompt) {
    const float u = p.u();
    const float ut = u * p.tf();
    const FrameColours t = frame_colours(p.theme);
    const bool touch = p.hud.input_kind == hud_layout::kTouch;
    // Any progress value other than zero counts as work under way, which adds the track below the
    // row and changes the box's split.
    const bool working = prompt.progress != 0;
    const std::optional<PromptView> view = prompt_view(p.state);
    // The measured size supplies the row's own width and tells whether the target name goes on a
    // second line; the drawing below follows that decision and does not measure again.
    const PromptSize size = prompt_size(p.hud, *view, 1.0f, key_cap_chip_width());
    // While work runs, the box holds both the row and the track, so the row gives up a gap of 6u
    // and the track's 6ut. With u = ut = 1, a box 50 high leaves a row of 38, and the track fills
    // the last 6 after the gap. The row also shrinks to its own width and is centred, since the
    // box may be wider to suit the track.
    Rect row = box;
    if (working) {
        row.height = box.height - 6 * u - 6 * ut;
        row.width = std::min(size.width, box.width);
        row.x = box.x + (box.width - row.width) / 2;
    }
    const float h = row.height;
    // Kind 1 is drawn weaker throughout: no shadow here, then a dashed border and a softer label
    // colour.
    front::FrontSurface back = boxed(p, row, std::min(h / 2, 14 * u), t.panel, t.edge, u, prompt.kind != 1);
    if (prompt.kind == 1) back.dash = front::Point{4 * u, 3 * u};
    // The pressed fill has to stand out from the panel in both looks, so it is sunken by day and
    // raised by night.
    if (matches(p.state.press, 3, 0)) back.fill = p.frame.day ? t.sunken : t.raised;
    p.frame.surfaces.push_back(back);
    // The same radius as the surface, expressed in units: half the height or 14, whichever is
    // less.
    push_focus(p, row, 3, 0, true, std::min(h / (2 * std::max(u, 1e-6f)), 14.0f));
    const float line = 22 * ut;
    const float x0 = row.x + 12 * u;
    // With a second line of any sort the content starts 8 units below the top. A lone label is
    // centred, but never closer than those 8 units.
    float y0 = !prompt.description.empty() || size.name_wrapped ? row.y + 8 * u
                                                                  : row.y + std::max((h - line) / 2, 8 * u);
    float x1 = x0;
    const KeyHint& chip = p.state.interact_key;
    const bool keyed = chip.label && !chip.label->empty();
    // Touch input and kind 3 show no key cap. Otherwise a cap is drawn even when no key is bound,
    // as an empty one, and x1 moves past it so the label follows.
    if (prompt.kind != 3 && !touch) x1 = x0 + draw_key_cap(p, x0, y0, keyed ? chip : KeyHint{}, line) + 8 * u;
    const TextStyle label_style = style(17, 22, FontChoice::InterMedium);
    bool named = true;
    std::string label;
    Colour colour = t.text;
    // Without touch, a bound key or kind 3 the action cannot be shown as usable, so the other
    // branch puts a warning figure and the no-key text in place of the action label, and leaves
    // out the target name too.
    if (touch || keyed || prompt.kind == 3) {
        if (prompt.kind == 3) {
            label = prompt.opening_label.empty() ? strings::text("hud_opening") : prompt.opening_label;
            colour = working ? t.warning : t.text_soft;
        } else {
            label = prompt.action_label;
            if (prompt.kind == 1) colour = t.text_soft;
        }
    } else {
        push_figure(p, figure_code(FigureKind::warning), x1, y0, 16 * ut, t.warning);
        // The figure is 16ut wide and the remaining 8ut are the gap before the text.
        x1 += 24 * ut;
        label = strings::text("hud_no_key");
        colour = t.warning;
        named = false;
    }
    // Measured before the next statement moves the label away; the width is still needed to place
    // the target name.
    const float label_width = text_width(label, 17 * ut, label_style.font);
    push_text(p, std::move(label), {x1, y0, label_width + u, line}, label_style, colour);
    // Holds the height of the lowest line placed so far, so that the description can go below it
    // whether or not the name wrapped.
    float last = line;
    if (named && !prompt.target_name.empty()) {
        float nx = x1 + label_width + 8 * u;
        TextStyle name_style = style(15, 22, FontChoice::InterRegular);
        // A wrapped name starts under the label, not under the key cap. Moving y0 here also pushes
        // the description down: with u = ut = 1 the name lies 24 below the label and the
        // description another 20 + 4 below that.
        if (size.name_wrapped) {
            y0 += 2 * u + line;
            nx = x1;
            name_style.line_height = 20;
            last = 20 * ut;
        }
        push_text(p, prompt.target_name, {nx, y0, std::max(right_edge(row) - 12 * u - nx, 1.0f), last}, name_style,
                  t.text_soft);
    }
    if (!prompt.description.empty()) {
        const float dy = y0 + last + 4 * u;
        push_text(p, prompt.description,
                  {x0, dy, right_edge(row) - 12 * u - x0, std::max(bottom_edge(row) - 8 * u - dy, 18 * ut)},
                  style(13, 18, FontChoice::InterMedium), t.text_soft);
    }
    // The track is placed from the box and not from the shortened row, which puts it in the strip
    // the row gave up.
    if (working) {
        const float tw = std::min(224 * u, box.width);
        const Rect track{box.x + (box.width - tw) / 2, bottom_edge(box) - 6 * ut, tw, 6 * ut};
        p.frame.surfaces.push_back(rounded(track, 3 * u, rgba(0x0F, 0x16, 0x14, 115)));
        // std::clamp hands a NaN straight through, so it is turned into an empty track first.
        // Fractions outside 0 to 1 are held to the ends.
        const float f = std::isnan(prompt.fraction) ? 0.0f : std::clamp(prompt.fraction, 0.0f, 1.0f);
        if (f > 0) p.frame.surfaces.push_back(rounded({track.x, track.y, f * tw, track.height}, 3 * u, t.warning));
    }
}

void draw_prompt(HudPainter& p) {
    // Both are needed: the layout gives the box and the state gives the content. The drawers
    // called below rely on this check.
    if (!p.hud.center_pill || !p.state.prompt) return;
    const Rect box = *p.hud.center_pill;
    const world_hud::Prompt& prompt = *p.state.prompt;
    const ItemMark mark = mark_of(p.frame);
    // The card flag wins over the kind. Kind 2 becomes a bubble only when it has a description;
    // without one it falls through to the ordinary row.
    if (prompt.card) {
        draw_card(p, box, prompt);
    } else if (prompt.kind == 2 && !prompt.description.empty()) {
        draw_bubble(p, box, prompt);
    } else {
        draw_prompt_row(p, box, prompt);
    }
    // One age serves both directions, so a prompt that is no longer shown must stay in the state
    // while it fades out. At an eased value of 0.25 a shown prompt has opacity 0.25 and a hidden
    // one 0.75.
    const float a = ease_out(p.state.prompt_age, 0.08f, p.frame.reduced_motion);
    fade_items(p.frame, mark, p.state.prompt_shown ? a : 1.0f - a);
}

// 10. The progress panel of a running cast, over the prompt.
void draw_progress_panel(HudPainter& p) {
    // The layout's pill_label is the panel's rectangle here, not just the place of a label.
    if (!p.hud.pill_label || !p.state.progress_panel) return;
    const Rect g = *p.hud.pill_label;
    const float u = p.u();
    const float ut = u * p.tf();
    const FrameColours t = frame_colours(p.theme);
    p.frame.surfaces.push_back(boxed(p, g, 14 * u, t.panel, t.edge, u, true));
    push_text(p, p.state.progress_panel->label, {g.x + 12 * u, g.y + 8 * u, std::max(g.width - 32 * u, 1.0f), 18 * ut},
              style(13, 18, FontChoice::InterMedium), t.text);
    // The track hangs from the panel's bottom edge while the label hangs from the top, so the
    // spare height falls between them.
    const Rect track{g.x + 12 * u, bottom_edge(g) - 8 * u - 6 * ut, std::max(g.width - 24 * u, 1.0f), 6 * ut};
    p.frame.surfaces.push_back(rounded(track, 3 * u, t.sunken));
    const float fraction = p.state.progress_panel->fraction;
    // A NaN fraction counts as zero, and the fill is then left out instead of being pushed with no
    // width.
    const float f = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    if (f > 0) p.frame.surfaces.push_back(rounded({track.x, track.y, f * track.width, track.height}, 3 * u, t.accent));
}

// 7. The rail and its three buttons.
void draw_rail(HudPainter& p) {
    if (!p.hud.rail) return;
    const FrameColours t = frame_colours(p.theme);
    const float u = p.u();
    const float tf = p.tf();
    const Rect& b = *p.hud.rail;
    // The grid form has icon, label and badge or key in each button; otherwise the rail is a strip
    // of icons with round ends.
    const bool labelled = p.hud.rail_grid;
    const float radius = labelled ? 12 * u : std::min(b.width, b.height) / 2;
    p.frame.surfaces.push_back(boxed(p, b, radius, t.panel, t.edge, u, true));
    // Buttons take the rail's corner in units, at most 8: the grid's 12 becomes 8, and a strip 40
    // pixels wide at u = 2 gives 10, also cut to 8. The press highlight multiplies by u again to
    // return to pixels.
    const float r = std::min(radius / std::max(u, 1e-6f), 8.0f);
    struct Button {
        // Points at the layout's optional so that the table can name every button; the loop skips
        // those that have no rectangle.
        const std::optional<Rect>* rect;
        // The number that ties a button to press feedback and focus. Kind 8 is also tested below
        // to choose the button that carries the unread dot.
        std::int64_t kind;
        FigureKind icon;
        std::string_view label;
        std::size_t badge;
        const KeyHint* key;
    };
    // The labels are string keys, looked up when drawn. The number before the key hint is the
    // index into the state's rail badges.
    const Button buttons[] = {{&p.hud.rail_map, 19, FigureKind::map, "hud_rail_map", 0, &p.state.map_key},
                              {&p.hud.rail_bags, 18, FigureKind::bag, "items_open", 1, &p.state.bags_key},
                              {&p.hud.rail_chat, 8, FigureKind::speech, "chat_open", 2, &p.state.chat_key}};
    for (const Button& button : buttons) {
        if (!*button.rect) continue;
        const Rect& at = **button.rect;
        if (matches(p.state.press, button.kind, 0)) {
            p.frame.surfaces.push_back(rounded(at, r * u, p.frame.day ? t.sunken : t.raised));
        }
        push_focus(p, at, button.kind, 0, true, r);
        if (button.kind == 8 && p.state.chat.unread[1] != 0) {
            // With labels the dot lies at the icon's upper right corner, and without them it is
            // offset from the button's centre. Its border in the panel colour parts it from the
            // icon beneath.
            const Rect dot = labelled ? Rect{at.x + 22 * u, at.y + 3 * u, 8 * u, 8 * u}
                                      : Rect{at.x + at.width / 2 + 6 * u, at.y + at.height / 2 - 14 * u, 8 * u, 8 * u};
            p.frame.surfaces.push_back(boxed(p, dot, 4 * u, hud_palette(p.frame.day).unread_dot, t.panel, u, false));
        }
        if (labelled) {
            const float s = 16 * u * tf;
            push_figure(p, figure_code(button.icon), at.x + 10 * u, at.y + (at.height - s) / 2, s, t.text);
            const TextStyle ls = style(13, 18, FontChoice::InterMedium);
            const float lx = at.x + 10 * u + s + 8 * u;
            // The label's right limit, which starts at the button's edge and is pulled left by
            // whatever is drawn there. A badge takes that place before a key hint does.
            float end = right_edge(at);
            if (const auto& badge = p.state.rail_badges[button.badge]) {
                const float bw = text_width(*badge, p.size_px(ls), FontChoice::InterSemiBold);
                push_text(p, *badge, {right_edge(at) - 10 * u - bw, p.centred_y(at.y, at.height, ls), bw + u, p.line_px(ls)},
                          style(13, 18, FontChoice::InterSemiBold), t.text_soft);
                end = right_edge(at) - 10 * u - bw - 4 * u;
            } else if (p.hud.input_kind == hud_layout::kKeyboardMouse && button.key->label) {
                // The key goes at the right end only where the label still fits before it.
                const float height = std::max(20 * u, 1.65f * p.size_px(p.theme.tiny));
                const float cw = key_cap_width(*button.key, p.hud, height);
                const float label = text_width(strings::text(button.label), p.size_px(ls), ls.font);
                // The check counts a gap of 8 units before the cap and 8 after it. With u = 1, lx
                // 34 from the left edge, a label of 70 and a cap of 24, it needs 144, so a button
                // 160 wide shows the key and one 140 wide does not.
                if (lx + label + 8 * u + cw + 8 * u <= right_edge(at)) {
                    draw_caption_box(p, *button.key, {right_edge(at) - 8 * u, at.y + at.height / 2}, u);
                    end = right_edge(at) - 8 * u - cw - 4 * u;
                }
            }
            push_text(p, strings::text(button.label), {lx, p.centred_y(at.y, at.height, ls), std::max(end - lx, 1.0f), p.line_px(ls)},
                      ls, t.text);
        } else {
            // The icon grows with the text factor only up to 1.5, so it is at most 30 units in
            // size.
            const float s = std::min(tf, 1.5f) * 20 * u;
            push_figure(p, figure_code(button.icon), at.x + (at.width - s) / 2, at.y + (at.height - s) / 2, s, t.text);
        }
    }
}

// 8. The action bar, always in the night look but for its fill and border.
void draw_bar(HudPainter& p) {
    if (!p.hud.bar) return;
    // The theme is swapped on the shared painter so that helpers such as draw_action_slot see it
    // as well. The early return comes before the swap; a return added further down would leave
    // later parts in the night look.
    const HudTheme saved = p.theme;
    p.theme = night_theme();
    const FrameColours t = frame_colours(p.theme);
    // Chosen by the frame's day flag and not by the swapped theme, which is how the fill and
    // border still follow the day.
    const HudPalette& pal = hud_palette(p.frame.day);
    const float u = p.u();
    const WorldHudState& s = p.state;
    // Held to 2 because it indexes kTiers below; a larger value from the state counts as the last
    // tier.
    const std::uint64_t tier = std::min<std::uint64_t>(s.tier, 2);
    static constexpr std::string_view kTiers[] = {"bar_tier_base", "bar_tier_shift", "bar_tier_ctrl"};

    if (p.hud.tier_strip) {
        const hud_layout::TierStrip& strip = *p.hud.tier_strip;
        p.frame.surfaces.push_back(boxed(p, strip.outer, 6 * u, pal.bar_fill, pal.bar_border, u, false));
        for (std::size_t k = 0; k < 3; ++k) {
            const bool selected = tier == k;
            if (selected) p.frame.surfaces.push_back(rounded(strip.cells[k], 4 * u, rgba(0xF3, 0xF0, 0xE1)));
            centred_text(p, text::upper_case(strings::text(kTiers[k])), strip.cells[k],
                         style(12, 16, selected ? FontChoice::InterBold : FontChoice::InterMedium),
                         selected ? t.base : t.text_soft);
        }
    }
    front::FrontSurface panel = boxed(p, *p.hud.bar, 8 * u, pal.bar_fill, pal.bar_border, u, false);
    // boxed() was told to add no shadow, and the night one is set here in its place.
    panel.shadow = night_bar_shadow(p);
    p.frame.surfaces.push_back(panel);
    // Taken after the panel, so the fade on a tier change affects the slots while the panel itself
    // stays solid.
    const ItemMark after_panel = mark_of(p.frame);

    // With more than eight slots on view and no tier button, several tiers are visible together;
    // the slots outside the current one are then dimmed.
    const bool dim = p.hud.slots.size() > 8 && !p.hud.tier_button;
    for (const hud_layout::SlotCell& cell : p.hud.slots) {
        const ItemMark mark = mark_of(p.frame);
        draw_action_slot(p, cell.rect, cell.slot, false);
        // Slots are numbered in runs of eight per tier. With tier 1, slot 12 gives 12 / 8 = 1 and
        // stays bright, while slot 17 gives 2 and is dimmed. The pad hint is drawn after this, so
        // the dimming does not touch it.
        if (dim && cell.slot / 8 != tier) fade_items(p.frame, mark, 0.55f);
        if (p.hud.input_kind == hud_layout::kGamepad) {
            const float g = 16 * u * p.tf();
            const float x = cell.rect.x + (cell.rect.width - g) / 2;
            const float y = cell.rect.y - g - 3 * u;
            const KeyHint& key = s.slots[std::min<std::size_t>(cell.slot, 23)].key;
            const std::string name = key.label.value_or("");
            static constexpr std::string_view kPads[] = {"DpadUp", "DpadRight", "DpadDown", "DpadLeft"};
            const auto pad = std::find(std::begin(kPads), std::end(kPads), name);
            if (pad != std::end(kPads)) {
                p.frame.surfaces.push_back(rounded({x, y, g, g}, 4 * u, t.text));
                // The four direction figures have consecutive codes from 97 in the order of kPads,
                // so "DpadDown" at index 2 becomes 99. Reordering the names would show wrong
                // arrows.
                push_figure(p, static_cast<std::uint8_t>(97 + (pad - std::begin(kPads))), x + 2 * u, y + 2 * u, g - 4 * u,
                            t.base);
            } else if (!name.empty()) {
                draw_key_cap(p, x, y, KeyHint{name, controls::button_glyph(name)}, g);
            } else {
                // A slot with no key still gets an empty cap, so the row of hints has no holes.
                draw_key_cap(p, x, y, KeyHint{std::nullopt, 0}, g);
            }
        }
    }
    if (p.hud.picker_button) draw_action_slot(p, *p.hud.picker_button, 0, true);
    if (p.hud.dock_button) {
        draw_small_button(p, *p.hud.dock_button, 7, strings::text(s.dock_battle ? "hud_dock_battle" : "hud_dock_field"));
    }
    // With all those tiers visible a change of tier swaps no slots, so nothing fades in. Otherwise
    // everything since the panel fades in, including the picker and dock buttons. The markers and
    // tier controls below come later and are not affected.
    fade_items(p.frame, after_panel, dim ? 1.0f : ease_out(s.tier_age, 0.08f, p.frame.reduced_motion));

    // Dots on the base tier's cells tell that the same position holds something in another tier.
    // They are left out when the other tiers are already on view, or while the slot picker is
    // open.
    const bool markers = tier == 0 && !s.slot_picker &&
                         (p.hud.slots.size() <= 8 ? !p.hud.slots.empty() : p.hud.tier_button.has_value());
    if (markers) {
        // A slot counts as filled if it has an icon or just a name.
        auto holds = [&](std::size_t slot) {
            const world_hud::HudSlot& h = s.slots[slot];
            return h.icon != world_hud::kNoIcon || h.name.has_value();
        };
        for (const hud_layout::SlotCell& cell : p.hud.slots) {
            const std::size_t i = cell.slot % 8;
            // The dot's width of 6 units plus a margin of 3 from the cell's right edge.
            float x = cell.rect.x + cell.rect.width - 9 * u;
            const float y = cell.rect.y + 3 * u;
            // The third tier's dot is placed first, at the corner, and the second tier's goes to
            // its left. Cell 3 looks at slots 19 and 11; if only 11 is filled, x has not moved and
            // its dot takes the corner.
            if (holds(16 + i)) {
                p.frame.surfaces.push_back(rounded({x, y, 6 * u, 6 * u}, 3 * u, Colour{0.85f, 0.64f, 0.25f, 1}));
                x -= 8 * u;
            }
            if (holds(8 + i)) p.frame.surfaces.push_back(rounded({x, y, 6 * u, 6 * u}, 3 * u, Colour{0.62f, 0.83f, 0.72f, 1}));
        }
    }
    if (p.hud.tier_button) draw_small_button(p, *p.hud.tier_button, 6, strings::text(kTiers[tier]));
    if (p.hud.input_kind == hud_layout::kGamepad) {
        for (std::size_t k = 0; k < p.hud.tier_tags.size(); ++k) {
            const Rect& h = p.hud.tier_tags[k];
            const bool selected = tier == k;
            float x = h.x + 4 * u;
            if (selected) {
                p.frame.surfaces.push_back(rounded(h, 4 * u, t.text));
            } else if (k >= 1) {
                // The two unselected upper tiers show the modifier key that reaches them, and the
                // name is centred in what remains. The selected tag and the base tier use the
                // whole tag.
                x += draw_key_cap(p, h.x + 4 * u, h.y, k == 1 ? s.modifier_1_key : s.modifier_2_key, h.height) + 4 * u;
            }
            centred_text(p, strings::text(kTiers[std::min<std::size_t>(k, 2)]), {x, h.y, std::max(right_edge(h) - x, 1.0f), h.height},
                         style(12, 16, selected ? FontChoice::InterMedium : FontChoice::InterRegular),
                         selected ? t.base : t.text_soft);
        }
    }
    if (s.slot_picker) {
        const std::vector<hud_layout::SlotCell> grid = bar_slot_grid(p.hud);
        if (!grid.empty()) {
            const Rect& first = grid.front().rect;
            const Rect& last = grid.back().rect;
            // Starting from the first and last cells, the loop widens the bounds to take in the
            // whole grid; the backing then adds 12 units on each side.
            float x0 = first.x, y0 = first.y, x1 = right_edge(last), y1 = bottom_edge(last);
            for (const auto& c : grid) {
                x0 = std::min(x0, c.rect.x);
                y0 = std::min(y0, c.rect.y);
                x1 = std::max(x1, right_edge(c.rect));
                y1 = std::max(y1, bottom_edge(c.rect));
            }
            front::FrontSurface back = boxed(p, {x0 - 12 * u, y0 - 12 * u, x1 - x0 + 24 * u, y1 - y0 + 24 * u}, 8 * u,
                                             t.panel, t.edge, u, false);
            back.shadow = night_bar_shadow(p);
            p.frame.surfaces.push_back(back);
            // Drawn after the backing and without the dimming used for the bar's own cells, since
            // each tier can be picked here.
            for (const auto& c : grid) draw_action_slot(p, c.rect, c.slot, false);
        }
    }
    if (s.notice) {
        const Rect a = p.hud.content;
        const TextStyle ns = style(13, 18, FontChoice::InterMedium);
        const float size = p.size_px(ns);
        const float tw = text_width(*s.notice, size, ns.font);
        // The 48 units are 12 of margin, 24 for the figure and its gap, and 12 at the right end.
        // The text below starts at 36 for that reason.
        const float bw = std::min(tw + 48 * u, a.width);
        const float th = text::measure_wrapped(*s.notice, std::max(bw - 48 * u, 1.0f), size, ns.font, 0);
        const float bh = 24 * u + th;
        const float x = a.x + (a.width - bw) / 2;
        // The notice sits above the bar, or above the centre pill if that reaches higher. With the
        // bar at 600, the pill at 520, u = 1 and a box 42 high, y is 520 - 42 - 8 = 470. It never
        // goes above the content's top, even if it then overlaps them.
        float floor = p.hud.bar->y;
        if (p.hud.center_pill) floor = std::min(floor, p.hud.center_pill->y);
        const float y = std::max(floor - bh - 8 * u, a.y);
        front::FrontSurface box = boxed(p, {x, y, bw, bh}, 8 * u, pal.notice_fill, pal.notice_border, u, false);
        box.shadow = night_bar_shadow(p);
        p.frame.surfaces.push_back(box);
        push_figure(p, figure_code(FigureKind::info), x + 12 * u, y + 12 * u, 16 * u * p.tf(), pal.notice_border);
        push_text(p, *s.notice, {x + 36 * u, y + 12 * u, bw - 48 * u, bh - 24 * u}, ns, pal.notice_text);
    }
    // Needed before the remaining parts draw, as they read their colours from the same painter.
    p.theme = saved;
}

// The share of its track a roll cooldown bar fills: the seconds left, or with reduced motion
// the shown tenths, over the cooldown's length.
float roll_bar_share(const HudPainter& p) {
    const world_hud::RollState& roll = p.state.roll;
    // With reduced motion the bar moves in steps along with the number. For 0.73 seconds left of
    // 2, the share is 0.8 / 2 = 0.4 instead of 0.365.
    const float left = p.frame.reduced_motion ? shown_tenths(roll.left) : roll.left;
    // The lower bound on the length prevents division by zero when no cooldown length is set.
    return std::clamp(left / std::max(roll.length, 0.01f), 0.0f, 1.0f);
}

// 9. The desktop roll and jump pills beside the bar.
void draw_move_hints(HudPainter& p) {
    if (!p.hud.bar_buttons) return;
    const float u = p.u();
    const WorldHudState& s = p.state;
    const FrameColours t = frame_colours(p.theme);
    const Rect pills[] = {p.hud.bar_buttons->roll, p.hud.bar_buttons->jump};
    for (int i = 0; i < 2; ++i) {
        const Rect& r = pills[i];
        const bool roll = i == 0;
        // Only the roll can be unavailable. State 0 is ready; state 1 is a cooldown with a
        // countdown, and any other state is shown disabled without one.
        const bool unavailable = roll && s.roll.state != 0;
        // The kind -1 takes the place of the real action number while the roll is unavailable, so
        // the control does not carry the roll's number then.
        push_control(p, r, unavailable ? -1 : (roll ? 21 : 20), 0, unavailable);
        const Colour c = unavailable ? t.text_soft : t.text;
        // The figure grows with the text but is limited by the pill's height, leaving 4 units
        // above and below.
        const float sz = std::min(14 * u * p.tf(), r.height - 8 * u);
        push_figure(p, figure_code(roll ? FigureKind::roll : FigureKind::jump), r.x + 10 * u, r.y + (r.height - sz) / 2, sz, c);
        const bool cooling = roll && s.roll.state == 1;
        std::string label = cooling ? strings::text_with("hud_roll_seconds", {{"seconds", shown_seconds(s.roll.left)}})
                                    : (roll ? s.roll_hint : s.jump_hint);
        push_text(p, std::move(label),
                  {r.x + 16 * u + sz, r.y + (r.height - 18 * u * p.tf()) / 2, std::max(r.width - 26 * u - sz, 1.0f) + u,
                   18 * u * p.tf()},
                  style(13, 18, FontChoice::InterMedium), c);
        if (cooling) {
            const Rect track{r.x + 8 * u, r.y + r.height - 5 * u, std::max(r.width - 16 * u, 0.0f), 2 * u};
            p.frame.surfaces.push_back(rounded(track, u, t.edge_faint));
            const float f = roll_bar_share(p) * track.width;
            if (f > 0) p.frame.surfaces.push_back(rounded({track.x, track.y, f, track.height}, u, t.text));
        }
    }
}

// 11. The tooltip of a visible slot.
void draw_tooltip(HudPainter& p) {
    const WorldHudState& s = p.state;
    if (!s.tooltip || !p.hud.bar) return;
    // The tooltip needs a visible cell to stand over; if its slot belongs to a tier that is not
    // laid out, nothing is drawn.
    const auto cell = std::find_if(p.hud.slots.begin(), p.hud.slots.end(),
                                   [&](const hud_layout::SlotCell& c) { return c.slot == s.tooltip_slot; });
    if (cell == p.hud.slots.end()) return;
    const float u = p.u();
    const float ut = u * p.tf();
    const FrameColours t = frame_colours(p.theme);
    const float frame_width = p.hud.size[0];
    const float w = std::min(280 * ut, frame_width - 16 * u);
    const float tw = w - 24 * u;
    const TextStyle title = style(17, 22, FontChoice::InterMedium);
    const TextStyle sub = style(13, 18, FontChoice::InterRegular);
    const TextStyle body = style(12, 16, FontChoice::InterRegular);
    const float h1 = wrapped_line_count(s.tooltip->title, tw, p.size_px(title), title.font) * p.line_px(title);
    // The gap of 4 units above the body is part of hs, so an absent body adds no gap either. The
    // drawing below takes it off again for the text's own height.
    const float hs = s.tooltip->body.empty()
                         ? 0
                         : 4 * u + wrapped_line_count(s.tooltip->body, tw, p.size_px(sub), sub.font) * p.line_px(sub);
    // Row heights are kept because the box must be sized and drawn before the rows, and the rows
    // are then placed from the same measurements.
    std::vector<float> heights;
    float hb = 0;
    for (const std::string& row : s.tooltip->rows) {
        heights.push_back(text::measure_wrapped(row, std::max(tw, 1.0f), p.size_px(body), body.font, 0));
        hb += heights.back();
    }
    if (!heights.empty()) hb += 6 * u;
    const float h = 20 * u + h1 + hs + hb;
    const float centre = cell->rect.x + cell->rect.width / 2;
    // Centred over the slot, then held 8 units inside the frame. With u = 1, a frame 400 wide, a
    // tooltip 280 wide and a slot centre at 380, the wanted 240 becomes 400 - 280 - 8 = 112. The
    // inner bound makes the left margin win when the frame is too narrow for both.
    const float x = std::min(std::max(centre - w / 2, 8 * u), std::max(frame_width - w - 8 * u, 8 * u));
    const float y = std::max(p.hud.bar->y - h - 8 * u, 8 * u);
    p.frame.surfaces.push_back(boxed(p, {x, y, w, h}, 8 * u, t.raised, t.edge_soft, u, true));
    push_text(p, s.tooltip->title, {x + 12 * u, y + 10 * u, tw, h1}, title, t.text);
    if (hs > 0) push_text(p, s.tooltip->body, {x + 12 * u, y + 10 * u + h1 + 4 * u, tw, hs - 4 * u}, sub, t.text);
    float ry = y + 10 * u + h1 + hs + 6 * u;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        push_text(p, s.tooltip->rows[i], {x + 12 * u, ry, tw, heights[i]}, body, t.text_soft);
        ry += heights[i];
    }
}

// 13. The touch roll and jump buttons.
void draw_touch_buttons(HudPainter& p) {
    const float u = p.u();
    const float ut = u * p.tf();
    const FrameColours t = frame_colours(p.theme);
    struct Button {
        const std::optional<Rect>* rect;
        std::int64_t kind;
        FigureKind icon;
        std::string_view label;
        bool roll;
    };
    // The kinds 21 and 20 are the same ones draw_move_hints uses, so both forms stand for the same
    // actions.
    const Button buttons[] = {{&p.hud.roll_button, 21, FigureKind::roll, "action_roll", true},
                              {&p.hud.jump_button, 20, FigureKind::jump, "jump", false}};
    for (const Button& b : buttons) {
        if (!*b.rect) continue;
        const Rect r = **b.rect;
        const bool ready = !b.roll || p.state.roll.state == 0;
        const bool cooling = b.roll && p.state.roll.state == 1;
        push_control(p, r, ready ? b.kind : -1, 0, !ready);
        const Colour c = ready ? t.text : t.text_soft;
        const float s = std::min(20 * ut, r.height - 8 * u);
        const std::string seconds = shown_seconds(p.state.roll.left);
        // Without room for a label the countdown takes the icon's place; with labels the icon
        // stays and the text changes.
        if (!p.hud.labelled_buttons) {
            if (!cooling) {
                push_figure(p, figure_code(b.icon), r.x + (r.width - s) / 2, r.y + (r.height - s) / 2, s, c);
            } else {
                centred_text(p, seconds, r, style(13, 18, FontChoice::InterRegular), c);
            }
        } else {
            const std::string label = strings::text(b.label);
            const std::string text = cooling ? strings::text_with("hud_roll_seconds", {{"seconds", seconds}}) : label;
            const float size = 17 * ut;
            // The text normally takes the width left after 32 units and the icon, which puts the
            // icon 12 units from the left edge. Text that needs more pushes the centred group
            // outwards. Using the ordinary label as a minimum keeps the layout steady when the
            // countdown replaces it with shorter text.
            float tw = std::max(r.width - 32 * u - s, text_width(label, size, FontChoice::InterMedium));
            if (cooling) tw = std::max(tw, text_width(text, size, FontChoice::InterMedium));
            const float gx = r.x + (r.width - 8 * u - s - tw) / 2;
            push_figure(p, figure_code(b.icon), gx, r.y + (r.height - s) / 2, s, c);
            push_text(p, text, {gx + s + 8 * u, r.y + (r.height - 22 * ut) / 2, tw + u, 22 * ut},
                      style(17, 22, FontChoice::InterMedium), c);
        }
        if (cooling) {
            const Rect track{r.x + 8 * u, r.y + r.height - 6 * u, std::max(r.width - 16 * u, 0.0f), 3 * u};
            p.frame.surfaces.push_back(rounded(track, 1.5f * u, t.edge_faint));
            const float f = roll_bar_share(p) * track.width;
            if (f > 0) p.frame.surfaces.push_back(rounded({track.x, track.y, f, track.height}, 1.5f * u, t.text));
        }
    }
}

// 14. The interface button of gamepad and remote input.
void draw_interface_button(HudPainter& p) {
    if (!p.hud.interface_button) return;
    const Rect i = *p.hud.interface_button;
    const float u = p.u();
    const float ut = u * p.tf();
    const FrameColours t = frame_colours(p.theme);
    p.frame.surfaces.push_back(boxed(p, i, 8 * u, t.panel, t.edge, u, true));
    float x = i.x + 12 * u;
    // The cap's height leaves 8 units above and below it. Without a focus key label there is no
    // cap, and the text starts at the left margin.
    if (p.state.focus_key.label) x += draw_key_cap(p, x, i.y + 8 * u, p.state.focus_key, i.height - 16 * u) + 8 * u;
    push_text(p, strings::text("hud_interface"), {x, i.y + (i.height - 22 * ut) / 2, std::max(right_edge(i) - x - 12 * u, 1.0f), 22 * ut},
              style(17, 22, FontChoice::InterMedium), t.text);
}

}  // namespace

// Both palettes are built on the first call and live until the program ends, so callers may hold
// the reference. They differ in the first two colours only; the rest are the same by day and
// night.
const HudPalette& hud_palette(bool day) {
    static const HudPalette night{rgba(0x12, 0x1A, 0x17, 240), rgba(0xAC, 0xC0, 0xAF, 77), rgba(0x86, 0xE1, 0xBB),
                                  rgba(0x31, 0x27, 0x1D, 245), rgba(0xFF, 0xE1, 0xBC), rgba(0xDB, 0xA7, 0x73)};
    static const HudPalette daytime{rgba(0x1B, 0x27, 0x24, 236), rgba(0xC2, 0xD1, 0xBD, 97), rgba(0x86, 0xE1, 0xBB),
                                    rgba(0x31, 0x27, 0x1D, 245), rgba(0xFF, 0xE1, 0xBC), rgba(0xDB, 0xA7, 0x73)};
    return day ? daytime : night;
}

std::vector<hud_layout::SlotCell> bar_slot_grid(const HudFrame& frame) {
    std::vector<hud_layout::SlotCell> cells;
    // No bar means no place to stand over, and draw_bar treats the empty list as nothing to draw.
    if (!frame.bar) return cells;
    const float u = frame.unit;
    const float t = u * frame.text_factor;
    const Rect& content = frame.content;
    const float w = std::max(content.width - 24 * u, 1.0f);
    // n cells take n * 48t and n - 1 gaps of 8u, so adding one gap to the width allows a plain
    // division. With u = t = 1 and w = 376 this is 384 / 56, rounded down to 6.
    const float fit = std::floor((8 * u + w) / (8 * u + 48 * t));
    // A unit of zero makes the division infinite, which falls back to one column. The clamp comes
    // before the cast because converting a float outside the range of int is undefined.
    const int n = std::isfinite(fit) ? static_cast<int>(std::clamp(fit, 1.0f, 64.0f)) : 1;
    // Either a whole tier of eight fits in a row or at most four columns are used, so 6 becomes 4.
    // Each possible result, 1, 2, 3, 4 or 8, divides 24, which leaves no row partly filled.
    const int columns = n >= 8 ? 8 : std::min(n, 4);
    // Cells shrink below 48 units only when the width cannot hold even the chosen columns at full
    // size.
    const float cell = std::min(48 * t, (w - static_cast<float>(columns - 1) * 8 * u) / static_cast<float>(columns));
    const int rows = (24 + columns - 1) / columns;
    const float height = static_cast<float>(rows) * cell + static_cast<float>(rows - 1) * 8 * u;
    const float width = static_cast<float>(columns) * cell + static_cast<float>(columns - 1) * 8 * u;
    // The 20 units leave room for the 12 of padding the picker's backing adds, and 8 more between
    // it and the bar. On a short screen the content's top wins and the grid may reach down over
    // the bar.
    const float top = std::max(frame.bar->y - height - 20 * u, content.y + 12 * u);
    const float left = content.x + (content.width - width) / 2;
    for (std::uint64_t i = 0; i < 24; ++i) {
        const float col = static_cast<float>(i % static_cast<std::uint64_t>(columns));
        const float row = static_cast<float>(i / static_cast<std::uint64_t>(columns));
        cells.push_back({{left + col * (cell + 8 * u), top + row * (cell + 8 * u), cell, cell}, i});
    }
    return cells;
}

std::optional<StatusEntry> draw_status_entry(const HudFrame& hud, const front::FrontFrame& like,
                                             const WorldHudState& state) {
    if (!state.status_apart) return std::nullopt;
    const float u = hud.unit;
    const float ut = u * hud.text_factor;
    float height = 0;
    // The world link takes precedence: while it is not zero an announcement does not count towards
    // the height.
    if (state.world_link != 0) {
        height = 12 * u + 18 * ut;
    } else if (state.announcement) {
        const AnnouncementWrap wrap = wrap_announcement(hud, *state.announcement, hud.status_box.width);
        height = 16 * u + wrap.title_height + wrap.body_height;
    }
    // Written as a negation so that a NaN height is turned away along with zero.
    if (!(height > 0)) return std::nullopt;
    StatusEntry entry;
    // The painter draws into the entry's own frame through this reference, so the block ends up in
    // what is returned. The display settings are copied from the other frame so that both look
    // alike.
    front::FrontFrame& frame = entry.frame;
    frame.viewport = like.viewport;
    frame.safe_insets = like.safe_insets;
    frame.day = like.day;
    frame.world_style = true;
    frame.text_scale = like.text_scale;
    frame.pointer_present = false;
    HudPainter p = make_painter(frame, hud, state);
    // The flag is true here and false in draw_hud_frame; the two calls draw the same block for
    // different frames.
    draw_status_block(p, true);
    entry.place = hud.status_box;
    entry.width = hud.status_box.width;
    entry.height = height;
    return entry;
}

// Draws the keys in a row with a plus sign between neighbours and returns the total width. No keys
// give a width of zero. The origin is the row's top left corner.
float draw_plus_glyph(HudPainter& p, front::Point origin, std::span<const KeyHint> keys, float min_height) {
    const float u = p.u();
    const float v = std::max(min_height, 1.65f * p.size_px(p.theme.tiny));
    // The caps are drawn without any slot's feedback.
    WorldHudState scratch;
    scratch.input_kind = p.state.input_kind;
    // Shares the frame and layout with p but reads the scratch state, so the caps are added to the
    // same frame. The scratch state has to be declared first, because the painter is used with it
    // for the rest of the function.
    HudPainter plain{p.frame, p.hud, scratch, p.theme};
    float x = origin[0];
    const TextStyle plus{13, 18, FontChoice::InterMedium};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) {
            const std::string sign = strings::text("hud_glyph_plus");
            const float w = text_width(sign, plain.size_px(plus), plus.font);
            push_text(plain, sign, {x + 4 * u, plain.centred_y(origin[1], v, plus), w + u, plain.line_px(plus)}, plus,
                      frame_colours(plain.theme).text_soft);
            x += 4 * u + w + 4 * u;
        }
        // Each cap is centred in the row's height v, and its returned width moves x on for the
        // next sign.
        x += draw_key_cap(plain, x, origin[1] + (v - std::max(min_height, 1.65f * plain.size_px(plain.theme.tiny))) / 2,
                          keys[i], min_height);
    }
    return x - origin[0];
}

// The point is the cap's right end at mid height. The width is known only once the cap is drawn,
// so it is drawn starting at the point and everything it added is then moved left by that width.
// The size is a scale where 20 times it gives the least height.
float draw_caption_box(HudPainter& p, const KeyHint& key, front::Point point, float size) {
    const float height = std::max(20 * size, 1.65f * p.size_px(p.theme.tiny));
    const ItemMark mark = mark_of(p.frame);
    const float width = draw_key_cap(p, point[0], point[1] - height / 2, key, height);
    // The three lists are each moved from their own mark; a kind of item missed here would stay
    // behind to the right of the cap.
    for (std::size_t i = mark.surfaces; i < p.frame.surfaces.size(); ++i) p.frame.surfaces[i].rect[0] -= width;
    for (std::size_t i = mark.texts; i < p.frame.texts.size(); ++i) p.frame.texts[i].rect[0] -= width;
    for (std::size_t i = mark.marks; i < p.frame.marks.size(); ++i) p.frame.marks[i].position[0] -= width;
    return width;
}

// The order of calls matters beyond overlap: fade_items is given a start and no end, so each part
// must finish its fading before the next one appends.
void draw_hud_frame(front::FrontFrame& frame, const HudFrame& hud, const WorldHudState& state) {
    HudPainter p = make_painter(frame, hud, state);
    draw_status_block(p, false);
    draw_compass(p);
    draw_banners(p);
    draw_prompt(p);
    if (hud.rail_menu) {
        const Rect& r = *hud.rail_menu;
        const float u = p.u();
        const FrameColours t = frame_colours(p.theme);
        p.frame.surfaces.push_back(boxed(p, r, std::min(r.width, r.height) / 2, t.panel, t.edge, u, true));
        const float s = 22 * u;
        // This figure is given by its raw code and not through figure_code.
        push_figure(p, 30, r.x + (r.width - s) / 2, r.y + (r.height - s) / 2, s, t.text);
    }
    draw_rail(p);
    draw_bar(p);
    draw_move_hints(p);
    draw_progress_panel(p);
    draw_tooltip(p);
    // The chat last, fading in and out as it opens and closes.
    const ItemMark chat_mark = mark_of(frame);
    // Returns the mark where the chat's input begins, which allows the input to fade without the
    // box above it.
    const ItemMark input_mark = draw_chat_panel(p);
    // The input fades out on the chat's own clock while it closes itself, and with it the box
    // unless the pin keeps the box shown; a box shown or typed in fades in from when it was
    // first seen so. A hidden box's recent lines are there at once.
    float fade = 1.0f;
    ItemMark fade_from = chat_mark;
    // A still frame shows the chat at full strength whatever its clocks say.
    if (!frame.still) {
        if (state.chat.open && state.chat.settled == 0) {
            // The curve is reversed for closing, so an eased 0.3 leaves an opacity of 0.7.
            fade = 1.0f - ease_out(state.chat.clock, 0.2f, frame.reduced_motion);
            if (state.chat.pinned) fade_from = input_mark;
        } else if (state.chat_shown) {
            fade = ease_out(state.chat_age, 0.2f, frame.reduced_motion);
        }
    }
    // Must run before the touch and interface buttons are added, or they would fade with the chat.
    fade_items(frame, fade_from, fade);
    draw_touch_buttons(p);
    draw_interface_button(p);
}

}  // namespace qm::parts
