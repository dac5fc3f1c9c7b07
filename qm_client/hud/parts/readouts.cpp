/*
 * Turns the play state into front-frame items for one action bar cell and for the status block.
 * Sizes are counted in units and multiplied by u, and parts that grow with text are multiplied by
 * tf as well. The status block works down its box with one cursor, y: the banner, the card and the
 * breath row each draw at y and then lower it by their height plus 8 units. Banner and card are
 * laid out in both passes, because the rows below depend on the y they leave; the pass that does
 * not own them then cuts the lists back to the counts taken at entry.
 */
#include "qm_client/hud/parts/readouts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "qm_client/hud/parts/model.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_render/front/icons.hpp"
#include "qm_render/front/text_chars.hpp"

namespace qm::parts {

namespace {

using icons::FigureKind;
using text::FontChoice;

constexpr std::uint8_t fig(FigureKind k) { return static_cast<std::uint8_t>(k); }

struct AlertPalette {
    Colour notice_fill, notice_ink, notice_edge, breath_high, breath_low, breath_empty;
};

// The tables are built on the first call and handed out by reference. The three notice colours are
// equal in both, so only the breath colours change between day and night.
const AlertPalette& alerts(bool day) {
    static const AlertPalette night{rgba(49, 39, 29, 245), rgba(255, 225, 188), rgba(219, 167, 115),
                                    rgba(104, 190, 202),   rgba(240, 182, 115), rgba(224, 122, 114)};
    static const AlertPalette daytime{rgba(49, 39, 29, 245), rgba(255, 225, 188), rgba(219, 167, 115),
                                      rgba(75, 143, 156),    rgba(212, 137, 42),  rgba(181, 71, 67)};
    return day ? daytime : night;
}

float measure(std::string_view text, float size, FontChoice font) { return text::measure_width(text, size, font, 0); }

TextStyle with_font(TextStyle style, FontChoice font) {
    style.font = font;
    return style;
}

// push_text appends nothing for a rectangle without width or height. Its result must be checked
// here, or back() would realign an earlier text or read an empty list.
void align_last(HudPainter& p, bool appended, std::uint8_t align) {
    if (appended) p.frame.texts.back().align = align;
}

}  // namespace

// Takes the width of the whole status box, not of the text column inside the card. A height of 0
// in the result tells draw_status_block to leave that text out.
AnnouncementWrap wrap_announcement(const hud_layout::HudFrame& frame, const world_hud::Announcement& announcement,
                                   float status_width) {
    const CardFit fit = fit_card_text(frame, CardView{announcement.title, announcement.body}, status_width);
    return {fit.detail, fit.title_height, fit.detail_height};
}

void draw_action_slot(HudPainter& p, const Rect& rect, std::size_t index, bool picker) {
    const HudTheme& t = p.theme;
    const float u = p.u();
    const float tf = p.tf();
    // An index past the last slot reads the last slot's record, while the press and focus lookups
    // keep the index as given.
    const std::size_t at = std::min(index, world_hud::kSlotCount - 1);
    const world_hud::HudSlot& slot = p.state.slots[at];
    // A slot counts as empty only when icon, name and state are all unset; it then gets no fill
    // and the control edge instead of the usual one.
    const bool empty = !picker && slot.icon == world_hud::kNoIcon && !slot.name && slot.state == 0;
    const std::int64_t kind = picker ? 5 : 4;
    // Kind 5 has no index, so a press on the picker matches whatever index is stored. Kind 4 must
    // match the index as well.
    const bool pressed = p.state.press.kind == kind && (picker || p.state.press.index == index);
    Colour fill = t.raised;
    // The press is tested first so that a pressed empty cell still gets a fill. At night the
    // pressed fill equals the normal raised one, so only cells that were empty or in state 1
    // change.
    if (pressed) {
        fill = p.frame.day ? t.sunken : t.raised;
    } else if (empty) {
        fill = {0, 0, 0, 0};
    } else if (slot.state == 1) {
        fill = t.sunken;
    }
    front::FrontSurface cell = rounded(rect, 4 * u, fill);
    // One border is chosen, in order of rank: a slot that is both in state 2 and active shows the
    // danger border.
    if (slot.state == 2 && !picker) {
        cell.border = t.danger;
        cell.border_width = 2 * u;
    } else if (slot.active && !picker) {
        cell.border = t.accent;
        cell.border_width = 2 * u;
    } else {
        cell.border = empty ? t.control_edge : t.edge;
        cell.border_width = u;
    }
    // The cell is copied into the list on the next line, so border and dash have to be set before
    // that.
    if (slot.state == 1 && !picker) cell.dash = front::Point{4 * u, 3 * u};
    p.frame.surfaces.push_back(cell);
    push_focus(p, rect, kind, index, false, 4);
    const Colour c = slot.state == 1 && !picker ? t.ink_faint : t.ink;
    // Returning from this branch keeps the key label, cooldown, macro badge and stop figure of the
    // slot record off the picker, which is why the later blocks do not test for it.
    if (picker) {
        const float s = 20 * u * tf;
        push_figure(p, fig(FigureKind::dots), rect.x + (rect.width - s) / 2, rect.y + (rect.height - s) / 2, s, c);
        return;
    }
    // One content at most is drawn: the loading dots of state 3 win over an icon, and an icon wins
    // over the first two characters of the name.
    if (slot.state == 3) {
        align_last(p,
                   push_text(p, strings::text("hud_loading_dots"),
                             {rect.x, p.centred_y(rect.y, rect.height, t.body), rect.width, p.line_px(t.body)}, t.body,
                             t.ink_soft),
                   1);
    } else if (slot.icon != world_hud::kNoIcon) {
        // The icon keeps 4 units free on each side. With u = 2, tf = 1.5 and a cell 64 wide, the
        // wanted 60 is limited to 64 - 16 = 48, placed 8 from the left edge.
        const float s = std::min(20 * u * tf, rect.width - 8 * u);
        push_figure(p, slot.icon, rect.x + (rect.width - s) / 2, rect.y + (rect.height - s) / 2, s, c);
    } else if (slot.name) {
        const TextStyle style = with_font(t.small, FontChoice::InterMedium);
        align_last(p,
                   push_text(p, text::first_chars(*slot.name, 2),
                             {rect.x, p.centred_y(rect.y, rect.height, style), rect.width, p.line_px(style)}, style, c),
                   1);
    }
    if (p.hud.input_kind == hud_layout::kKeyboardMouse) {
        static constexpr std::string_view kPrefixes[] = {"", "S\u00b7", "C\u00b7"};
        // The tier is the index divided by the slots per tier, and the limit of 2 keeps a larger
        // index inside the prefix array. A key without a label leaves the prefix standing alone.
        std::string label(kPrefixes[std::min<std::size_t>(index / world_hud::kSlotsPerTier, 2)]);
        label += slot.key.label.value_or("");
        push_text(p, std::move(label), {rect.x + 4 * u, rect.y + 2 * u, rect.width - 8 * u, p.line_px(t.tiny)},
                  with_font(t.tiny, FontChoice::InterBold), t.ink_soft);
    }
    if (slot.cooling) {
        const float lh = p.line_px(t.small);
        align_last(p,
                   push_text(p, std::to_string(slot.cooldown_seconds),
                             {rect.x + 4 * u, rect.y + rect.height - lh - 3 * u, rect.width - 8 * u, lh},
                             with_font(t.small, FontChoice::InterMedium), c),
                   2);
    }
    if (slot.bound_to_macro) {
        const std::string badge = std::to_string(slot.next_step) + "/" + std::to_string(slot.step_count);
        const float lh = p.line_px(t.tiny);
        // The badge is as wide as its text plus 3 units on each side, but stays 2 units inside the
        // cell. With u = 1, a text of 20 gives 26, and a cell 24 wide limits it to 20.
        const float tw = std::min(measure(badge, p.size_px(t.tiny), t.tiny.font) + 6 * u, rect.width - 4 * u);
        const Rect box{rect.x + 2 * u, rect.y + rect.height - lh - 2 * u, tw, lh};
        p.frame.surfaces.push_back(rounded(box, 3 * u, t.control));
        align_last(p, push_text(p, badge, {box.x, p.centred_y(box.y, box.height, t.tiny), box.width, lh}, t.tiny, t.ink), 1);
    }
    if (slot.state == 2) {
        const float s = 12 * u * tf;
        push_figure(p, fig(FigureKind::stop), rect.x + rect.width - s - 3 * u, rect.y + rect.height - s - 3 * u, s,
                    t.danger);
    }
}

// With `apart` set the work ends after step 3, so the breath and level rows are drawn in the other
// pass only.
void draw_status_block(HudPainter& p, bool apart) {
    const HudTheme& t = p.theme;
    const AlertPalette& a = alerts(p.frame.day);
    const float u = p.u();
    const float tf = p.tf();
    const world_hud::WorldHudState& s = p.state;
    const Rect& box = p.hud.status_box;
    const float box_right = box.x + box.width;
    // Must be taken before the first push, since step 3 cuts the lists back to these counts.
    const ItemMark entry = mark_of(p.frame);
    float y = box.y;
    const TextStyle small_medium = with_font(t.small, FontChoice::InterMedium);
    const float pl = p.line_px(t.small);

    // 1. The link banner.
    if (s.world_link != 0) {
        const float hb = 18 * u * tf + 12 * u;
        const bool loading = s.world_link == 3;
        std::string label = strings::text(loading ? "hud_loading_character" : "hud_reconnecting");
        const float w = measure(label, p.size_px(t.small), FontChoice::InterMedium);
        // Only a lost link shows the no-signal figure, so the loading banner reserves no room for
        // it.
        const float figure = loading ? 0 : pl + 6 * u;
        // The extra unit is slack for the label. With u = 2, a text of 100 and no figure, the
        // banner is 100 + 48 + 2 = 150 wide and leaves the label 102; a narrower box limits both.
        front::FrontSurface banner =
            rounded({box.x, y, std::min(w + 24 * u + u + figure, box.width), hb}, hb / 2, loading ? t.control : a.notice_fill);
        banner.shadow = p.shadow();
        banner.border = loading ? t.control_edge : a.notice_edge;
        banner.border_width = u;
        p.frame.surfaces.push_back(banner);
        const float ty = y + (hb - pl) / 2;
        if (!loading) push_figure(p, fig(FigureKind::no_signal), box.x + 12 * u, ty, pl, a.notice_ink);
        const float tx = box.x + 12 * u + figure;
        // The floor of 1 pixel keeps the label in a very narrow box, because push_text drops a
        // rectangle without width.
        push_text(p, std::move(label), {tx, ty, std::max(1.0f, banner.rect[0] + banner.rect[2] - 12 * u - tx), pl},
                  small_medium, loading ? t.ink_soft : a.notice_ink);
        y += hb + 8 * u;
    }

    // 2. The announcement card.
    if (s.announcement && s.world_link == 0) {
        const world_hud::Announcement& card = *s.announcement;
        const AnnouncementWrap wrap = wrap_announcement(p.hud, card, box.width);
        const float ch = 16 * u + wrap.title_height + wrap.body_height;
        front::FrontSurface surface = rounded({box.x, y, box.width, ch}, 8 * u, a.notice_fill);
        surface.shadow = p.shadow();
        surface.border = card.urgent ? t.danger : a.notice_edge;
        surface.border_width = card.urgent ? 2 * u : u;
        p.frame.surfaces.push_back(surface);
        // The stripe covers 3 to 7 units from the left edge, which keeps it clear of the figure
        // that starts at 12.
        if (card.urgent) p.frame.surfaces.push_back(rounded({box.x + 3 * u, y + 6 * u, 4 * u, ch - 12 * u}, 2 * u, t.danger));
        push_figure(p, card.figure, box.x + 12 * u, y + 8 * u, pl, surface.border);
        const float tx = box.x + 12 * u + pl + 6 * u;
        const float tw = std::max(1.0f, box_right - 12 * u - tx);
        if (wrap.title_height > 0) push_text(p, card.title, {tx, y + 8 * u, tw, wrap.title_height}, small_medium, a.notice_ink);
        // Without a title its height is 0, so the body moves up to the top padding by itself.
        if (wrap.body_height > 0) {
            push_text(p, wrap.body, {tx, y + 8 * u + wrap.title_height, tw, wrap.body_height}, t.small, a.notice_ink);
        }
        y += ch + 8 * u;
    }

    // 3. The banner and announcement belong to one of the two passes only.
    if (apart != s.status_apart) {
        p.frame.surfaces.resize(entry.surfaces);
        p.frame.texts.resize(entry.texts);
        p.frame.marks.resize(entry.marks);
    }
    if (apart) return;

    // 4. Breath.
    if (s.breath) {
        // From the top: 8 units of padding, the text line of 18, a gap of 6, the track of 6 and 8
        // of padding, which is 46 at u = 1 and tf = 1.
        const float hr = 6 * u * tf + 22 * u + 18 * u * tf;
        const float left = s.breath->left;
        const float full = s.breath->full;
        front::FrontSurface row = rounded({box.x, y, box.width, hr}, 14 * u, t.control);
        row.shadow = p.shadow();
        row.border = t.control_edge;
        row.border_width = u;
        p.frame.surfaces.push_back(row);
        // A full value of 0 or less gives an empty bar instead of a division by zero, and breath
        // above full stops at the track's end.
        const float f = full > 0 ? std::clamp(left / full, 0.0f, 1.0f) : 0.0f;
        const Colour k = left <= 0 ? a.breath_empty : left <= 15 ? a.breath_low : a.breath_high;
        // Rounding up shows 1 for 0.2 seconds left, so 0 appears only together with the
        // out-of-breath label. The limit of 1e9 keeps the cast to an integer in range.
        const float seconds = left > 0 ? std::ceil(left) : 0.0f;
        const std::string readout = strings::text_with(
            "hud_breath_readout", {{"seconds", std::to_string(static_cast<long long>(std::min(seconds, 1e9f)))}});
        const float r = measure(readout, p.size_px(t.small), t.small.font);
        // The label gets what the readout leaves: at u = 1, a box of 240 and a readout of 40 give
        // 240 - 24 - 40 - 8 = 168.
        push_text(p, strings::text(left > 0 ? "hud_breath" : "hud_breath_out"),
                  {box.x + 12 * u, y + 8 * u, std::max(1.0f, box.width - 24 * u - r - 8 * u), pl}, small_medium,
                  left > 0 ? t.ink : k);
        push_text(p, readout, {box_right - 12 * u - r, y + 8 * u, r + u, pl}, t.small, t.ink_soft);
        const Rect track{box.x + 12 * u, y + hr - 8 * u - 6 * u * tf, std::max(1.0f, box.width - 24 * u), 6 * u * tf};
        p.frame.surfaces.push_back(rounded(track, 3 * u, t.sunken));
        if (track.width * f > 0) p.frame.surfaces.push_back(rounded({track.x, track.y, track.width * f, track.height}, 3 * u, k));
        y += hr + 8 * u;
    }

    // 5. The level row, when it fits.
    if (s.level_row) {
        const world_hud::LevelRow& level = *s.level_row;
        const float hl = 18 * u * tf + 12 * u;
        // This is the only row tested against the bottom of the box, with half a pixel of
        // tolerance for rounding. A row 30 high in a box from 0 to 120 is drawn at y = 90 but not
        // at 91. As the last row it can simply return.
        if (y + hl > box.y + box.height + 0.5f) return;
        const std::string text = strings::text_with("level_banner", {{"level", std::to_string(level.level)}});
        const float k = measure(text, p.size_px(t.small), FontChoice::InterMedium) + u;
        // With nothing needed there is no bar, so the row shrinks to its label, and the divisions
        // by `needed` below are not reached.
        const float width = level.needed == 0 ? std::min(24 * u + k, box.width) : box.width;
        front::FrontSurface row = rounded({box.x, y, width, hl}, hl / 2, t.control);
        row.shadow = p.shadow();
        row.border = t.control_edge;
        row.border_width = u;
        p.frame.surfaces.push_back(row);
        const float ty = y + (hl - pl) / 2;
        push_text(p, text, {box.x + 12 * u, ty, std::max(1.0f, std::min(width - 24 * u, k)), pl}, small_medium, t.ink);
        if (level.needed != 0) {
            // r is the right end of the space still free; the side text moves it left before the
            // bar takes the rest.
            float r = box_right - 12 * u;
            if (level.side_text) {
                const float st = measure(*level.side_text, p.size_px(t.small), t.small.font) + u;
                push_text(p, *level.side_text, {r - st, ty, st, pl}, t.small,
                          with_alpha(t.accent, t.accent[3] * std::clamp(level.side_opacity, 0.0f, 1.0f)));
                r -= st + 8 * u;
            }
            const float x0 = box.x + 12 * u + k + 8 * u;
            // At u = 1, with the box at 0 and 240 wide, k = 50 and a side text of 40, the bar runs
            // from 70 to 180. Below 8 units it is left out.
            const float bw = std::max(0.0f, r - x0);
            if (bw >= 8 * u) {
                const float th = 6 * u * tf;
                const float ty0 = y + (hl - th) / 2;
                p.frame.surfaces.push_back(rounded({x0, ty0, bw, th}, 3 * u, t.sunken));
                const double n = static_cast<double>(level.needed);
                // The sum stops at the largest value, because a wrapped one would make the bonus
                // vanish from the bar.
                const std::uint64_t sum = level.experience > std::numeric_limits<std::uint64_t>::max() - level.bonus
                                              ? std::numeric_limits<std::uint64_t>::max()
                                              : level.experience + level.bonus;
                const float fa = static_cast<float>(std::min(static_cast<double>(level.experience) / n, 1.0));
                // fb never falls below fa, so the bonus part cannot get a negative width.
                // Experience 300, bonus 200 and 1000 needed give 0.3 and 0.5: on a bar of 200, 60
                // in full accent and then 40 in the faint one.
                const float fb = std::min(std::max(fa, static_cast<float>(static_cast<double>(sum) / n)), 1.0f);
                if (fa < fb) {
                    p.frame.surfaces.push_back(rounded({x0 + fa * bw, ty0, (fb - fa) * bw, th}, 3 * u,
                                                       with_alpha(t.accent, t.accent[3] * 0.35f)));
                }
                if (fa > 0) p.frame.surfaces.push_back(rounded({x0, ty0, fa * bw, th}, 3 * u, t.accent));
            }
        }
    }
}

}  // namespace qm::parts
