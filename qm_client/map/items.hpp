#pragma once

// The map screen's drawing items: a rounded figure, a text item, an icon mark and the two
// fonts, shared by the chrome and the panel drawing.

#include <cstdint>
#include <string>
#include <utility>

#include "qm_client/map/map_view.hpp"
#include "qm_render/front/frame.hpp"
#include "qm_render/front/rounded.hpp"

namespace qm::map::items {

inline constexpr text::FontChoice kFont1 = text::FontChoice::InterRegular;
inline constexpr text::FontChoice kFont2 = text::FontChoice::InterMedium;

inline front::FrontSurface figure(const Rect& r, float radius, Colour fill, Colour border, float border_width) {
    return front::rounded_surface(r, radius, fill, border, border_width);
}

inline front::FrontText text_item(std::string text, const Rect& r, float size, float line_height,
                                  text::FontChoice font, Colour colour, bool wrap, std::uint8_t align = 0,
                                  float spacing = 0) {
    front::FrontText t;
    t.text = std::move(text);
    t.rect = r;
    t.size = size;
    t.line_height = line_height;
    t.font = font;
    t.colour = colour;
    t.wrap = wrap;
    t.align = align;
    t.letter_spacing = spacing;
    return t;
}

inline void icon(front::FrontFrame& frame, float x, float y, float size, Colour colour, std::uint8_t kind,
                 float turn = 0) {
    frame.marks.push_back(front::FrontMark{{x, y}, size, colour, turn, kind});
}

}  // namespace qm::map::items
