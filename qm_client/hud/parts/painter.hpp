#pragma once

// The drawing context of one HUD pass: the front frame being filled, the frame's layout, the
// HUD part of the play state and a copy of the day or night theme, with the primitives every
// HUD part draws through (texts under the HUD's size rules, interactive surfaces with their
// hover and focus feedback, fades, small buttons and key caps).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "qm_client/hud/layout/frame.hpp"
#include "qm_client/hud/world_hud_state.hpp"
#include "qm_render/front/frame.hpp"
#include "qm_render/front/text.hpp"

namespace qm::parts {

using front::Colour;
using hud_layout::Rect;

struct TextStyle {
    float size = 15;         // units
    float line_height = 20;  // units
    text::FontChoice font = text::FontChoice::InterRegular;
};

struct HudTheme {
    Colour surface, raised, sunken, control, control_edge, ink, ink_soft, ink_faint, edge_faint, edge, accent,
        on_accent, mint, caution, danger, muted, paper, pressed;
    std::array<float, 4> spacing{4, 8, 12, 16};
    Colour shadow;
    float shadow_x = 0, shadow_y = 0, shadow_blur = 0;  // units
    TextStyle title{17, 22, text::FontChoice::InterMedium};
    TextStyle body{15, 20, text::FontChoice::InterRegular};
    TextStyle small{13, 18, text::FontChoice::InterRegular};
    TextStyle tiny{12, 16, text::FontChoice::InterRegular};
};

// 8-bit sRGB with an 8-bit alpha.
constexpr Colour rgba(int r, int g, int b, int a = 255) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
            static_cast<float>(a) / 255.0f};
}
constexpr Colour with_alpha(Colour c, float alpha) { return {c[0], c[1], c[2], alpha}; }

const HudTheme& day_theme();
const HudTheme& night_theme();
const HudTheme& theme_for(bool day);

struct HudPainter {
    front::FrontFrame& frame;
    const hud_layout::HudFrame& hud;
    const world_hud::WorldHudState& state;
    HudTheme theme;

    float u() const { return hud.unit; }
    float tf() const { return hud.text_factor; }
    // The style's pixel size and line height under the TV rule.
    float size_px(const TextStyle& s) const;
    float line_px(const TextStyle& s) const;
    // A text centred vertically in a box of height h starting at y.
    float centred_y(float y, float h, const TextStyle& s) const;
    front::SurfaceShadow shadow() const;
};

HudPainter make_painter(front::FrontFrame& frame, const hud_layout::HudFrame& hud,
                        const world_hud::WorldHudState& state);

// The counts of the frame's lists before a part draws, to fade what it added.
struct ItemMark {
    std::size_t surfaces = 0;
    std::size_t texts = 0;
    std::size_t marks = 0;
};
ItemMark mark_of(const front::FrontFrame& frame);

// A rounded surface with no dash, shadow or border.
front::FrontSurface rounded(const Rect& r, float radius, Colour fill);
front::Rect to_front(const Rect& r);

// One text item; nothing when the rectangle has no width or height. Returns whether it was
// appended.
bool push_text(HudPainter& p, std::string text, const Rect& rect, const TextStyle& style, Colour colour);
// A figure of `size` pixels at its top-left corner.
void push_figure(HudPainter& p, std::uint8_t kind, float x, float y, float size, Colour colour, float angle = 0);
// An interactive surface with its pressed fill and its feedback; returns its place in the
// surface list.
std::size_t push_control(HudPainter& p, const Rect& rect, std::int64_t kind, std::uint64_t index, bool dashed);
// The hover tint and the focus outline of one HUD item, when they apply.
void push_focus(HudPainter& p, const Rect& rect, std::int64_t kind, std::uint64_t index, bool inset, float radius);
void fade_items(front::FrontFrame& frame, const ItemMark& mark, float factor);
void draw_small_button(HudPainter& p, const Rect& rect, std::int64_t kind, std::string label);
// A key cap for the hint with its top-left corner at (x, y); returns its width.
float draw_key_cap(HudPainter& p, float x, float y, const world_hud::KeyHint& hint, float height);
// The same width without drawing.
float key_cap_width(const world_hud::KeyHint& hint, const hud_layout::HudFrame& frame, float height);

// Whether a HUD item's state (kind and, for the indexed kinds 4, 9 and 14, index) matches.
bool matches(const world_hud::HudTarget& state, std::int64_t kind, std::uint64_t index);

// Ease-out of a fade of `duration` seconds: 1 - (1 - p)^3, 1 with reduced motion.
float ease_out(float seconds, float duration, bool reduced_motion);

}  // namespace qm::parts
