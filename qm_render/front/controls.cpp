/*
 * Turns a control into vector instances, appended in layer order: surface, state marks, check box,
 * icon, selection, label and caret. push_control first asks control_is_paper for light or dark,
 * lets front_look or world_look resolve kind and state into a Look, and then draws from that alone
 * wherever it can; Apple buttons leave early through push_apple. The atlas is shared between calls
 * and keeps one logo mask per pixel height. text_ink stands apart from this path and recolours
 * free text by the control beneath it.
 */
#include "qm_render/front/controls.hpp"

#include <algorithm>
#include <cmath>

#include "qm_core/result.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_render/front/apple_logo.hpp"
#include "qm_render/front/palette.hpp"
#include "qm_render/front/surfaces.hpp"
#include "qm_render/front/text_draw.hpp"

namespace qm::front {

namespace {

// The values are compared directly with the control's kind, and their order counts: push_control
// gives every kind up to kLink the label alignment 1, so a kind added before kLink would take it
// too.
enum Kind : std::uint8_t { kButton = 0, kPrimary = 1, kLink = 2, kTextField = 3, kCheckBox = 4 };
constexpr std::uint8_t kAppleIcon = 2;

constexpr Colour kTeal = rgb255(0, 123, 167);
constexpr Colour kPaleGold = rgb255(223, 180, 104);
constexpr Colour kIronGall = rgb255(10, 26, 42);
constexpr Colour kLinen = rgb255(245, 240, 234);

// Rects are x, y, width, height. The outer one grows by the tolerance on each side and touching
// edges count as inside: with 0.5, an outer left edge at 100 accepts an inner one at 99.5.
bool contains_with(const Rect& outer, const Rect& inner, float tolerance) {
    return inner[0] >= outer[0] - tolerance && inner[1] >= outer[1] - tolerance &&
           inner[0] + inner[2] <= outer[0] + outer[2] + tolerance && inner[1] + inner[3] <= outer[1] + outer[3] + tolerance;
}

Colour mix(const Colour& a, const Colour& b, float t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t, a[3] + (b[3] - a[3]) * t};
}

// Everything a control's look takes from the palette.
struct Look {
    bool paper = true;
    // 8 is the primary surface; push_control compares it exactly and leaves out the border, so
    // both look functions must use this same value.
    float kind = 1.0f;    // of the surface
    float corner = 0.0f;  // chamfer or radius
    Colour fill{};
    Colour border{};
    float border_width = 1.0f;
    // Also inks the caret, the tick and the border of the selection, not just the focus marks.
    Colour focus_ink{};
    Colour label{};
    Colour icon{};
    Colour check_fill{};
    Colour check_border{};
    Colour selection{};
    Colour ring{};
};

// Corner is left at 0, which gives this style its square shapes. Selected wins over hovered in the
// fills, and disabled changes the border colour only.
Look front_look(const FrontFrame& frame, const FrontControl& c, bool paper, float focus_width) {
    const bool primary = c.kind == kPrimary;
    Look look;
    look.paper = paper;
    look.kind = primary ? 8.0f : 1.0f;
    look.focus_ink = paper ? kTeal : kPaleGold;
    // A primary button inverts its ground: dark on paper and light on ink. The label and icon
    // colours below are inverted with it and must change together with these fills.
    if (primary) {
        look.fill = paper ? (c.selected  ? rgb255(6, 17, 28)
                             : c.hovered ? rgb255(20, 43, 66)
                                         : rgb255(10, 26, 42))
                          : (c.selected  ? rgb255(223, 216, 204)
                             : c.hovered ? rgb255(255, 253, 249)
                                         : rgb255(245, 240, 234));
    } else if (paper) {
        // Paper does not imply day: a control that asks for light at night gets here with day
        // false and takes the slightly darker set. The text-field fill shows only in that case,
        // because push_control draws day fields with its own colours.
        const bool day = frame.day;
        look.fill = c.selected  ? (day ? rgb255(226, 219, 208) : rgb255(223, 216, 204))
                    : c.hovered ? (day ? rgb255(230, 238, 242) : rgb255(227, 236, 240))
                    : c.kind == kTextField ? rgb255(239, 234, 225)
                    : day                  ? rgb255(240, 235, 226)
                                           : rgb255(236, 230, 220);
    } else {
        look.fill = c.selected ? rgb255(20, 28, 45) : c.hovered ? rgb255(36, 48, 75) : rgb255(26, 35, 56);
    }
    // Disabled is tested first, so a disabled control shows no focus or hover colour in its
    // border, though the width still follows focus. The fractional channels are plain fractions of
    // 255: 81.6 is 0.32, 91.8 is 0.36 and 107.1 is 0.42.
    if (c.disabled) look.border = paper ? rgb255(10, 26, 42, 0.2f) : rgb255(81.6f, 91.8f, 107.1f, 0.5f);
    else if (c.focused || c.hovered) look.border = paper ? kTeal : kPaleGold;
    else look.border = paper ? rgb255(10, 26, 42, 0.36f) : primary ? kLinen : rgb255(223, 180, 104, 0.55f);
    look.border_width = c.focused ? focus_width : 1.0f;
    look.label = paper ? (primary ? rgb255(248, 244, 238) : kIronGall) : (primary ? kIronGall : kLinen);
    if (c.focused || c.hovered) look.icon = look.focus_ink;
    else look.icon = paper ? (primary ? rgb255(248, 244, 238) : rgb255(61, 78, 96)) : (primary ? kIronGall : rgb255(201, 193, 180));
    look.check_fill = paper ? rgb255(248, 244, 238) : rgb255(17, 23, 38);
    look.check_border = paper ? kIronGall : rgb255(201, 193, 180);
    look.selection = paper ? rgb255(212, 231, 238) : rgb255(35.7f, 48.45f, 63.75f);
    look.ring = paper ? kTeal : kLinen;
    return look;
}

// push_control passes its paper result as `day`, so a control that asks for light takes the day
// greens at night as well.
Look world_look(const FrontControl& c, bool day, float focus_width) {
    const bool primary = c.kind == kPrimary;
    const Colour accent = day ? rgb255(40, 93, 81) : rgb255(141, 203, 185);
    const Colour surface = day ? rgb255(244, 241, 229) : rgb255(35, 46, 40);
    const Colour selected = day ? rgb255(212, 226, 211) : rgb255(78, 73, 55);
    const Colour icon_idle = day ? rgb255(87, 102, 89) : rgb255(177, 192, 178);
    Look look;
    look.paper = day;
    look.kind = primary ? 8.0f : 10.0f;
    // A quarter of the height, capped at 11: a height of 20 gives 5, and a height of 60 would give
    // 15 but gets 11.
    look.corner = std::min(0.25f * c.rect[3], 11.0f);
    look.focus_ink = accent;
    if (primary) {
        // Hovering moves the accent 12% towards a tint. By day the red channel goes from 40
        // towards 244 and lands at 40 + 204 x 0.12 = 64.48.
        look.fill = c.selected  ? mix(accent, day ? rgb255(36, 51, 42) : rgb255(243, 240, 225), 0.25f)
                    : c.hovered ? mix(accent, day ? rgb255(244, 241, 229) : rgb255(24, 35, 30), 0.12f)
                                : accent;
    } else {
        look.fill = c.selected               ? selected
                    : c.hovered              ? surface
                    : c.kind == kTextField   ? (day ? rgb255(223, 221, 206) : rgb255(27, 36, 31))
                                             : (day ? rgb255(232, 230, 216) : rgb255(46, 61, 53));
    }
    // Must follow the fill's choice, since it overwrites whatever alpha that colour or mix
    // carried.
    look.fill[3] = c.disabled ? 0.5f : 1.0f;
    if (c.disabled) look.border = day ? rgb255(106, 121, 103, 0.282f) : rgb255(166, 182, 163, 0.22f);
    else if (c.focused || c.hovered) look.border = accent;
    else look.border = day ? rgb255(94, 112, 99, 0.533f) : rgb255(166, 182, 163, 0.36f);
    look.border_width = c.focused ? focus_width : 1.0f;
    look.label = primary ? (day ? rgb255(244, 241, 229) : rgb255(24, 35, 30)) : (day ? rgb255(36, 51, 42) : rgb255(243, 240, 225));
    if (c.disabled) look.label[3] = 0.5f;
    look.icon = c.focused || c.hovered ? accent : icon_idle;
    look.check_fill = surface;
    look.check_border = icon_idle;
    look.selection = selected;
    look.ring = accent;
    return look;
}

VectorInstance box(float kind, const Rect& rect, const Colour& fill, const Colour& border, float corner,
                   float border_width) {
    VectorInstance instance;
    instance.rect = rect;
    instance.color = fill;
    instance.secondary = border;
    instance.style = {kind, corner, border_width, 0.0f};
    return instance;
}

// The width of the label up to the caret; a caret off a character boundary or past the end
// measures as empty.
float caret_width(const FrontControl& c) {
    // A caret equal to the label's size is valid and stands after the last character.
    if (!c.caret || *c.caret > c.label.size()) return 0.0f;
    const std::string_view label = c.label;
    std::size_t at = 0;
    // Steps a whole character at a time until it reaches or passes the caret. In a label starting
    // with a two-byte character, caret 1 ends with `at` at 2, which fails the equality test below;
    // bytes that do not decode give 0 too.
    while (at < *c.caret) {
        if (!text_rules::decode_next(label, at)) return 0.0f;
    }
    if (at != *c.caret) return 0.0f;
    // The font and size must match those push_control gives a text field's label, or the caret
    // would drift from the glyphs.
    return text::measure_width(label.substr(0, at), c.size, text::FontChoice::InterRegular, 0.0f);
}

// The logo and label take the opposite of the button's ground: white on paper, where the button is
// black, and black otherwise. If drawing the label fails, the logo has already been appended.
std::expected<void, std::string> push_apple(std::vector<VectorInstance>& out, const FrontControl& c, bool paper,
                                            GlyphAtlas& atlas, float scale) {
    const apple_logo::Placement p = apple_logo::place(c.rect, c.label, scale);
    QM_TRY_BIND(const AtlasPicture mask, apple_logo_mask(atlas, p.pixel_height));
    const float v = paper ? 1.0f : 0.0f;
    const Colour ink{v, v, v, c.disabled ? 0.6f : 1.0f};
    constexpr float side = static_cast<float>(kAtlasSide);
    VectorInstance logo;
    // The mask has a one-pixel margin around the logo, so the quad starts one pixel further up and
    // left. Pixels become units by dividing by the scale: at scale 2 the shift is 0.5 and a
    // 29-pixel mask is 14.5 wide.
    logo.rect = {p.logo_left - 1.0f / scale, p.logo_top - 1.0f / scale, static_cast<float>(mask.width) / scale,
                 static_cast<float>(mask.height) / scale};
    logo.color = ink;
    logo.secondary = ink;
    logo.style = {7.0f, 0.0f, 0.0f, 0.0f};
    // Texture coordinates are fractions of the atlas side, unlike the rect, which is in units.
    logo.uv = {static_cast<float>(mask.position.x) / side, static_cast<float>(mask.position.y) / side,
               static_cast<float>(mask.width) / side, static_cast<float>(mask.height) / side};
    out.push_back(logo);
    FrontText label;
    label.text = c.label;
    label.rect = p.label_box;
    label.colour = ink;
    label.size = p.label_size;
    label.font = text::FontChoice::InterSemiBold;
    return text::draw_text(atlas, out, label, scale);
}

void push_icon(std::vector<VectorInstance>& out, const FrontControl& c, const Colour& ink) {
    const float ix = c.rect[0] + 20.0f;
    const float iy = c.rect[1] + c.rect[3] / 2.0f;
    const auto line = [&](Point a, Point b) { out.push_back(segment_instance(a, b, 1.25f, ink, false)); };
    // An envelope of 12 x 8.4 whose flap meets just below the middle. Anything but 0 draws the
    // key, so the caller must let through 0 and 1 only.
    if (c.icon == 0) {
        const Point tl{ix - 6, iy - 4.2f}, tr{ix + 6, iy - 4.2f}, br{ix + 6, iy + 4.2f}, bl{ix - 6, iy + 4.2f};
        line(tl, tr);
        line(tr, br);
        line(br, bl);
        line(bl, tl);
        line(tl, {ix, iy + 0.8f});
        line({ix, iy + 0.8f}, tr);
    } else {
        push_diamond(out, ix - 3.2f, iy, 3.0f, 1.25f, ink);
        line({ix - 0.2f, iy}, {ix + 6.2f, iy});
        line({ix + 3.8f, iy}, {ix + 3.8f, iy + 3.0f});
    }
}

}  // namespace

bool control_is_paper(const FrontFrame& frame, const FrontControl& control) {
    // A link has no surface of its own, so its ink depends on what lies behind it. Lying wholly on
    // one surface, within half a unit, is what counts; straddling two does not.
    if (control.kind == kLink && frame.live_sky) {
        const bool on_surface = std::any_of(frame.surfaces.begin(), frame.surfaces.end(), [&](const FrontSurface& s) {
            return contains_with(s.rect, control.rect, 0.5f);
        });
        if (!on_surface) return false;
    }
    return frame.day || control.light;
}

Colour text_ink(const FrontFrame& frame, const FrontText& text) {
    // Searches from the back because later controls lie on top. The text must lie wholly within
    // the control, so a text that only overlaps one keeps its colour.
    const auto under = std::find_if(frame.controls.rbegin(), frame.controls.rend(), [&](const FrontControl& c) {
        return c.kind != kLink && contains_with(c.rect, text.rect, 0.5f);
    });
    if (under == frame.controls.rend()) return text.colour;
    const bool primary = under->kind == kPrimary;
    // Matches on RGB alone and takes the first pair that fits. A colour outside the listed inks
    // comes back unchanged, so a new palette ink needs a pair here to be adapted.
    const auto swap = [&](std::initializer_list<std::pair<Colour, Colour>> pairs) {
        for (const auto& [from, to] : pairs)
            if (same_rgb(text.colour, from)) return with_alpha(to, text.colour[3]);
        return text.colour;
    };
    if (frame.world_style) {
        // In this style just the primary's accent fill calls for other inks; all three text inks
        // then become the one label colour.
        if (!primary) return text.colour;
        if (frame.day || under->light) {
            const Colour label = rgb255(244, 241, 229);
            return swap({{rgb255(36, 51, 42), label}, {rgb255(87, 102, 89), label}, {rgb255(109, 124, 112), label}});
        }
        const Colour label = rgb255(24, 35, 30);
        return swap({{rgb255(243, 240, 225), label}, {rgb255(177, 192, 178), label}, {rgb255(136, 153, 139), label}});
    }
    // Primary inverts the ground, hence the inequality. By day on a primary it is true != true, so
    // the ground is dark and iron gall becomes linen; on a plain button it is true != false, so
    // linen becomes iron gall.
    const bool light = (under->light || frame.day) != primary;
    if (light) return swap({{kLinen, kIronGall}, {rgb255(201, 193, 180), rgb255(61, 78, 96)}});
    return swap({{kIronGall, kLinen}, {rgb255(61, 78, 96), rgb255(201, 193, 180)}});
}

std::expected<AtlasPicture, std::string> apple_logo_mask(GlyphAtlas& atlas, std::uint16_t pixel_height) {
    if (const auto found = atlas.apple_logos.find(pixel_height); found != atlas.apple_logos.end()) return found->second;
    const apple_logo::Mask mask = apple_logo::rasterise(pixel_height);
    // A failed insertion returns here, before the cache entry is made, so no height ever maps to a
    // picture that is not in the atlas.
    QM_TRY_BIND(const AtlasPosition position, atlas.insert(mask.width, mask.height, mask.coverage));
    const AtlasPicture picture{position, mask.width, mask.height};
    atlas.apple_logos.emplace(pixel_height, picture);
    return picture;
}

// On failure, the instances and quiet rects appended so far stay in the vectors; a caller that
// wants all or nothing must cut them back itself.
std::expected<void, std::string> push_control(std::vector<VectorInstance>& out, std::vector<Rect>& quiet,
                                              const FrontFrame& frame, const FrontControl& c, GlyphAtlas& atlas,
                                              float scale) {
    const auto [x, y, w, h] = c.rect;
    const float cy = y + h / 2.0f;
    const bool paper = control_is_paper(frame, c);
    const float focus_width = frame.tv ? 3.0f : 1.5f;
    const Look look = frame.world_style ? world_look(c, paper, focus_width) : front_look(frame, c, paper, focus_width);
    const bool apple = c.icon == kAppleIcon;
    // Tests the frame's day and not `paper`: a light field at night keeps its ordinary border.
    const bool day_field = !frame.world_style && frame.day && c.kind == kTextField;

    if (c.kind != kLink) {
        add_quiet_rect(quiet, c.rect);
        if (apple) {
            const float t = c.selected ? 0.22f : c.hovered ? 0.12f : 0.0f;
            // Hovering shifts the grey by 0.12 away from the extreme: black becomes 0.12 on paper
            // and white becomes 0.88 on ink.
            const float g = paper ? t : 1.0f - t;
            const Colour fill{g, g, g, c.disabled ? 0.45f : 1.0f};
            // A border in the fill's own colour does not stand out, so the outline appears with
            // focus alone.
            const Colour border = c.focused ? look.border : fill;
            out.push_back(box(look.kind, c.rect, fill, border, look.corner, c.focused ? focus_width : 1.0f));
        } else if (day_field) {
            out.push_back(box(1.0f, c.rect, c.selected ? rgb255(226, 219, 208) : rgb255(248, 244, 238), {}, 0.0f, 0.0f));
            const bool lit = c.focused || c.hovered;
            out.push_back(segment_instance({x, y + h - 1}, {x + w, y + h - 1}, lit ? 2.2f : 1.4f,
                                           lit ? kTeal : rgb255(10, 26, 42, 0.55f), true));
        } else if (look.kind == 8.0f) {
            out.push_back(box(8.0f, c.rect, look.fill, {}, look.corner, 0.0f));
        } else {
            out.push_back(box(look.kind, c.rect, look.fill, look.border, look.corner, look.border_width));
        }
    } else if (c.focused || c.hovered) {
        out.push_back(segment_instance({x + 10, y + h - 2}, {x + w - 10, y + h - 2}, c.focused ? 2.0f : 1.5f,
                                       look.focus_ink, true));
    }
    // Day fields and links have drawn their own line by now, so a second one here would double it.
    if (!frame.world_style && c.kind != kPrimary && c.kind != kLink && !apple && !day_field && (c.focused || c.hovered))
        out.push_back(segment_instance({x, y + h - 1}, {x + w, y + h - 1}, 2.0f, look.focus_ink, true));
    if (c.focused) {
        if (frame.tv) {
            // The ring lies 5 units outside on all sides with a transparent fill. A rounded corner
            // grows by the same 5, which keeps the two curves concentric: 5 becomes 10.
            out.push_back(box(1.0f, {x - 5, y - 5, w + 10, h + 10}, {0, 0, 0, 0}, look.ring,
                              frame.world_style ? look.corner + 5.0f : 0.0f, 3.0f));
        } else if (!frame.world_style && c.kind != kLink) {
            push_diamond(out, x - 6, cy, 2.5f, 1.0f, look.focus_ink);
            push_diamond(out, x + w + 6, cy, 2.5f, 1.0f, look.focus_ink);
        }
    }
    if (c.kind == kCheckBox) {
        out.push_back(box(1.0f, {x + 14, cy - 9, 18, 18}, look.check_fill, c.checked ? look.focus_ink : look.check_border,
                          frame.world_style ? 4.0f : 0.0f, 1.2f));
        if (c.checked) {
            out.push_back(segment_instance({x + 17.5f, cy}, {x + 22, cy + 4.5f}, 1.8f, look.focus_ink, false));
            out.push_back(segment_instance({x + 22, cy + 4.5f}, {x + 29, cy - 5.5f}, 1.8f, look.focus_ink, false));
        }
    }
    // Must come before the label code: push_apple places its own label, so going on would draw the
    // text twice.
    if (apple) return push_apple(out, c, paper, atlas, scale);
    if (c.icon == 0 || c.icon == 1) push_icon(out, c, look.icon);

    // The check box ends 32 units from the left edge and the envelope 26, so these pads leave 12
    // and 8 units before the label's box.
    const float pad = c.kind == kCheckBox ? 44.0f : (c.icon == 0 || c.icon == 1) ? 34.0f : 14.0f;
    FrontText label;
    label.text = c.label;
    label.colour = look.label;
    label.size = c.size;
    label.font = c.kind == kPrimary ? text::FontChoice::InterSemiBold : text::FontChoice::InterRegular;
    label.align = c.kind <= kLink ? 1 : 0;
    label.wrap = c.kind != kTextField;
    const float lx = x + pad;
    // The floor of 1 keeps the wrapping width positive in a control narrower than its padding.
    const float lw = std::max(w - pad - 14.0f, 1.0f);
    // A field is one line and takes a fixed line height, so its text does not move as the content
    // changes; at size 16 that is 21.6.
    const float th = c.kind == kTextField ? 1.35f * c.size : text::measure_wrapped(c.label, lw, c.size, label.font, 0.0f);
    // Centred, but never less than 5 from the top. With h 40 and a text 60 high the offset is 5
    // instead of -10, and the box below is cut to 30.
    const float ly = y + std::max((h - th) / 2.0f, 5.0f);
    label.rect = {lx, ly, lw, std::max(y + h - 5.0f - ly, 0.0f)};
    const bool field = c.kind == kTextField;
    const float cw = field ? caret_width(c) : 0.0f;
    // Moves the text left just far enough to keep 3 units after the caret. With cw 150 and lw 92
    // the scroll is 61; a short text gives a negative value and stays at 0.
    if (field && c.caret) label.scroll = std::max(cw + 3.0f - lw, 0.0f);
    // Pushed before the label so that the glyphs lie over it.
    if (field && c.focused && c.select_all) {
        const float m = text::measure_width(c.label, c.size, text::FontChoice::InterRegular, 0.0f);
        out.push_back(box(1.0f, {lx, ly, std::min(lw, std::max(m - label.scroll, 0.0f)), 1.35f * c.size},
                          with_alpha(look.selection, 1.0f), look.focus_ink, 0.0f, 0.8f));
    }
    // An index survives the reallocation that draw_text may cause, where a pointer or iterator
    // would not. It also keeps a link's underline out of the bounds.
    const std::size_t first = out.size();
    QM_TRY_VOID(text::draw_text(atlas, out, label, scale));
    if (c.kind == kLink) {
        // A label that leaves no instances has no bounds and adds no quiet rect.
        if (const auto bounds = text::instance_bounds(out, first))
            add_quiet_rect(quiet, {(*bounds)[0] - 3, (*bounds)[1] - 3, (*bounds)[2] + 6, (*bounds)[3] + 6});
    }
    if (field && c.focused && c.caret) {
        // Held within the label's box even when the box is narrower than the 3 units kept after
        // the caret.
        const float xc = std::fmin(std::fmax(lx + cw - label.scroll, lx), lx + lw);
        out.push_back(segment_instance({xc, ly + 2}, {xc, ly + c.size + 3}, 1.5f, look.focus_ink, false));
    }
    return {};
}

}  // namespace qm::front
