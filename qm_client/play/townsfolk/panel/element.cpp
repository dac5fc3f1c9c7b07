// The panel's colours, item lists, elements, key caps and the clipped merge of a layer.

#include "qm_client/play/townsfolk/panel/element.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "qm_core/text_rules.hpp"
#include "qm_render/front/rounded.hpp"
#include "qm_render/front/text.hpp"

namespace qm::townsfolk {

namespace {

// Drawing code picks rows by index, so the day and night tables must keep the same order. In
// draw_element row 5 is the normal label colour, 6 the quieter text, 7 the text of an inactive
// element, 9 the usual border and 10 the mark of focus or selection.
PanelPalette make_palette(bool day) {
    PanelPalette p;
    if (day) {
        p.rows = {{{0.957f, 0.945f, 0.898f, 1.0f}, {0.910f, 0.902f, 0.847f, 1.0f}, {0.875f, 0.867f, 0.808f, 1.0f},
                   {0.953f, 0.945f, 0.902f, 0.949f}, {0.416f, 0.475f, 0.404f, 0.341f}, {0.141f, 0.200f, 0.165f, 1.0f},
                   {0.341f, 0.400f, 0.349f, 1.0f}, {0.427f, 0.486f, 0.439f, 1.0f}, {0.416f, 0.475f, 0.404f, 0.282f},
                   {0.369f, 0.439f, 0.388f, 0.533f}, {0.157f, 0.365f, 0.318f, 1.0f}, {0.957f, 0.945f, 0.898f, 1.0f},
                   {0.157f, 0.365f, 0.318f, 1.0f}, {0.769f, 0.431f, 0.141f, 1.0f}, {0.620f, 0.227f, 0.204f, 1.0f},
                   {0.353f, 0.408f, 0.376f, 1.0f}, {0.976f, 0.969f, 0.937f, 1.0f}, {0.831f, 0.886f, 0.827f, 1.0f}}};
        p.shadow = {{0.078f, 0.133f, 0.110f, 0.180f}, {0.0f, 3.0f}, 12.0f};
        p.coins = {{{0.831f, 0.627f, 0.227f, 1.0f}, {0.678f, 0.714f, 0.761f, 1.0f}, {0.761f, 0.455f, 0.282f, 1.0f}}};
    } else {
        p.rows = {{{0.137f, 0.180f, 0.157f, 1.0f}, {0.180f, 0.239f, 0.208f, 1.0f}, {0.106f, 0.141f, 0.122f, 1.0f},
                   {0.122f, 0.165f, 0.145f, 0.961f}, {0.651f, 0.714f, 0.639f, 0.302f}, {0.953f, 0.941f, 0.882f, 1.0f},
                   {0.694f, 0.753f, 0.698f, 1.0f}, {0.533f, 0.600f, 0.545f, 1.0f}, {0.651f, 0.714f, 0.639f, 0.220f},
                   {0.651f, 0.714f, 0.639f, 0.361f}, {0.553f, 0.796f, 0.725f, 1.0f}, {0.094f, 0.137f, 0.118f, 1.0f},
                   {0.525f, 0.882f, 0.733f, 1.0f}, {0.941f, 0.714f, 0.451f, 1.0f}, {0.878f, 0.478f, 0.447f, 1.0f},
                   {0.604f, 0.659f, 0.620f, 1.0f}, {0.102f, 0.141f, 0.122f, 1.0f}, {0.306f, 0.286f, 0.216f, 1.0f}}};
        p.shadow = {{0.016f, 0.039f, 0.031f, 0.451f}, {0.0f, 5.0f}, 18.0f};
        p.coins = {{{0.886f, 0.706f, 0.329f, 1.0f}, {0.761f, 0.796f, 0.839f, 1.0f}, {0.831f, 0.537f, 0.369f, 1.0f}}};
    }
    return p;
}

float right(const ui::Rect& r) { return r.x + r.width; }
float bottom(const ui::Rect& r) { return r.y + r.height; }

}  // namespace

// Only the common fields are set here. The selected state, detail, key and glyphs keep their
// defaults until the caller fills them in.
PanelElement panel_element(std::string label, TownsfolkCommand command, ui::Rect r, std::uint8_t style,
                           bool interactive) {
    PanelElement e;
    e.text = std::move(label);
    e.command = command;
    e.x = r.x;
    e.y = r.y;
    e.width = r.width;
    e.height = r.height;
    e.style = style;
    e.interactive = interactive;
    return e;
}

const PanelPalette& panel_palette(bool day) {
    // Both palettes are built on the first call and live until the program ends, so a PanelStyle
    // may keep a pointer to the returned one.
    static const PanelPalette kDay = make_palette(true);
    static const PanelPalette kNight = make_palette(false);
    return day ? kDay : kNight;
}

// The size of the code point picks one to four bytes. For U+00E9, 0xE9 >> 6 is 3, giving C3, and
// the low six bits 0x29 give A9. U+20AC takes the three-byte branch and becomes E2 82 AC.
std::string utf8_of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

// The returned reference points into the vector, so use it before adding another box: growth may
// move the elements and leave it dangling.
front::FrontSurface& CanvasLayer::box(ui::Rect r, float radius, const Colour& fill, const Colour& border,
                                      float border_width) {
    return boxes.emplace_back(front::rounded_surface({r.x, r.y, r.width, r.height}, radius, fill, border, border_width));
}

// The reference returned here has the same limit as the one from box. Callers set clip or scroll
// on it before they add the next text.
front::FrontText& CanvasLayer::text(std::string s, ui::Rect r, float size, const Colour& colour,
                                    text::FontChoice f, bool wrap, std::uint8_t align) {
    front::FrontText t;
    t.text = std::move(s);
    t.rect = {r.x, r.y, r.width, r.height};
    t.size = size;
    t.colour = colour;
    t.font = f;
    t.wrap = wrap;
    t.align = align;
    return texts.emplace_back(std::move(t));
}

void CanvasLayer::icon(float x, float y, float size, const Colour& colour, std::uint8_t glyph) {
    icons.push_back(front::FrontMark{{x, y}, size, colour, 0.0f, glyph});
}

void CanvasLayer::move(float dx, float dy) {
    for (front::FrontSurface& b : boxes) {
        b.rect[0] += dx;
        b.rect[1] += dy;
    }
    for (front::FrontText& t : texts) {
        t.rect[0] += dx;
        t.rect[1] += dy;
        // A text's clip is stored in the same coordinates as its rectangle, so it has to move
        // along; left behind, it would cut the text at the old place.
        if (t.clip) {
            (*t.clip)[0] += dx;
            (*t.clip)[1] += dy;
        }
    }
    for (front::FrontMark& m : icons) {
        m.position[0] += dx;
        m.position[1] += dy;
    }
}

// The other layer's items are moved in behind the existing ones with their order kept, kind by
// kind.
void CanvasLayer::append(CanvasLayer other) {
    std::ranges::move(other.boxes, std::back_inserter(boxes));
    std::ranges::move(other.texts, std::back_inserter(texts));
    std::ranges::move(other.icons, std::back_inserter(icons));
}

// The colour is read and written: a cap that is not filled ignores the value passed in and stores
// the border colour in it. draw_element hands over a local copy, so the element's own key colour
// does not change.
void draw_key_cap(const PanelPalette& palette, float unit, char32_t code_point, Colour& colour, bool filled,
                  ui::Rect r, CanvasLayer& items) {
    if (filled) {
        items.box(r, 0.5f * r.height, colour, colour, unit);
    } else {
        colour = palette.rows[9];
        items.box(r, 0.5f * r.height, kClear, colour, unit);
    }
    // The text box starts a tenth of the height lower than the cap. For a cap 20 high that is 2
    // down, with a text size of 12.4.
    items.text(utf8_of(code_point), {r.x, r.y + 0.1f * r.height, r.width, r.height}, 0.62f * r.height,
               palette.rows[filled ? 0 : 6], text::FontChoice::InterBold, false, 1);
}

void draw_initial(const PanelPalette& palette, float unit, std::string_view name, ui::Rect r, CanvasLayer& layer) {
    layer.box(r, kBoxRadius * unit, palette.rows[1], palette.rows[9], unit);
    std::size_t pos = 0;
    std::string first;
    // A whole code point is decoded, not the first byte, so a name that starts with "É" shows that
    // letter. An empty name gives an empty text inside the box.
    if (const std::optional<char32_t> c = text_rules::decode_next(name, pos)) first = utf8_of(*c);
    // The line takes 0.65 of the height and is centred: in a box 40 high it is 26 high and starts
    // 7 down, with a text size of 20.
    layer.text(std::move(first), {r.x, r.y + (r.height - 0.65f * r.height) / 2, r.width, 0.65f * r.height},
               0.5f * r.height, palette.rows[6], kTitleFont, false, 1);
}

// The element is drawn into a local layer and only then merged through the clip. Along the way it
// may add its command to the focus order and a hit region to the sink, from which the input code
// later works.
void draw_element(PanelElement e, const Clip& clip, const PanelStyle& s, const TownsfolkCommand& focused,
                  ElementSink sink) {
    const PanelPalette& pal = *s.palette;
    const float u = s.u;
    ui::Rect visible{e.x, e.y, e.width, e.height};
    if (clip.enabled) {
        const float left = std::max(e.x, clip.rect.x);
        const float top = std::max(e.y, clip.rect.y);
        const float r = std::min(e.x + e.width, right(clip.rect));
        const float b = std::min(e.y + e.height, bottom(clip.rect));
        // The right and bottom edges are held at or beyond the left and top ones, so an element
        // outside the clip gets size 0, not a negative one: one ending at 40 under a clip that
        // starts at 50 has height 50 - 50 = 0.
        visible = {left, top, std::max(r, left) - left, std::max(b, top) - top};
    }
    // This comes before the visibility test on purpose: an element scrolled out of view stays in
    // the focus order, so the focus can still reach it.
    if (e.interactive) sink.focus_order.push_back(e.command);
    // Written as a negated comparison, the test also stops on a NaN size.
    if (!(visible.width > 0.0f) || !(visible.height > 0.0f)) return;
    const bool focused_here = e.interactive && !focused.none() && focused == e.command;
    // On touch no outline is drawn, but focused_here still holds, so a focused text field keeps
    // its caret.
    const bool outline = focused_here && !s.touch;
    CanvasLayer local;
    const float radius = kBoxRadius * u;
    Colour label_colour = pal.rows[5];

    if (e.style == style::TabLabel) {
        const bool selected = e.selected != 0;
        if (selected) local.box({e.x, e.y + e.height - 2 * u, e.width, 2 * u}, 0.0f, pal.rows[10], kClear, 0.0f);
        // The width is measured in bold even when the label is drawn in medium, so a key cap after
        // it does not shift when the tab is selected.
        const float w = text::measure_width(e.text, s.heading, text::FontChoice::InterBold, 0.0f);
        local.text(e.text, {e.x, e.y + (e.height - 1.35f * s.heading) / 2, w + 1, 1.35f * s.heading}, s.heading,
                   pal.rows[selected ? 5 : 6], selected ? text::FontChoice::InterBold : text::FontChoice::InterMedium,
                   false, 0);
        if (e.key) {
            const float cap = 1.4f * s.small;
            // The copy takes the colour that draw_key_cap may write back.
            Colour c = e.key_colour;
            draw_key_cap(pal, u, *e.key, c, e.key_filled, {e.x + w + 1 + 6 * u, e.y + (e.height - cap) / 2, cap, cap},
                         local);
        }
        if (outline) {
            // The outline reaches 4 units past the label on either side and is drawn in 2 units at
            // top and bottom, which leaves the layout of the tab itself untouched.
            local.box({e.x - 4 * u, e.y + 2 * u, e.width + 8 * u, e.height - 4 * u}, radius, kClear, pal.rows[10], 2 * u);
        }
    } else if (e.style == style::Toggle) {
        local.box({e.x, e.y, e.width, e.height}, 0.5f * e.height, pal.rows[1], pal.rows[outline ? 10 : 8],
                  outline ? 2 * u : u);
        const float g = std::min(16 * u, 0.6f * e.height);
        // For a toggle, selected holds the glyph to draw, not a yes or no as it does for tabs and
        // tiles.
        local.icon(e.x + (e.width - g) / 2, e.y + (e.height - g) / 2, g, pal.rows[e.interactive ? 6 : 7], e.selected);
    } else {
        Colour fill;
        Colour border;
        float border_width = u;
        bool dashed = false;
        if (e.interactive) {
            // A primary button swaps rows 0 and 5 between label and fill, so it shows as the
            // reverse of ordinary text on the panel.
            label_colour = pal.rows[e.style == style::Primary ? 0 : 5];
            fill = pal.rows[e.style == style::Primary ? 5 : 1];
            if (outline || (e.style == style::Tile && e.selected != 0)) {
                border = pal.rows[10];
                border_width = 2 * u;
            } else {
                border = pal.rows[e.style == style::Primary ? 5 : 9];
            }
        } else {
            label_colour = pal.rows[7];
            fill = pal.rows[2];
            border = pal.rows[8];
            // A selected tile keeps its marked border even when it cannot be used, so the choice
            // stays visible.
            if (e.style == style::Tile && e.selected != 0) {
                border = pal.rows[10];
                border_width = 2 * u;
            }
            dashed = true;
        }
        // The box takes the visible rectangle, not the full one. Its border then closes along the
        // clip edge, and clip_items_to_rect finds the box already inside.
        front::FrontSurface& b = local.box(visible, radius, fill, border, border_width);
        // The dash is set at once because draw_initial below adds another box, which may
        // invalidate this reference.
        if (dashed) b.dash = front::Point{4 * u, 3 * u};

        const front::Rect text_clip{visible.x, visible.y, visible.width, visible.height};
        if (e.style == style::Tile) {
            // The badge is 0.4 of the tile's width up to a limit. With u and t at 1, a tile 100
            // wide gets 40 and one 200 wide gets 44.
            const float badge = std::min(0.4f * e.width, 44 * u * s.t);
            const ui::Rect r{e.x + (e.width - badge) / 2, e.y + 8 * u, badge, badge};
            draw_initial(pal, u, e.text, r, local);
            const float cw = std::max(e.width - 12 * u, 1.0f);
            // The wrapped height of the caption is needed before the detail can be placed, since
            // the detail starts 2 units below the caption's last line.
            const float ch = text::measure_wrapped(e.text, cw, s.body, text::FontChoice::InterSemiBold, 0.0f);
            front::FrontText& caption = local.text(e.text, {e.x + 6 * u, r.y + badge + 6 * u, cw, ch}, s.body, label_colour,
                                                   text::FontChoice::InterSemiBold, true, 1);
            caption.clip = text_clip;
            if (e.detail) {
                const float dh = text::measure_wrapped(*e.detail, cw, s.small, text::FontChoice::InterRegular, 0.0f);
                front::FrontText& d = local.text(*e.detail, {e.x + 6 * u, r.y + badge + 6 * u + ch + 2 * u, cw, dh},
                                                 s.small, pal.rows[6], text::FontChoice::InterRegular, true, 1);
                d.clip = text_clip;
            }
        } else {
            // left and r close in on the label as parts are added. With u 1, h 20 and a width of
            // 200 they start at 12 and 188; a key cap moves left to 47, a leading glyph to 75, and
            // a trailing glyph moves r to 164, leaving 89 for the label.
            float left = e.x + 12 * u;
            float r = e.x + e.width - 12 * u;
            const float h = s.heading;
            const Colour& glyph_colour = pal.rows[e.interactive ? 6 : 7];
            if (e.key) {
                const float cap = 1.25f * h;
                Colour c = e.key_colour;
                draw_key_cap(pal, u, *e.key, c, e.key_filled, {left, e.y + (e.height - cap) / 2, cap, cap}, local);
                left += 10 * u + cap;
            }
            if (e.leading != kNoGlyph) {
                local.icon(left, e.y + (e.height - h) / 2, h, glyph_colour, e.leading);
                left += 8 * u + h;
            }
            if (e.trailing != kNoGlyph) {
                local.icon(r - 0.8f * h, e.y + (e.height - 0.8f * h) / 2, 0.8f * h, glyph_colour, e.trailing);
                r -= 8 * u + 0.8f * h;
            }
            // At least 1 is kept so that the wrapped measurement still gets a positive width when
            // the key and glyphs fill a narrow element.
            const float available = std::max(1.0f, r - left);
            const float detail_block = e.detail ? 2 * u + 1.35f * s.body : 0.0f;
            if (e.style == style::TextField) {
                std::string shown = e.text;
                // The caret goes into the copy that is measured and drawn, never into the
                // element's text, so the scroll below leaves room for it.
                if (focused_here) shown += "|";
                const float w = text::measure_width(shown, h, text::FontChoice::InterRegular, 0.0f);
                const float line = 1.35f * h;
                front::FrontText& t = local.text(std::move(shown), {left, e.y + (e.height - line) / 2, available, line}, h,
                                                 e.interactive ? pal.rows[5] : pal.rows[7], text::FontChoice::InterRegular,
                                                 false, 0);
                // A focused field shows the end of a long text: 120 wide in 100 available scrolls
                // by 20. Without the focus it shows the start.
                t.scroll = focused_here ? std::max(0.0f, w - available) : 0.0f;
                // This clip is narrower than the element's visible part. It ends at the text area,
                // so scrolled text cannot run under the key or the glyphs, and its width stops at
                // 0 when the clip hides that area.
                t.clip = front::Rect{std::max(left, visible.x), visible.y,
                                     std::max(0.0f, std::min(left + available, right(visible)) - std::max(left, visible.x)),
                                     visible.height};
            } else {
                const text::FontChoice f = e.style == style::Secondary ? text::FontChoice::InterRegular
                                                                       : text::FontChoice::InterSemiBold;
                const float lh = text::measure_wrapped(e.text, available, h, f, 0.0f);
                const std::uint8_t align = e.style == style::ListRow ? 0 : 1;
                // Label and detail are centred as one block. In a height of 60, a label of 27 and
                // a detail block of 23.6 leave 9.4, so the label starts 4.7 down.
                const float top = e.y + (e.height - lh - detail_block) / 2;
                front::FrontText& t = local.text(e.text, {left, top, available, lh}, h, label_colour, f, true, align);
                t.clip = text_clip;
                if (e.detail) {
                    front::FrontText& d = local.text(*e.detail, {left, top + lh + 2 * u, available, 1.35f * s.body},
                                                     s.body, pal.rows[6], text::FontChoice::InterRegular, false, align);
                    d.clip = text_clip;
                }
            }
        }
    }
    parts::clip_items_to_rect(std::move(local), sink.canvas, clip);
    // Under a clip, an element can be pressed only if enough of it shows. With control at 44, an
    // element 60 high that shows 30 is drawn but gets no region, while one 20 high has to show its
    // full height.
    if (e.interactive && (!clip.enabled || visible.height >= std::min(s.control, e.height))) {
        sink.hits.push_back(TownsfolkHitRegion{e.command, visible});
    }
}

}  // namespace qm::townsfolk

namespace qm::parts {

// The three kinds of item are clipped differently: boxes are resized or dropped, texts keep their
// rectangle and get a narrower clip, and icons are kept or dropped whole.
void clip_items_to_rect(townsfolk::CanvasLayer layer, townsfolk::CanvasLayer& canvas, const townsfolk::Clip& clip) {
    if (!clip.enabled) {
        canvas.append(std::move(layer));
        return;
    }
    const ui::Rect& c = clip.rect;
    for (front::FrontSurface& b : layer.boxes) {
        const float x0 = std::max(c.x, b.rect[0]);
        const float y0 = std::max(c.y, b.rect[1]);
        const float vw = std::min(c.x + c.width, b.rect[0] + b.rect[2]) - x0;
        const float vh = std::min(c.y + c.height, b.rect[1] + b.rect[3]) - y0;
        if (!(vw > 0.0f) || !(vh > 0.0f)) continue;
        // Edges, not the visible size: a size recomputed from two edges loses the last bit, and a
        // coin disc wholly inside would be taken for one cut by the clip.
        constexpr float kSlack = 1e-3f;
        const bool whole = b.rect[0] >= c.x - kSlack && b.rect[1] >= c.y - kSlack &&
                           b.rect[0] + b.rect[2] <= c.x + c.width + kSlack && b.rect[1] + b.rect[3] <= c.y + c.height + kSlack;
        // A disc or pill cut down to a smaller rectangle would change shape, so it is dropped once
        // the clip touches it. A 20 by 20 disc of radius 10 meets 2 x 10 >= 20 and goes; a 100 by
        // 40 box of radius 6 has 12 < 40 and is cut.
        if (!whole && 2 * b.radius >= std::min(b.rect[2], b.rect[3])) continue;
        b.rect = {x0, y0, vw, vh};
        canvas.boxes.push_back(std::move(b));
    }
    for (front::FrontText& t : layer.texts) {
        // A text that already has a clip gets the overlap of both, so the tighter limit set by
        // draw_element survives. A clip from 100 to 140 under a panel clip ending at 120 becomes
        // 100 to 120.
        if (t.clip) {
            const front::Rect& o = *t.clip;
            const float x0 = std::max(o[0], c.x);
            const float y0 = std::max(o[1], c.y);
            const float x1 = std::min(o[0] + o[2], c.x + c.width);
            const float y1 = std::min(o[1] + o[3], c.y + c.height);
            // When the two clips do not meet, the size becomes 0 and not negative; the text is
            // still added, with nothing of it left to show.
            t.clip = front::Rect{x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
        } else {
            t.clip = front::Rect{c.x, c.y, c.width, c.height};
        }
        canvas.texts.push_back(std::move(t));
    }
    for (front::FrontMark& m : layer.icons) {
        // An icon is given no clip of its own here, so one that crosses the edge even slightly is
        // left out. Its position is taken as the top left corner and its size as both width and
        // height.
        const bool inside = m.position[0] >= c.x && m.position[1] >= c.y && m.position[0] + m.size <= c.x + c.width &&
                            m.position[1] + m.size <= c.y + c.height;
        if (inside) canvas.icons.push_back(m);
    }
}

}  // namespace qm::parts
