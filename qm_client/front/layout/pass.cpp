/*
 * Turns the state of a Front into a frame of drawing data plus one list of button rects, and keeps
 * the focused button in view. layout_front runs layout_pass, repeats it in compact form when a
 * notice covers the card, and derives the hit regions from the pass it keeps. Within a pass the
 * metrics and palette come first, then the screen draws through a Body that shares the frame and
 * rects, then the notices and the version label are added around it. The rects follow the order of
 * the actions, and focus_index points into them. scroll_focus_into_view lays out the same way and
 * then corrects the focus index or the scroll offset.
 */
#include "qm_client/front/layout/pass.hpp"

#include <algorithm>
#include <cmath>

#include "qm_client/front/entry_notice.hpp"
#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/hit_regions.hpp"
#include "qm_client/front/layout/labels.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/front/layout/settings_page.hpp"
#include "qm_client/front/layout/status.hpp"
#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/ui/hit_regions.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/ui/text_block.hpp"
#include "qm_render/front/palette.hpp"
#include "qm_render/front/text.hpp"

namespace qm::front {

namespace {

// The update check covers the screen while an overlay screen is saved; the front's own
// check keeps the card look, the one the shell started at program start does not.
bool shows_cards(const Front& f) {
    const bool card_screen =
        f.screen == FrontScreen::Title || f.screen == FrontScreen::SignIn || f.screen == FrontScreen::Loading;
    return card_screen && (!f.overlay_screen || f.update_check_flag);
}

}  // namespace

// Returns the insets as top, right, bottom, left. HUD metrics of the system safe area class win on
// every screen; otherwise the card screens compute insets for a TV or desktop, and the classic
// screens get zeros.
std::array<float, 4> safe_area(const Front& f) {
    if (f.hud_metrics && f.hud_metrics->device_class == hud_layout::kSystemSafeArea) {
        hud_layout::HudMetrics m = *f.hud_metrics;
        // The stored metrics may hold another size, so the front's own window size replaces it
        // before the insets are computed.
        m.size = f.window_size;
        const hud_layout::SafeArea area = hud_layout::safe_area(m);
        return {area.top, area.right, area.bottom, area.left};
    }
    if (!shows_cards(f)) return {};
    hud_layout::HudMetrics m;
    m.size = f.window_size;
    m.device_class = f.tv_like ? hud_layout::kTv : hud_layout::kDesktop;
    m.ui_scale = f.window_size[1] / 1080.0f;
    const hud_layout::SafeArea area = hud_layout::safe_area(m);
    return {area.top, area.right, area.bottom, area.left};
}

namespace layout {

using internal::Body;

// The colours are matched to Palette's fields by position alone, so both lists must keep the order
// of that struct.
Palette palette(bool day) {
    if (day)
        return {rgb255(0xF3, 0xEF, 0xE5), rgb255(0xEA, 0xE5, 0xD8), rgb255(0x0A, 0x1A, 0x2A), rgb255(0x3F, 0x53, 0x61),
                rgb255(0xD3, 0xCC, 0xBC), rgb255(0x5E, 0x70, 0x79), rgb255(0x00, 0x7B, 0xA7), rgb255(0x20, 0x5D, 0x4F),
                rgb255(0x6D, 0x4D, 0x08), rgb255(0x89, 0x3A, 0x34), rgb255(0x43, 0x57, 0x64), rgb255(0x0A, 0x1A, 0x2A),
                rgb255(0x3D, 0x4E, 0x60)};
    return {rgb255(0x28, 0x25, 0x22), rgb255(0x21, 0x1F, 0x1D), rgb255(0xF5, 0xED, 0xE3), rgb255(0xD0, 0xC1, 0xB5),
            rgb255(0x51, 0x4B, 0x44), rgb255(0xA3, 0x92, 0x85), rgb255(0xF2, 0xB4, 0x7F), rgb255(0xA8, 0xC3, 0x99),
            rgb255(0xE9, 0xD1, 0x74), rgb255(0xF3, 0x9C, 0x9B), rgb255(0xBD, 0xB0, 0xA6), rgb255(0xF5, 0xF0, 0xEA),
            rgb255(0xC9, 0xC1, 0xB4)};
}

bool is_day(const Front& f) {
    switch (f.settings.theme) {
        case settings::Theme::system: return !f.automatic_night;
        case settings::Theme::day: return true;
        case settings::Theme::night: return false;
    }
    // Reached when the stored theme is none of the three values; it then counts as night.
    return false;
}

// Filled by position: the order must match the fields of ui::FrontMetrics, and a swap of two
// floats would still compile.
ui::FrontMetrics Metrics::shared(bool beside_card, float card_x, bool tv_like, bool hud_backed) const {
    return ui::FrontMetrics{beside_card ? 1u : 0u,
                            card_x,
                            mx,
                            my,
                            content_width,
                            content_height,
                            s,
                            ts,
                            static_cast<std::uint8_t>(tv_like),
                            static_cast<std::uint8_t>(hud_backed),
                            static_cast<std::uint8_t>(compact)};
}

// Works out the sizes for one of two looks. The card look scales with height / 1080 and takes its
// margins straight from the safe area; the classic look scales with a clamped height / 900 and has
// base margins of its own. Everything from m.B on is shared and needs the margins, text size and
// footer set before it.
Metrics metrics(const Front& f, bool compact) {
    Metrics m;
    m.card_regime = shows_cards(f);
    m.compact = compact;
    m.W = f.window_size[0];
    m.H = f.window_size[1];
    const float setting = f.settings.text_scale;
    const std::array<float, 4> insets = safe_area(f);
    // The larger of two opposite insets serves both sides, which keeps the layout symmetrical.
    m.iv = std::max(insets[0], insets[2]);
    m.ih = std::max(insets[1], insets[3]);
    if (m.card_regime) {
        // A window 720 high gives 0.667, or 1.167 on a TV.
        m.s = m.H / 1080.0f * (f.tv_like ? 1.75f : 1.0f);
        m.ts = setting;
        m.T = 17.0f * m.s * m.ts;
        m.t = 13.0f * m.s * setting;
        m.min_button = 36.0f * m.s;
        m.g = 8.0f * m.s;
        m.my = m.iv;
        m.mx = m.ih;
        // Height kept for the version label's pill under the cards: 24 at scale 1 and text scale
        // 1.
        m.F = (20.0f * setting + 4.0f) * m.s;
    } else {
        // A height of 720 gives 0.8; from 1350 up the scale stays at 1.5.
        m.s = std::clamp(m.H / 900.0f, 0.8f, 1.5f);
        m.ts = setting * (f.tv_like ? 1.28f : 1.0f);
        m.T = 16.5f * m.s * m.ts;
        m.t = 0.72f * m.T;
        m.min_button = 44.0f * m.s;
        m.g = 10.0f * m.s;
        const float base_v = f.tv_like ? 54.0f / 1080.0f * m.H : 28.0f * m.s;
        const float base_h = f.tv_like ? 86.0f / 1080.0f * m.H : 32.0f * m.s;
        // With an inset, the margin must also hold the version label, which is 1.4 * m.t high and
        // is centred between the inset and the margin. Without one the base margin is used as it
        // is.
        m.my = m.iv > 0 ? std::max(base_v, m.iv + m.g / 2.0f + 1.4f * m.t) : base_v;
        m.mx = m.ih > 0 ? std::max(base_h, m.ih + m.g) : base_h;
        m.F = 4.0f * m.s + 1.4f * m.t;
    }
    // Large text makes buttons taller than the minimum: in the card look at scale 1, T = 17 gives
    // max(36, 34.95) = 36, but a text scale of 1.5 gives T = 25.5 and a height of about 46.4.
    m.B = std::max(m.min_button, 1.35f * m.T + 12.0f);
    m.content_width = m.W - 2.0f * m.mx;
    // The lowest line that content may reach, one gap above the footer. With H 1080, my 0, F 24
    // and g 8 it is 1048.
    m.cb = m.H - m.my - m.F - m.g;
    m.content_height = m.cb - m.my;
    // Starts at the margin; a compact layout_pass moves it down below the notices. content_height
    // is not adjusted then, so room for a card is measured as m.cb - m.top.
    m.top = m.my;
    return m;
}

void push_clipped_text(FrontFrame& frame, std::string text, const Rect& rect, float size, float band_top,
                       float band_bottom) {
    // Text wholly outside the band is dropped, and merely touching an edge counts as outside. Text
    // partly inside is kept and clipped to the band.
    if (!(rect[1] < band_bottom && rect[1] + rect[3] > band_top)) return;
    internal::text(frame, std::move(text), rect, kDayInk, size, text::FontChoice::InterRegular, 0,
                   Rect{rect[0], band_top, rect[2], band_bottom - band_top});
}

// The logo is designed on a grid 300 wide and 50 high, and this is the size of one grid unit. 320
// available at size 38 gives min(1.067, 0.76) = 0.76. The floor keeps the logo's size above zero
// when there is no room.
float logo_unit(float available, float size) { return std::max(std::min(available / 300.0f, size / 50.0f), 0.01f); }

// The taller of the mark and the word. The word is 238 * 57 / 300 = 45.22 units high, so the
// mark's 50 decides.
float logo_height(float l) { return std::max(50.0f * l, 238.0f * l * 57.0f / 300.0f); }

// Places the mark in units 0 to 48 and the word in units 62 to 300, each centred vertically, with
// the word 2 units lower. Even so the word ends at about 49.6 units, inside logo_height.
void push_logo(std::vector<FrontEmblem>& emblems, float x, float y, float available, float size, bool centred) {
    const float l = logo_unit(available, size);
    const float left = centred ? x + (available - 300.0f * l) / 2.0f : x;
    const float tall = logo_height(l);
    const float mark_h = 50.0f * l;
    const float word_w = 238.0f * l;
    const float word_h = word_w * 57.0f / 300.0f;
    FrontEmblem mark;
    mark.kind = 1;
    mark.rect = {left, y + (tall - mark_h) / 2.0f, 48.0f * l, mark_h};
    emblems.push_back(mark);
    FrontEmblem word;
    word.kind = 0;
    word.rect = {left + 62.0f * l, y + (tall - word_h) / 2.0f + 2.0f * l, word_w, word_h};
    emblems.push_back(word);
}

// Puts the detail on its own line before the message. A detail that is present but empty still
// adds the line break.
std::string format_or_copy(const std::optional<std::string>& detail, const std::string& message) {
    if (detail) return *detail + "\n" + message;
    return message;
}

namespace internal {

// Surfaces keep the order of the calls, and layout_pass relies on it: on the sign-in screen it
// takes the first surface as the card.
void panel(FrontFrame& frame, const Rect& rect, float radius, const Colour& fill, const Colour& border, float width) {
    FrontSurface surface;
    surface.shape = 1;
    surface.rect = rect;
    surface.radius = radius;
    surface.fill = fill;
    surface.border = border;
    surface.border_width = width;
    frame.surfaces.push_back(surface);
}

// The text always wraps within the rect's width; without a clip the item carries none, so callers
// that scroll either pass one or leave out text that does not fit.
void text(FrontFrame& frame, std::string text, const Rect& rect, const Colour& colour, float size,
          text::FontChoice font, std::uint8_t align, std::optional<Rect> clip) {
    FrontText item;
    item.text = std::move(text);
    item.rect = rect;
    item.colour = colour;
    item.clip = clip;
    item.size = size;
    item.wrap = true;
    item.align = align;
    item.font = font;
    frame.texts.push_back(std::move(item));
}

void icon(FrontFrame& frame, float x, float y, float size, const Colour& colour, std::uint8_t kind) {
    frame.marks.push_back(FrontMark{{x, y}, size, colour, 0.0f, kind});
}

// The title screen's one card: the logo, a status line and the buttons.
void title_card(Body& b) {
    const Front& f = b.front;
    const Metrics& m = b.m;
    const float width = std::min(360.0f * m.s * m.ts, m.content_width);
    const float p = 20.0f * m.s;
    const float w = std::max(width - 2.0f * p, 1.0f);

    enum class Mark { none, dot, unavailable, ended };
    std::optional<std::string> status;
    Mark mark = Mark::none;
    // The first match wins, so a detail hides every other state, and the two sign-in messages come
    // before the signed-in mark. With no match the card has no status line and reserves no space
    // for one.
    if (!f.status_detail.empty()) {
        status = f.status_detail;
    } else if (f.sign_in_message == strings::text("signed_out") || f.sign_in_message == strings::text("approved")) {
        status = f.sign_in_message;
    } else if (f.device_sign_in_in_flight) {
        status = strings::text("signing_in");
    } else if (f.signed_in) {
        status = strings::text("signed_in");
        mark = Mark::dot;
    } else if (f.device_retry && f.device_token) {
        status = strings::text("unavailable");
        mark = Mark::unavailable;
    } else if (f.device_sign_in_ended) {
        status = strings::text("signin_ended");
        mark = Mark::ended;
    }
    const float d = 16.0f * m.s * m.ts;
    const float status_size = 0.85f * m.T;
    // The mark's room comes off the width before the text is measured; otherwise the wrapped
    // height would be too small beside a mark.
    const float mark_room = mark == Mark::none ? 0.0f : d + m.g;
    const float status_w = std::max(w - mark_room, 1.0f);
    const float status_h =
        status ? text::measure_wrapped(*status, status_w, status_size, text::FontChoice::InterRegular, 0.0f) : 0.0f;
    const float status_line = status ? status_h + m.g : 0.0f;

    // The text scale enlarges the logo up to 1.25 and no further. push_logo below must get the
    // same size, since the card's height is built on this one.
    const float l = logo_unit(w, std::min(m.ts, 1.25f) * 38.0f * m.s);
    const float L = logo_height(l);

    // The buttons are measured before anything is placed, because the card's height and position
    // depend on their sum; the loop at the end reuses these heights.
    std::vector<float> heights;
    float buttons = 0;
    for (const FrontAction& a : b.actions) {
        heights.push_back(button_height(f, a, w, m.T, std::max(44.0f * m.s, m.B)));
        buttons += heights.back();
    }
    const float gaps = b.actions.empty() ? 0.0f : float(b.actions.size() - 1) * m.g;
    const float height = std::min(m.cb - m.top, 2.0f * p + L + 14.0f * m.s + status_line + buttons + gaps);
    // Centres the card at 72% of the content width and then holds it within the margins, the left
    // one winning if both cannot be kept. With W 1920, mx 0 and a width of 360 this is 1382.4 -
    // 180 = 1202.4.
    const float x = std::max(m.mx, std::min(m.mx + 0.72f * m.content_width - width / 2.0f, m.W - m.mx - width));
    const float y = std::max((m.cb + m.my - height) / 2.0f, m.top);
    b.frame.backdrop_rect = Rect{x, y, width, height};
    panel(b.frame, {x, y, width, height}, 8.0f * m.s, b.pal.surface, b.pal.muted, 1.0f);

    const float band_top = y + p;
    // On a card that is not cut short the last button ends exactly at the lower padding; the extra
    // 0.1 keeps rounding from hiding it.
    const float band_bottom = y + height - p + 0.1f;
    float cursor = y + p - f.scroll_offset;
    {
        std::vector<FrontEmblem> logo;
        push_logo(logo, x + p, cursor, w, std::min(m.ts, 1.25f) * 38.0f * m.s, true);
        // Both parts of the logo are drawn or neither, as no clip is set on them that could trim
        // one at the card's edge.
        const bool inside = std::all_of(logo.begin(), logo.end(), [&](const FrontEmblem& e) {
            return e.rect[0] >= x && e.rect[0] + e.rect[2] <= x + width && within(e.rect, y, y + height);
        });
        if (inside) b.frame.emblems.insert(b.frame.emblems.end(), logo.begin(), logo.end());
    }
    cursor += L + 14.0f * m.s;

    if (status) {
        const float line = status_size * 1.35f;
        const Rect text_rect{x + p + mark_room, cursor, status_w, status_h};
        if (within(text_rect, band_top, band_bottom)) {
            if (mark == Mark::dot) {
                // The dot is 0.6 of the mark's box, so 0.2 on each side centres it, and a radius
                // of half its size makes it round: with d = 16 it is 9.6 wide.
                panel(b.frame, {x + p + 0.2f * d, cursor + (line - 0.6f * d) / 2.0f, 0.6f * d, 0.6f * d}, 0.3f * d,
                      b.pal.good, b.pal.good, 0.0f);
            } else if (mark == Mark::unavailable) {
                icon(b.frame, x + p, cursor + (line - d) / 2.0f, d, b.pal.error, kIconError);
            } else if (mark == Mark::ended) {
                icon(b.frame, x + p, cursor + (line - d) / 2.0f, d, b.pal.warning, kIconWarning);
            }
            text(b.frame, *status, text_rect, b.pal.text, status_size);
        }
        // Moves on even if the line was not drawn, so the buttons do not jump while the card
        // scrolls.
        cursor += status_line;
    }

    for (std::size_t i = 0; i < b.actions.size(); ++i) {
        const Rect r{x + p, cursor, w, heights[i]};
        if (within(r, band_top, band_bottom)) {
            push_control(f, b.frame, b.rects, b.actions[i], i, r, m.T);
        } else {
            // The rect is kept for a button out of view, so that focus can land on it and
            // scroll_focus_into_view can bring it in.
            b.rects.push_back(r);
        }
        cursor += heights[i] + m.g;
    }
}

}  // namespace internal

namespace {

notice_card::NoticeCard notice_block(const announce::NoticeLines& lines) {
    return notice_card::NoticeCard{lines.first_line, lines.second_line, lines.urgent, lines.tone, lines.icon};
}

// Boxes that merely share an edge do not overlap.
bool overlaps(const Rect& a, const Rect& b) {
    return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

// The card look puts the label in a pill at the bottom left; the classic look sets bare text
// against the right margin.
void version_label(const Front& f, const Metrics& m, const Palette& pal, FrontFrame& frame) {
    const std::string label = strings::release_version_label();
    const float tw = text::measure_width(label, m.t, text::FontChoice::InterRegular, 0.0f);
    if (m.card_regime) {
        const float hp = std::max(1.4f * m.t, m.F);
        const float pill_w = std::min(m.content_width, tw + 16.0f * m.s);
        const float pill_y = m.H - m.my - hp;
        internal::panel(frame, {m.mx, pill_y, pill_w, hp}, 4.0f * m.s, pal.surface, pal.muted, 1.0f);
        internal::text(frame, label, {m.mx + 8.0f * m.s, pill_y + 2.0f * m.s, std::max(pill_w - 16.0f * m.s, 1.0f), 1.4f * m.t},
                       pal.secondary, m.t);
    } else {
        const float width = std::min(m.content_width, tw + 4.0f);
        // Centres a line of 1.4 * m.t between the bottom inset and the margin. With H 720, iv 0,
        // my 22.4 and t 9.5, y is 720 - 11.2 - 6.65 = 702.15.
        const float y = m.H - m.iv - (m.my - m.iv) / 2.0f - 0.7f * m.t;
        internal::text(frame, label, {m.W - m.mx - width, y, width, 1.4f * m.t}, pal.over_secondary, m.t,
                       text::FontChoice::InterRegular, 2);
    }
    (void)f;
}

}  // namespace

// Fills the values that do not depend on which screen is drawn; the lists of surfaces, texts and
// controls are left for the caller to add to.
FrontFrame base_frame(const Front& f, float width, float height, const std::array<float, 4>& insets, bool day) {
    FrontFrame frame;
    frame.viewport = {width, height};
    frame.time = f.clock;
    frame.pointer = f.pointer;
    frame.safe_insets = insets;
    frame.sun_label = strings::text("sun");
    frame.planet_label = strings::text("planet");
    frame.text_scale = f.settings.text_scale;
    frame.load_progress = f.progress;
    frame.day = day;
    frame.reduced_motion = f.reduce_motion;
    frame.single_pass = f.single_pass;
    frame.pointer_present = f.pointer_mode;
    frame.tv = f.tv_like;
    // Carries the enum's number, so renumbering FrontScreen changes what readers of the frame see.
    frame.scene = static_cast<std::uint8_t>(f.screen);
    return frame;
}

Pass layout_pass(const Front& f, bool compact) {
    // Over a running world the settings page is a panel of its own.
    if (settings_page::is_open(f)) {
        settings_page::PageLayout page = settings_page::layout(f);
        // Reports no overlap, so layout_front does not ask for a compact pass here.
        return Pass{std::move(page.frame), std::move(page.rects), false};
    }
    Metrics m = metrics(f, compact);
    const bool day = is_day(f);
    const Palette pal = palette(day);

    // The entry notice, on the card screens only.
    std::optional<announce::NoticeLines> notice;
    if (m.card_regime && f.notice_slot) {
        const notice::EntryNotice read = notice::read_notice(*f.notice_slot, f.now());
        notice = announce::entry_notice_lines(read.notice, read.stop, false, f.now());
        if (notice && f.screen == FrontScreen::Loading) {
            const std::optional<std::string> detail = status_section(f).detail;
            // The status card already shows this text as its detail, so the notice would say it
            // twice.
            if (detail && *detail == notice->second_line) notice.reset();
        }
    }
    // The front's own notice goes after it.
    std::vector<announce::NoticeLines> notices;
    if (notice) notices.push_back(std::move(*notice));
    if (m.card_regime && f.notice_text) {
        notices.push_back(announce::NoticeLines{*f.notice_text, "", false, 1, announce::kIconWarning});
    }
    const bool hud_backed = f.hud_backed;
    // Must come before the screen is drawn: the cards take their room from m.top, and each notice
    // pushes it down by its height and a gap.
    if (compact) {
        for (const announce::NoticeLines& lines : notices) {
            const ui::TextBlock block =
                ui::layout_text_block(notice_block(lines), m.shared(false, 0.0f, f.tv_like, hud_backed), m.my);
            m.top += block.height + m.g;
        }
    }

    Pass out;
    out.frame = base_frame(f, m.W, m.H, {m.iv, m.ih, m.iv, m.ih}, day);
    FrontFrame& frame = out.frame;

    const std::vector<FrontAction> actions = screen_actions(f);
    // The drawing functions write through this into out, and the order of actions becomes the
    // order of out.rects.
    Body body{f, m, pal, day, frame, out.rects, actions};
    switch (f.screen) {
        case FrontScreen::Title:
            if (f.focused_text_field) {
                internal::sign_in_card(body);
            } else {
                internal::title_card(body);
            }
            break;
        case FrontScreen::Loading:
            if (m.card_regime) {
                internal::status_card(body);
            } else {
                internal::progress_screen(body);
            }
            break;
        case FrontScreen::LocalScene: internal::local_scene(body); break;
        case FrontScreen::SignIn:
        case FrontScreen::Settings:
        case FrontScreen::Overlay: internal::sign_in_card(body); break;
    }

    // Runs before the notices and the version label are added, so the recolouring does not touch
    // them. The first surface becomes the backdrop that the notices are placed against.
    if (f.screen == FrontScreen::SignIn && m.card_regime) {
        frame.backdrop_rect.reset();
        if (!frame.surfaces.empty()) frame.backdrop_rect = frame.surfaces.front().rect;
        for (FrontText& t : frame.texts) t.colour = pal.text;
        for (FrontControl& c : frame.controls) c.light = day || c.icon == 2;
    }

    float notice_y = m.my;
    for (const announce::NoticeLines& lines : notices) {
        // A notice goes beside the card when there is enough room to the left: at scale 1 with a
        // margin of 40 the card must start beyond 300.
        const bool beside = frame.backdrop_rect && !compact && (*frame.backdrop_rect)[0] > 260.0f * m.s + m.mx;
        const float card_x = frame.backdrop_rect ? (*frame.backdrop_rect)[0] : 0.0f;
        const ui::Rect box =
            ui::build_button(frame, notice_block(lines), m.shared(beside, card_x, f.tv_like, hud_backed), notice_y);
        // A compact pass does not report an overlap, since it has already moved the content down.
        if (!compact && frame.backdrop_rect && overlaps({box.x, box.y, box.width, box.height}, *frame.backdrop_rect)) {
            out.overlap = true;
        }
        // The next notice starts one gap below this one.
        notice_y = box.y + box.height + m.g;
    }

    if (f.screen != FrontScreen::Overlay) version_label(f, m, pal, frame);

    if (f.focus_index < out.rects.size()) {
        const Rect& r = out.rects[f.focus_index];
        frame.still_pointer = Point{1.0f - (r[0] + r[2] / 2.0f) / m.W, (r[1] + r[3] / 2.0f) / m.H};
    }
    return out;
}

// Compares rects exactly, which works because a control is drawn with the very rect that is
// listed. The pointer refers into the frame and is valid as long as its controls are not changed.
const FrontControl* drawn_control(const FrontFrame& frame, const Rect& rect) {
    const auto found = std::ranges::find_if(frame.controls, [&](const FrontControl& c) { return c.rect == rect; });
    return found == frame.controls.end() ? nullptr : &*found;
}

// Rects without a drawn control, such as buttons scrolled out of a card, give no region. The
// result can be shorter than rects, so an index into one does not fit the other.
std::vector<HitRegion> hit_regions(const FrontFrame& frame, const std::vector<Rect>& rects) {
    std::vector<HitRegion> out;
    for (const Rect& r : rects) {
        if (const FrontControl* c = drawn_control(frame, r)) {
            out.push_back(HitRegion{r, c->kind, c->disabled ? ui::kRegionNoPress : std::uint8_t{0}});
        }
    }
    return out;
}

// Lays out at most twice, as a compact pass never asks for another. The regions come last because
// they must match the frame that is kept.
Pass layout_front(const Front& f) {
    Pass pass = layout_pass(f, false);
    if (pass.overlap) pass = layout_pass(f, true);
    pass.frame.hit_regions = hit_regions(pass.frame, pass.rects);
    return pass;
}

void scroll_focus_into_view(Front& f) {
    // While the user scrolls by hand the offset is left alone, or the view would be pulled back to
    // the focused button.
    if (f.manual_scroll || f.screen == FrontScreen::LocalScene || f.screen == FrontScreen::Overlay) return;
    if (settings_page::is_open(f)) {
        const settings_page::PageLayout page = settings_page::layout(f);
        // A focus left over from a longer list goes back to the first entry, and the offset stays
        // as it is for this call.
        if (f.focus_index >= page.rects.size()) {
            f.focus_index = 0;
            return;
        }
        // Back sits below the list and never scrolls.
        const std::vector<FrontAction> actions = screen_actions(f);
        if (f.focus_index < actions.size() && actions[f.focus_index].kind == ActionKind::Back) return;
        const Rect& r = page.rects[f.focus_index];
        const float top = page.band[1];
        const float bottom = page.band[1] + page.band[3];
        if (r[1] < top) {
            // Scrolls back by the hidden part and 8 more, but not past the start: with top 100, a
            // rect at 80 and an offset of 50 the result is 50 - 20 - 8 = 22.
            f.scroll_offset = std::max(f.scroll_offset - (top - r[1]) - 8.0f, 0.0f);
        } else if (r[1] + r[3] > bottom) {
            f.scroll_offset += (r[1] + r[3]) - bottom + 8.0f;
        }
        return;
    }
    // The rects already include the current offset, so the distances found below are corrections
    // to add to it, not new offsets.
    const Pass pass = layout_front(f);
    if (f.focus_index >= pass.rects.size()) {
        f.focus_index = 0;
        return;
    }
    const float H = f.window_size[1];
    float margin = 0;
    if (f.screen == FrontScreen::Settings || f.overlay_screen) {
        // The same sums as the classic base margin in metrics; a change there must be repeated
        // here.
        margin = f.tv_like ? 54.0f * H / 1080.0f : 28.0f * std::clamp(H / 900.0f, 0.8f, 1.5f);
    } else {
        const std::array<float, 4> insets = safe_area(f);
        margin = std::max(insets[0], insets[2]);
    }
    const Rect& r = pass.rects[f.focus_index];
    // The top edge is tested first, so a button too tall for the window is corrected by its top.
    if (r[1] < margin + 8.0f) {
        f.scroll_offset = std::max(f.scroll_offset - (margin + 8.0f - r[1]), 0.0f);
    } else if (r[1] + r[3] > H - margin - 8.0f) {
        // With H 720 and a margin of 22.4 the limit is 689.6, so a button ending at 700 adds 10.4
        // to the offset.
        f.scroll_offset += (r[1] + r[3]) - (H - margin - 8.0f);
    }
}

}  // namespace layout
}  // namespace qm::front
