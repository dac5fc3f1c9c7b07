/*
 * Turns HUD elements into surfaces, texts and marks appended to the front frame, in colours picked
 * by day or night. The control and button helpers push a body and then let `push_focus` add the
 * hover wash and focus ring from the shared state. Layout units become pixels through the
 * painter's unit and text factor, so sizes passed as units must not be scaled beforehand. Because
 * items are only appended, a `mark_of` taken before drawing lets `fade_items` dim everything added
 * since.
 */
#include "qm_client/hud/parts/painter.hpp"

#include <algorithm>
#include <cmath>

#include "qm_client/hud/parts/text.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_render/front/icons.hpp"
#include "qm_render/front/rounded.hpp"
#include "qm_render/front/text_chars.hpp"

namespace qm::parts {

namespace {

using icons::FigureKind;

// Only colours and the shadow's drop and blur are set here. The text styles and `shadow_x` keep
// what `HudTheme` gives them, so both palettes share them; a colour added to one palette needs its
// counterpart in `make_day`.
HudTheme make_night() {
    HudTheme t;
    t.surface = rgba(35, 46, 40);
    t.raised = rgba(46, 61, 53);
    t.sunken = rgba(27, 36, 31);
    t.control = rgba(31, 42, 37, 245);
    t.control_edge = rgba(166, 182, 163, 77);
    t.ink = rgba(243, 240, 225);
    t.ink_soft = rgba(177, 192, 178);
    t.ink_faint = rgba(136, 153, 139);
    t.edge_faint = rgba(166, 182, 163, 56);
    t.edge = rgba(166, 182, 163, 92);
    t.accent = rgba(141, 203, 185);
    t.on_accent = rgba(24, 35, 30);
    t.mint = rgba(134, 225, 187);
    t.caution = rgba(240, 182, 115);
    t.danger = rgba(224, 122, 114);
    t.muted = rgba(154, 168, 158);
    t.paper = rgba(26, 36, 31);
    t.pressed = rgba(78, 73, 55);
    t.shadow = rgba(4, 10, 8, 115);
    t.shadow_y = 5;
    t.shadow_blur = 18;
    return t;
}

HudTheme make_day() {
    HudTheme t;
    t.surface = rgba(244, 241, 229);
    t.raised = rgba(232, 230, 216);
    t.sunken = rgba(223, 221, 206);
    t.control = rgba(243, 241, 230, 242);
    t.control_edge = rgba(106, 121, 103, 87);
    t.ink = rgba(36, 51, 42);
    t.ink_soft = rgba(87, 102, 89);
    t.ink_faint = rgba(109, 124, 112);
    t.edge_faint = rgba(106, 121, 103, 72);
    t.edge = rgba(94, 112, 99, 136);
    t.accent = rgba(40, 93, 81);
    t.on_accent = rgba(244, 241, 229);
    // By day this equals the accent, while by night the two differ, so mint and accent cannot be
    // told apart by colour alone in both palettes.
    t.mint = rgba(40, 93, 81);
    t.caution = rgba(196, 110, 36);
    t.danger = rgba(158, 58, 52);
    t.muted = rgba(90, 104, 96);
    t.paper = rgba(249, 247, 239);
    t.pressed = rgba(212, 226, 211);
    t.shadow = rgba(20, 34, 28, 46);
    t.shadow_y = 3;
    t.shadow_blur = 12;
    return t;
}

// These kinds have several instances told apart by an index; for other kinds `matches` ignores the
// index.
bool indexed(std::int64_t kind) { return kind == 4 || kind == 9 || kind == 14; }

// A positive `by` grows the rectangle on each side and a negative one shrinks it: 20 wide at x 10
// with -4 becomes 12 wide at x 14. The size stops at 0, so a small rectangle never turns inside
// out.
Rect moved(const Rect& r, float by) {
    return {r.x - by, r.y - by, std::max(r.width + 2 * by, 0.0f), std::max(r.height + 2 * by, 0.0f)};
}

}  // namespace

// The theme is built on the first call and lives until the program ends, so painters can hold a
// reference to it.
const HudTheme& day_theme() {
    static const HudTheme theme = make_day();
    return theme;
}
const HudTheme& night_theme() {
    static const HudTheme theme = make_night();
    return theme;
}
const HudTheme& theme_for(bool day) { return day ? day_theme() : night_theme(); }

// On a TV small text is raised to 13 units. `line_px` tests the same condition and answers 18, so
// the two must change together. Size 12 at unit 2 and text factor 1 gives 26 pixels on a 36 pixel
// line.
float HudPainter::size_px(const TextStyle& s) const {
    const float size = hud.device_class == hud_layout::kTv && s.size < 13 ? 13 : s.size;
    return size * u() * tf();
}
float HudPainter::line_px(const TextStyle& s) const {
    const float line = hud.device_class == hud_layout::kTv && s.size < 13 ? 18 : s.line_height;
    return line * u() * tf();
}
// A line of 18 in a box of 30 starts 6 below the top. A line taller than its box starts at the top
// and runs over below, not above.
float HudPainter::centred_y(float y, float h, const TextStyle& s) const {
    return y + std::max(0.0f, (h - line_px(s)) / 2);
}
front::SurfaceShadow HudPainter::shadow() const {
    return {theme.shadow, {theme.shadow_x * u(), theme.shadow_y * u()}, theme.shadow_blur * u()};
}

HudPainter make_painter(front::FrontFrame& frame, const hud_layout::HudFrame& hud,
                        const world_hud::WorldHudState& state) {
    return HudPainter{frame, hud, state, theme_for(frame.day)};
}

// The mark is just the three list lengths, so it stays meaningful only while earlier items are
// neither removed nor reordered.
ItemMark mark_of(const front::FrontFrame& frame) {
    return {frame.surfaces.size(), frame.texts.size(), frame.marks.size()};
}

front::Rect to_front(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

front::FrontSurface rounded(const Rect& r, float radius, Colour fill) {
    return front::rounded_surface(to_front(r), radius, fill);
}

bool push_text(HudPainter& p, std::string text, const Rect& rect, const TextStyle& style, Colour colour) {
    // Written as negated comparisons so that a NaN size is refused along with zero and negative
    // ones. Nothing is appended then, and callers must check the result before they touch
    // `texts.back()`, which would be another text or none.
    if (!(rect.width > 0) || !(rect.height > 0)) return false;
    front::FrontText t;
    t.text = std::move(text);
    t.rect = to_front(rect);
    t.colour = colour;
    t.line_height = p.line_px(style);
    t.size = p.size_px(style);
    t.wrap = true;
    t.align = 0;
    t.font = style.font;
    p.frame.texts.push_back(std::move(t));
    return true;
}

void push_figure(HudPainter& p, std::uint8_t kind, float x, float y, float size, Colour colour, float angle) {
    p.frame.marks.push_back(front::FrontMark{{x, y}, size, colour, angle, kind});
}

bool matches(const world_hud::HudTarget& state, std::int64_t kind, std::uint64_t index) {
    // A negative kind stands for no target and matches nothing, even a state that holds the same
    // negative number. For kind 4 the index must agree too; for kind 5 it does not count.
    if (kind < 0 || state.kind != kind) return false;
    return !indexed(kind) || state.index == index;
}

std::size_t push_control(HudPainter& p, const Rect& rect, std::int64_t kind, std::uint64_t index, bool dashed) {
    const float u = p.u();
    front::FrontSurface s = rounded(rect, 8 * u, p.theme.control);
    // A press sinks the control by day and raises it by night, since the two palettes set it apart
    // in opposite directions.
    if (matches(p.state.press, kind, index)) s.fill = p.frame.day ? p.theme.sunken : p.theme.raised;
    if (dashed) {
        s.dash = front::Point{4 * u, 3 * u};
    } else {
        s.shadow = p.shadow();
    }
    s.border = p.theme.control_edge;
    s.border_width = u;
    p.frame.surfaces.push_back(s);
    // The place is taken before `push_focus` can add its own surfaces, so it names the control's
    // body and not a ring. An index also stays good when the list grows, unlike a reference.
    const std::size_t place = p.frame.surfaces.size() - 1;
    if (kind != -1) push_focus(p, rect, kind, index, true, 8);
    return place;
}

void push_focus(HudPainter& p, const Rect& rect, std::int64_t kind, std::uint64_t index, bool inset, float radius) {
    const std::uint8_t input = p.hud.input_kind;
    // Touch gets neither a hover wash nor a focus ring.
    if (input == hud_layout::kTouch) return;
    const float u = p.u();
    if (input == hud_layout::kKeyboardMouse && matches(p.state.hover, kind, index)) {
        p.frame.surfaces.push_back(rounded(rect, radius * u, with_alpha(p.theme.ink, 15.0f / 255.0f)));
    }
    // The comparison relies on the numeric order of the input kinds: one numbered above `kRemote`
    // gets no ring. With a keyboard and mouse both the wash and the ring can appear, the ring
    // pushed last.
    if (input <= hud_layout::kRemote && matches(p.state.focus, kind, index)) {
        // An inset ring lies 4 units inside the edge, any other 2 units outside. Its radius is 2
        // units less than the one given, so 8 becomes 6, and never below 0.
        front::FrontSurface s = rounded(moved(rect, inset ? -4 * u : 2 * u), std::max(radius - 2, 0.0f) * u,
                                        Colour{0, 0, 0, 0});
        s.border = p.theme.accent;
        s.border_width = 2 * u;
        p.frame.surfaces.push_back(s);
    }
}

// The factor multiplies the alpha already there, so fades add up: two nested ones of 0.5 leave a
// quarter. Fill, border and shadow must all fade, or an outline would stay behind.
void fade_items(front::FrontFrame& frame, const ItemMark& mark, float factor) {
    for (std::size_t i = mark.surfaces; i < frame.surfaces.size(); ++i) {
        front::FrontSurface& s = frame.surfaces[i];
        s.fill[3] *= factor;
        s.border[3] *= factor;
        if (s.shadow) s.shadow->colour[3] *= factor;
    }
    for (std::size_t i = mark.texts; i < frame.texts.size(); ++i) frame.texts[i].colour[3] *= factor;
    for (std::size_t i = mark.marks; i < frame.marks.size(); ++i) frame.marks[i].colour[3] *= factor;
}

void draw_small_button(HudPainter& p, const Rect& rect, std::int64_t kind, std::string label) {
    const float u = p.u();
    front::FrontSurface s = rounded(rect, 8 * u, p.theme.sunken);
    if (kind >= 0 && p.state.press.kind == kind) s.fill = p.frame.day ? p.theme.sunken : p.theme.raised;
    s.border = p.theme.edge;
    s.border_width = u;
    p.frame.surfaces.push_back(s);
    push_focus(p, rect, kind, 0, false, 8);
    // The style is copied so that the heavier font applies to this label only and the shared theme
    // stays as it is.
    TextStyle style = p.theme.tiny;
    style.font = text::FontChoice::InterMedium;
    const Rect at{rect.x, p.centred_y(rect.y, rect.height, style), rect.width, p.line_px(style)};
    if (push_text(p, std::move(label), at, style, p.theme.ink)) p.frame.texts.back().align = 1;
}

float key_cap_width(const world_hud::KeyHint& hint, const hud_layout::HudFrame& frame, float height) {
    // This repeats the TV floor of `size_px` without a painter. `draw_key_cap` also ends in
    // `key_cap_size`, so the measured and drawn widths agree only while this base equals the size
    // of the theme's tiny style.
    const float base = frame.device_class == hud_layout::kTv ? 13.0f : 12.0f;
    return key_cap_size(base * frame.unit * frame.text_factor, frame.unit, hint, height);
}

float draw_key_cap(HudPainter& p, float x, float y, const world_hud::KeyHint& hint, float height) {
    const float u = p.u();
    // One rule for the label and the width, shared with the cap's measure.
    const std::string label = key_cap_label(hint);
    // Whether the key is set is read from the hint and not from `label`, which may hold a text
    // chosen by `key_cap_label`. An unset key gets a dashed border.
    const bool empty = !hint.label || hint.label->empty();
    TextStyle style = p.theme.tiny;
    style.font = text::FontChoice::InterBold;
    const float size = p.size_px(style);
    const float w_label = text::measure_width(label, size, style.font, 0);
    // The cap grows with its text: at a text size of 12 it is at least 19.8 tall, even when 18 was
    // asked for.
    const float h = std::max(height, 1.65f * size);
    const float w = key_cap_size(size, u, hint, height);
    const HudTheme& t = p.theme;
    const Rect cap{x, y, w, h};
    auto surface = [&](Colour fill, Colour border, float border_units, float radius_units) {
        front::FrontSurface s = rounded(cap, radius_units * u, fill);
        s.border = border;
        s.border_width = border_units * u;
        if (empty) s.dash = front::Point{4 * u, 3 * u};
        p.frame.surfaces.push_back(s);
    };
    auto label_in_cap = [&](Colour colour) {
        const Rect at{x, p.centred_y(y, h, style), w, p.line_px(style)};
        if (push_text(p, label, at, style, colour)) p.frame.texts.back().align = 1;
    };
    auto inner_ring = [&] {
        front::FrontSurface s = rounded(moved(cap, -5 * u), 999 * u, Colour{0, 0, 0, 0});
        s.border = t.ink;
        s.border_width = u;
        p.frame.surfaces.push_back(s);
    };
    const auto figure = [](FigureKind k) { return static_cast<std::uint8_t>(k); };
    switch (hint.glyph) {
        case 0:
            surface(t.raised, t.edge, 1, 4);
            label_in_cap(t.ink);
            // The strip along the lower edge is 2 units thick, ends 1 unit above the bottom and
            // stays 2 units in from either side.
            if (!empty) p.frame.surfaces.push_back(rounded({x + 2 * u, y + h - 3 * u, w - 4 * u, 2 * u}, u, t.edge));
            break;
        case 1:
            surface(t.ink, t.ink, 0, 999);
            label_in_cap(t.surface);
            break;
        case 2:
            surface(t.sunken, t.edge, 2, 999);
            label_in_cap(t.ink);
            break;
        case 3:
            surface(t.raised, t.ink, 3, 999);
            inner_ring();
            // Taking 0.4 of the height off each side leaves a dot a fifth as tall as the cap: 4
            // for a cap of 20. It is round only when the cap is as wide as it is tall.
            p.frame.surfaces.push_back(rounded(moved(cap, -0.4f * h), 999 * u, t.ink));
            break;
        case 4:
        case 5:
            surface(t.raised, t.ink, 3, 999);
            inner_ring();
            // The figure takes half the height and is placed by `h` in both directions, so it sits
            // in the middle only on a cap as wide as it is tall.
            push_figure(p, figure(hint.glyph == 4 ? FigureKind::play_pause : FigureKind::chevron_left), x + 0.25f * h,
                        y + 0.25f * h, 0.5f * h, t.ink);
            break;
        case 6:
            surface(t.sunken, t.edge, 2, 4);
            label_in_cap(t.ink);
            break;
        case 7:
            surface(t.raised, t.ink, 2, 999);
            label_in_cap(t.ink);
            break;
        case 8: {
            surface(t.raised, t.ink, 2, 999);
            // The label starts 6 units in and is not centred, as the arrow follows one unit after
            // it. The cap therefore needs a width of at least 7 units, the label and 0.6 of its
            // height. An empty label pushes no text, but the arrow is still drawn.
            const Rect at{x + 6 * u, p.centred_y(y, h, style), w_label, p.line_px(style)};
            push_text(p, label, at, style, t.ink);
            push_figure(p, figure(FigureKind::arrow_down), x + 7 * u + w_label, y + 0.2f * h, 0.6f * h, t.ink);
            break;
        }
        case 9:
        case 10: {
            surface(t.raised, t.edge, 2, 999);
            const float s = h - 4 * u;
            push_figure(p, figure(hint.glyph == 9 ? FigureKind::bars : FigureKind::windows), x + (w - s) / 2,
                        y + 2 * u, s, t.ink);
            break;
        }
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: {
            // The mouse is placed on a grid of 24 steps per cap height, with a filled plate for
            // its body. At height 24 and x 100 the figure starts at 96 and the plate at 102; for
            // glyph 15 they start at 100 and 103.
            const float d = h / 24;
            const float gx = hint.glyph == 15 ? x : x - 4 * d;
            const float bx = hint.glyph == 15 ? gx + 3 * d : gx + 6 * d;
            p.frame.surfaces.push_back(rounded({bx, y + 2.5f * d, 12 * d, 19 * d}, 6 * d, t.raised));
            const FigureKind kinds[] = {FigureKind::mouse, FigureKind::mouse_left, FigureKind::mouse_right,
                                        FigureKind::mouse_wheel, FigureKind::mouse_scroll};
            // The array follows the glyph numbers 11 to 15 in order, so another case label here
            // needs its own entry, or the index runs past the end.
            push_figure(p, figure(kinds[hint.glyph - 11]), gx, y, h, t.ink);
            break;
        }
        default:
            // Other kinds are drawn as the plain square key.
            surface(t.raised, t.edge, 1, 4);
            label_in_cap(t.ink);
            break;
    }
    return w;
}

// A cubic curve that starts fast and settles: halfway through it returns 1 - 0.125 = 0.875.
// Reduced motion skips straight to the end state.
float ease_out(float seconds, float duration, bool reduced_motion) {
    if (reduced_motion) return 1.0f;
    const float p = std::clamp(seconds / duration, 0.0f, 1.0f);
    // Zero seconds over a zero duration is NaN, which the clamp lets through; it counts as
    // finished. A positive time over a zero duration is infinite and is already clamped to 1.
    if (std::isnan(p)) return 1.0f;
    return 1.0f - (1.0f - p) * (1.0f - p) * (1.0f - p);
}

}  // namespace qm::parts
