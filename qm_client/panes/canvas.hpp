#pragma once

// The drawing pieces a pane is made of, independent of the owner's item: the two colour sets
// and the tones, one text item, clipped and "when inside" boxes and icons, one chip, one
// tile, a row of option buttons. Boxes are the renderer's surfaces (rounded, or plain for the
// square ones), icons its marks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/panes/measure.hpp"
#include "qm_client/panes/model.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::pane {

using front::Colour;

struct Palette {
    Colour pane_fill;
    Colour control;
    Colour control_hover;
    Colour pressed;
    Colour pane_edge;
    Colour control_edge;
    Colour divider;
    Colour text;
    Colour secondary;
    Colour muted;
    Colour accent;
    Colour on_accent;
    Colour green;
    Colour amber;
    Colour red;
    Colour grey;
    front::SurfaceShadow shadow;
};

const Palette& palette(bool day);
inline constexpr Colour kPlainEdge{184.0f / 255, 131.0f / 255, 47.0f / 255, 1.0f};
inline constexpr Colour kTransparent{0, 0, 0, 0};

// Tones 1 to 4: green, amber, red, grey with their icons; tone 0 has neither.
std::optional<Colour> tone_colour(const Palette& c, std::uint8_t tone);
std::optional<std::uint8_t> tone_icon(std::uint8_t tone);

inline constexpr std::uint8_t kAlignStart = 0;
inline constexpr std::uint8_t kAlignCentre = 1;
inline constexpr std::uint8_t kAlignEnd = 2;

// One wrapped text item: its size and line height are factors of e.
front::FrontText text_run(std::string text, const Rect& box, float size_factor, float line_factor, FontChoice font,
                          const Colour& colour, std::uint8_t align, std::optional<Rect> clip, float e);

// What every piece of one pane's drawing shares.
struct Canvas {
    front::FrontFrame& frame;
    Rect viewport;
    const Palette& c;
    float s = 1;
    float e = 1;
    std::optional<Point> pointer;  // only while hover is possible
    bool held = false;

    bool over(const Rect& r) const;
    // Held down over r while the pane takes presses (hover is possible).
    bool pressed(const Rect& r) const;
    // Wholly within the viewport grown by 0.5 px.
    bool inside(const Rect& r) const;
    // The part of r inside the viewport; none when nothing is.
    std::optional<Rect> clip(const Rect& r) const;

    void box(const Rect& r, float radius, const Colour& fill, const Colour& border, float border_width,
             std::optional<Point> dash = std::nullopt);
    void clipped_box(const Rect& r, float radius, const Colour& fill, const Colour& border, float border_width,
                     std::optional<Point> dash = std::nullopt);
    // Square, opaque, with the plain edge.
    void plain_box(const Rect& r, const Colour& fill);
    // A plain box from (x0, y0) to (x1, y1) cut to the viewport; nothing when empty.
    void plain_span(float x0, float y0, float x1, float y1, const Colour& fill);
    void focus_outline(const Rect& r, float radius);
    void icon(float x, float y, float side, const Colour& colour, std::uint8_t kind, bool only_inside = true);
    void text(front::FrontText item) { frame.texts.push_back(std::move(item)); }
    // A text clipped to the viewport.
    void row_text(std::string text, const Rect& box, float size_factor, float line_factor, FontChoice font,
                  const Colour& colour, std::uint8_t align, bool wrap = true);
};

// One chip at (x, y); its width.
float layout_text(Canvas& canvas, const PaneChip& chip, float x, float y);
// One square tile with its content.
void layout_text_lines(Canvas& canvas, const PaneTileContent& content, const Rect& tile, const Colour& fill,
                       const Colour& border, float border_width, const Colour& content_colour);
// The option buttons of a choice drawn as segments.
void layout_rows(Canvas& canvas, const std::vector<Rect>& parts, const std::vector<std::string>& options,
                 std::size_t selected);

}  // namespace qm::pane
