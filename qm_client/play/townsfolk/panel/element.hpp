#pragma once

// qm_client/play/townsfolk/panel draws the townsfolk panel: its frame, tabs, footer, elements,
// and the assembly that scrolls and clips the layers and records the hit regions.
//
// The panel's drawing vocabulary: the frame's colours and sizes (`PanelStyle`), item lists
// built apart from the canvas (`CanvasLayer`), and the elements every section describes and
// `draw_element` draws, recording each one's focus entry and hit region.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_client/play/townsfolk/state.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::townsfolk {

using front::Colour;

// The in-world interface's colours of one theme, by row, and the panel shadow.
struct PanelPalette {
    std::array<Colour, 18> rows{};
    front::SurfaceShadow shadow;
    std::array<Colour, 3> coins{};  // gold, silver, copper
};
const PanelPalette& panel_palette(bool day);

inline constexpr Colour kClear{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr float kBoxRadius = 11.0f;    // x u
inline constexpr float kPanelRadius = 14.0f;  // x u
inline constexpr text::FontChoice kTitleFont = text::FontChoice::SerifSemibold;

struct PanelStyle {
    const PanelPalette* palette = nullptr;
    float u = 1.0f;
    float t = 1.0f;
    float heading = 15.0f;
    float body = 13.0f;
    float small = 12.0f;
    float control = 36.0f;
    float row = 36.0f;
    float gap = 8.0f;
    bool touch = false;

    const Colour& row_colour(std::size_t n) const { return palette->rows[n]; }
};

// Boxes, texts and glyph icons, each list drawn in order.
struct CanvasLayer {
    std::vector<front::FrontSurface> boxes;
    std::vector<front::FrontText> texts;
    std::vector<front::FrontMark> icons;

    // A rounded box; `dashed` is the look of a disabled element or an empty slot.
    front::FrontSurface& box(ui::Rect r, float radius, const Colour& fill, const Colour& border, float border_width);
    front::FrontText& text(std::string s, ui::Rect r, float size, const Colour& colour, text::FontChoice font,
                           bool wrap, std::uint8_t align);
    void icon(float x, float y, float size, const Colour& colour, std::uint8_t glyph);
    // Every item moved by (dx, dy).
    void move(float dx, float dy);
    void append(CanvasLayer other);
};

struct Clip {
    bool enabled = false;
    ui::Rect rect;
};

namespace style {
inline constexpr std::uint8_t Primary = 0;
inline constexpr std::uint8_t Secondary = 1;
inline constexpr std::uint8_t ListRow = 2;
inline constexpr std::uint8_t TabLabel = 3;
inline constexpr std::uint8_t TextField = 4;
inline constexpr std::uint8_t Tile = 5;
inline constexpr std::uint8_t Toggle = 6;
}  // namespace style

inline constexpr std::uint8_t kNoGlyph = 255;

struct PanelElement {
    std::string text;
    std::optional<std::string> detail;
    std::optional<char32_t> key;
    Colour key_colour{};
    bool key_filled = false;
    TownsfolkCommand command;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    std::uint8_t style = style::Secondary;
    std::uint8_t selected = 0;  // for a toggle: its glyph
    bool interactive = true;
    std::uint8_t leading = kNoGlyph;
    std::uint8_t trailing = kNoGlyph;
};

// An element of a label and a command over `r`, drawn in `style`; one that is not interactive
// takes neither the pointer nor the focus.
PanelElement panel_element(std::string label, TownsfolkCommand command, ui::Rect r, std::uint8_t style,
                           bool interactive);

// Where element drawing goes: the canvas, the frame's focus order and its hit regions.
struct ElementSink {
    CanvasLayer& canvas;
    std::vector<TownsfolkCommand>& focus_order;
    std::vector<TownsfolkHitRegion>& hits;
};

void draw_element(PanelElement element, const Clip& clip, const PanelStyle& style, const TownsfolkCommand& focused,
                  ElementSink sink);

// A key's glyph in a small rounded cap; an outlined cap writes the border colour it used back
// into `colour`.
void draw_key_cap(const PanelPalette& palette, float unit, char32_t code_point, Colour& colour, bool filled,
                  ui::Rect rect, CanvasLayer& items);

// The initial-letter badge of a named thing over `r`.
void draw_initial(const PanelPalette& palette, float unit, std::string_view name, ui::Rect r, CanvasLayer& layer);

// The UTF-8 text of one code point.
std::string utf8_of(char32_t code_point);

}  // namespace qm::townsfolk

namespace qm::parts {

// Moves a layer into the canvas: boxes cut to the clip (a pill or circle that would be cut is
// dropped), texts clipped but never dropped, icons kept only when wholly inside.
void clip_items_to_rect(townsfolk::CanvasLayer layer, townsfolk::CanvasLayer& canvas, const townsfolk::Clip& clip);

}  // namespace qm::parts
