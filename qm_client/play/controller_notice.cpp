/*
 * Lays out, draws and steers a modal notice that keeps its state in the play state's `notice_*`
 * fields. `raise`, `lower` and `dismiss` flip `notice_shown` and stamp `notice_changed_at`, and
 * `draw` turns the time since that stamp into an opacity. Geometry comes from `layout` alone:
 * `draw` paints it and `on_button` tests against it, so both need the same size and scale or the
 * button is hit beside where it is seen. `follow_input` compares the input kind with the one it
 * stored last, so it has to run each frame to catch a turn to the remote.
 */
#include "qm_client/play/controller_notice.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/panels/canvas.hpp"
#include "qm_client/play/characters_panel.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/ui/hit_regions.hpp"
#include "qm_render/front/rounded.hpp"
#include "qm_render/front/text.hpp"

namespace qm::controller_notice {

namespace {

using text::FontChoice;

constexpr std::uint8_t kIconWarning = 42;
// Indexed by the day flag: the second colour is for day, the first for the other palette.
constexpr front::Colour kWarning[2] = {panels::rgba(0xF0B673FF), panels::rgba(0xC46E24FF)};

// `size` is in layout units and is multiplied by the unit `f`; `soft` picks the palette's softer
// text colour.
struct Line {
    std::string_view key;
    float size;
    FontChoice font;
    bool soft;
};
// The order here is the order down the panel, and `NoticeLayout::texts` keeps it.
constexpr std::array<Line, 3> kLines{{
    {"controller_notice_title", 20.0f, FontChoice::InterSemiBold, false},
    {"controller_notice_body", 17.0f, FontChoice::InterRegular, false},
    {"controller_notice_pair", 13.0f, FontChoice::InterRegular, true},
}};

// The scale is kept finite and at least 0.01, so the sizes built on it stay above zero. The finite
// test has to come first, because `std::max` with a NaN as its first argument returns the NaN.
float ui_scale_of(const play::Play& play) {
    const float ui = play.hud_metrics.ui_scale;
    return std::isfinite(ui) ? std::max(ui, 0.01f) : 0.01f;
}

// The character a row would select. The row's action must hold a `PlayIntent` and that in turn a
// `Select`; any other row gives none.
std::optional<std::int64_t> select_of(const play::PanelRow& row) {
    const auto* intent = std::get_if<PlayIntent>(&row.action);
    if (intent == nullptr) return std::nullopt;
    const auto* select = std::get_if<play_intent::Select>(intent);
    if (select == nullptr) return std::nullopt;
    return select->character;
}

// The right edge of the character list's rows as they are drawn at the interface scale `x`,
// when it shows any.
std::optional<float> rows_edge(const play::Play& play, std::array<float, 2> size, float x) {
    const play::CharactersLayout laid = play::characters_layout(play, size, play::panel_text_scale(play, size, x));
    std::optional<float> edge;
    for (const play::RowRect& r : laid.rows) {
        // Rows that select nobody do not count, so a list without characters gives no edge and the
        // notice stays centred.
        if (r.row >= play.rows.size() || !select_of(play.rows[r.row])) continue;
        edge = std::max(edge.value_or(r.rect.x + r.rect.width), r.rect.x + r.rect.width);
    }
    return edge;
}

// Scales the alpha the colour already has, so a translucent palette colour keeps its share through
// the fade.
front::Colour faded(front::Colour c, float by) {
    c[3] *= by;
    return c;
}

front::FrontSurface block(const front::Rect& r, float radius, front::Colour fill, front::Colour border, float width) {
    return front::rounded_surface(r, radius, fill, border, width);
}

// No change on record is as long ago as can be.
double seconds_since(std::optional<play::PlayClock::time_point> then, play::PlayClock::time_point now) {
    // The huge value counts as a finished fade, so a notice that was never raised draws nothing.
    if (!then) return std::numeric_limits<double>::max();
    return now < *then ? 0.0 : std::chrono::duration<double>(now - *then).count();
}

}  // namespace

// The text is wrapped at the panel's inner width first, because its height decides the panel's.
// Positions start from a panel at the origin and are moved once the panel has its place.
NoticeLayout layout(const play::Play& play, std::array<float, 2> size, float s) {
    const auto [W, H] = size;
    hud_layout::HudMetrics metrics = play.hud_metrics;
    metrics.size = size;
    const hud_layout::SafeArea safe = hud_layout::safe_area(metrics);
    // The larger inset is used on both sides, so the middle of the usable area is also the middle
    // of the window.
    const float side = std::max(safe.left, safe.right);
    const float vert = std::max(safe.top, safe.bottom);
    const float ui = ui_scale_of(play);
    // One layout unit in pixels. At text and interface scale 1 it is 1.75, which makes the 360
    // unit panel 630 pixels wide.
    const float f = s * ui * 1.75f;
    float avail = std::max(W - 2 * side, 1.0f);
    float left = side;
    // Beside the character list, when there is room right of its rows.
    if (!play.snapshot.character) {
        if (const std::optional<float> edge = rows_edge(play, size, s)) {
            const float e = std::max(side, *edge + 12 * f);
            // The least room beside the rows leaves out the text scale `s`: at interface scale 1
            // it is 420 pixels whatever the text size. With less than that the notice keeps the
            // full width.
            if (W - side - e >= 240 * (ui * 1.75f)) {
                left = e;
                avail = W - side - e;
            }
        }
    }
    const float pw = std::min(360 * f, avail);
    const float tw = std::max(pw - 32 * f, 1.0f);

    NoticeLayout out;
    out.unit = f;
    out.side_inset = side;
    out.vertical_inset = vert;
    const panels::UiPalette& pal = panels::palette(play.day);
    // Room for the warning mark: 16 units of padding, the 24 unit mark and a 12 unit gap.
    float y = 52 * f;
    for (const Line& line : kLines) {
        front::FrontText t;
        t.text = strings::text(line.key);
        t.size = line.size * f;
        t.font = line.font;
        t.wrap = true;
        t.colour = line.soft ? pal.text_soft : pal.text;
        const float th = text::measure_wrapped(t.text, tw, t.size, t.font, 0.0f);
        t.rect = {16 * f, y, tw, th};
        out.texts.push_back(std::move(t));
        y += th + 12 * f;
    }
    // `y` already includes the gap after the last text, so only the button and the padding below
    // it are added.
    const float content = y + 16 * f + 44 * f;
    const float maxh = std::max(H - 2 * vert, 1.0f);
    const float ph = std::min(content, maxh);
    const float py = vert + (maxh - ph) / 2;
    const float px = left + (avail - pw) / 2;
    // The text scrolls under a fixed button; past the overflow nothing moves.
    const float overflow = std::max(content - ph, 0.0f);
    // The upper bound is applied here and not in `scroll`, because the overflow depends on the
    // window. With content of 400 in a panel of 300, a stored scroll of 132 moves the text by 100.
    const float shift = std::min(std::max(play.notice_scroll, 0.0f), overflow);
    for (front::FrontText& t : out.texts) {
        t.rect[0] += px;
        t.rect[1] += py - shift;
        // The 124 units are the 52 above the text and the 72 below it: gap, button and padding.
        t.clip = front::Rect{px + 16 * f, py + 52 * f, tw, std::max(ph - 124 * f, 0.0f)};
    }
    out.panel = {px, py, pw, ph};
    out.button = {px + 16 * f, py + ph - 16 * f - 44 * f, tw, 44 * f};
    return out;
}

std::optional<front::FrontFrame> draw(const play::Play& play, std::array<float, 2> size, float s,
                                      play::PlayClock::time_point now) {
    const bool reduced = play.hud.reduced_motion;
    const double since = seconds_since(play.notice_changed_at, now);
    if (play.notice_shown == 0 && (reduced || since >= kFadeSeconds)) return std::nullopt;
    float t = 1.0f;
    if (!reduced) {
        const double u = std::min(since / kFadeSeconds, 1.0);
        // A cubic ease-out: halfway through the fade `t` is 1 - 0.5^3 = 0.875. Going out uses 1 -
        // t, so the notice is at 0.125 by then.
        t = static_cast<float>(1.0 - std::pow(1.0 - u, 3.0));
    }
    const float v = play.notice_shown != 0 ? t : 1.0f - t;

    NoticeLayout l = layout(play, size, s);
    const float f = l.unit;
    const panels::UiPalette& pal = panels::palette(play.day);
    front::FrontFrame fr;
    fr.viewport = {std::max(size[0], 1.0f), std::max(size[1], 1.0f)};
    fr.day = play.day;
    fr.reduced_motion = reduced;
    fr.safe_insets = {l.vertical_inset, l.side_inset, l.vertical_inset, l.side_inset};
    fr.world_style = true;
    fr.scene = 5;
    fr.backdrop_alpha = 0.0f;
    fr.ornament_alpha = 0.0f;
    fr.keep_picture = true;

    fr.surfaces.push_back(block(l.panel, 8 * f, faded(pal.surface, v), faded(pal.outline, v), 1.0f));
    for (front::FrontText& line : l.texts) {
        line.colour = faded(line.colour, v);
        fr.texts.push_back(std::move(line));
    }
    front::FrontMark warning;
    warning.position = {l.panel[0] + 16 * f, l.panel[1] + 16 * f};
    warning.size = 24 * f;
    warning.colour = faded(kWarning[play.day ? 1 : 0], v);
    warning.kind = kIconWarning;
    fr.marks.push_back(warning);
    const front::Rect& b = l.button;
    // The accent ring stands 4 units outside the button on each side, with no fill of its own; its
    // radius is the button's 8 plus those 4.
    fr.surfaces.push_back(
        block({b[0] - 4 * f, b[1] - 4 * f, b[2] + 8 * f, b[3] + 8 * f}, 12 * f, {}, faded(pal.accent, v), 2 * f));
    fr.surfaces.push_back(block(b, 8 * f, faded(pal.text, v), faded(pal.outline, v), 1.0f));
    front::FrontText ok;
    ok.text = strings::text("controller_notice_ok");
    ok.rect = {b[0], b[1] + (44 * f - 23 * f) / 2, b[2], 23 * f};
    ok.size = 17 * f;
    ok.font = FontChoice::InterMedium;
    ok.align = 1;
    // The button is filled with the text colour, so its label takes the surface colour to stand
    // out.
    ok.colour = faded(pal.surface, v);
    fr.texts.push_back(std::move(ok));
    // Fading out, the button no longer dismisses anything.
    fr.hit_regions.push_back(
        {b, ui::kRegionButton, play.notice_shown != 0 ? std::uint8_t{0} : ui::kRegionNoPress});
    return fr;
}

// The character is the one on the focused row, else the selected one if still listed, else the
// first in the list. The choice is made before the rows are rebuilt, since `focus` is an index
// into the present rows.
void dismiss(play::Play& play, play::PlayClock::time_point now) {
    const std::vector<Character>& list = play.snapshot.characters;
    const auto listed = [&](std::int64_t id) {
        return std::ranges::any_of(list, [&](const Character& c) { return c.id == id; });
    };
    std::optional<std::int64_t> chosen;
    if (play.focus < play.rows.size()) chosen = select_of(play.rows[play.focus]);
    if (!chosen && play.selected_character && listed(static_cast<std::int64_t>(*play.selected_character))) {
        chosen = static_cast<std::int64_t>(*play.selected_character);
    }
    if (!chosen && !list.empty()) chosen = list.front().id;
    // The stamp moves only if the notice was up, so dismissing one already down does not replay
    // its fade.
    if (play.notice_shown == 1) {
        play.notice_shown = 0;
        play.notice_changed_at = now;
    }
    const bool in_play = play.snapshot.character.has_value();
    play.notice_dismissed_in_world = in_play ? 1 : 0;
    // In the world the selection stays as it was; only the flag above is set.
    if (!in_play && chosen) {
        play.selected_character = static_cast<std::uint64_t>(*chosen);
        play.rebuild_rows();
        play.focus_row_with_action(play::RowAction{PlayIntent{play_intent::Select{*chosen}}});
    }
}

void raise(play::Play& play, play::PlayClock::time_point now) {
    // Raising a notice that is already up changes nothing, so its fade does not restart and the
    // text keeps its scroll.
    if (play.notice_shown != 0) return;
    play.notice_shown = 1;
    play.notice_scroll = 0.0f;
    play.notice_changed_at = now;
}

// Unlike `dismiss`, this leaves the selection, the rows and `notice_dismissed_in_world` alone.
void lower(play::Play& play, play::PlayClock::time_point now) {
    if (play.notice_shown == 0) return;
    play.notice_shown = 0;
    play.notice_changed_at = now;
}

void follow_input(play::Play& play, bool controller_connected, play::PlayClock::time_point now) {
    const std::uint8_t kind = play.hud.input_kind;
    if (kind == hud_layout::kRemote && play.notice_input_kind != hud_layout::kRemote && !controller_connected) {
        raise(play, now);
    }
    // Stored even when a controller kept the notice down. That turn is then used up, and the input
    // must leave the remote and come back to raise the notice.
    play.notice_input_kind = kind;
}

void scroll(play::Play& play, float delta) {
    // An infinite or NaN step would otherwise stay in the stored scroll and spoil later sums.
    if (!std::isfinite(delta)) return;
    play.notice_scroll = std::max(play.notice_scroll + delta, 0.0f);
}

bool on_button(const play::Play& play, std::array<float, 2> point) {
    if (play.notice_shown == 0) return false;
    // Hit where it was drawn: at the last layout's size and interface scale.
    const front::Rect b = layout(play, play.layout_size, play::drawn_ui_scale(play)).button;
    return b[0] <= point[0] && point[0] <= b[0] + b[2] && b[1] <= point[1] && point[1] <= b[1] + b[3];
}

}  // namespace qm::controller_notice
