#pragma once

// The game's own mouse cursors: vector pictures in a 32-unit box (with a 2-unit margin all
// round), rasterised in software with three paints (outline, fill and the badge's accent).
// The frame drawing keeps the three layer masks in its glyph atlas; the desktop shell turns
// the picture into a system cursor image. Pure functions of kind, badge and size.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qm_render/front/paths.hpp"

namespace qm::cursor {

enum class CursorKind : std::uint8_t {
    arrow_dashed_ring = 0,  // arrow over a faint disc in a dashed ring, with a faint badge
    arrow_ring = 1,         // arrow over a disc in a solid ring, with a badge
    arrow = 2,
    arrow_pressed = 3,  // the arrow moved 1.2 units right and down
    turn = 5,           // two opposite arcs about a centre dot
    beam = 6,           // a text beam
};

inline constexpr std::uint8_t kBadgeCount = 11;

// A frame's byte as a cursor kind: 0, 1, 2, 3, 5 or 6.
std::optional<CursorKind> cursor_kind(std::uint8_t value);
// A badge 0..10, or none.
std::optional<std::uint8_t> cursor_badge(std::uint8_t value);
// Whether the kind shows a badge (kinds 0 and 1).
bool shows_badge(CursorKind kind);
// The badge's accent colour, bytes.
std::array<std::uint8_t, 3> badge_colour(std::uint8_t badge);
// The hot spot in units of the raster (margin included): the arrow's tip or the centre.
front::PathPoint hot_spot_units(CursorKind kind);

// Scale s = max(size, 1) / 32 pixels a unit and the side ceil(36 s). Sizes that are not
// finite count as 1 and sizes above kMaxCursorSize as that.
inline constexpr float kMaxCursorSize = 1024.0f;
float cursor_scale(float size);
std::uint32_t raster_side(float scale);

// Three weight planes painted over one another; their sum is a pixel's opacity.
struct CursorCanvas {
    std::vector<float> outline;  // plane A
    std::vector<float> fill;     // plane B
    std::vector<float> accent;   // plane C
    float scale = 1.0f;
    std::uint32_t side = 0;

    static CursorCanvas create(float size);
    // The centre of pixel (column, row) in design units.
    front::PathPoint centre(std::uint32_t column, std::uint32_t row) const;
    // Lays paint 0 (outline), 1 (fill) or 2 (accent) over pixel `index` with coverage c.
    void paint(int plane, std::size_t index, float coverage);
    // Coverage of a signed distance t (units, negative inside): a one-pixel ramp.
    float coverage(float t) const;
    // The fill paint over the disc, times opacity.
    void fill_disc(front::PathPoint centre, float radius, float opacity);
};

// The arrow moved by (offset, offset): an outline band 1.8 units wide about its path, fill
// inside.
void draw_arrow(CursorCanvas& canvas, float offset);
// The path's lines: outline out to 2 units, fill out to half the width.
void stroke_path(CursorCanvas& canvas, std::string_view path, float width);

// The three masks, side x side bytes each, row by row: outline, fill and accent, the
// coverages of accent over fill over outline.
struct LayerMasks {
    std::uint32_t side = 0;
    std::array<std::vector<std::uint8_t>, 3> masks;
};

// A kind that is not one (4, above 6) draws the arrow; a badge above 10 draws none.
LayerMasks rasterise(std::uint8_t kind, std::uint8_t badge, float size);

// Straight-alpha RGBA rows (or premultiplied when asked), 4 x side bytes a row: the layout of
// a 32-bit RGBA surface for a system colour cursor.
struct CursorImage {
    std::vector<std::uint8_t> pixels;
    std::uint32_t side = 0;
    front::PathPoint hot_spot;  // pixels
};

// Colours are red, green, blue, alpha 0..1; only the red, green and blue are used. A kind
// that is not one gives kind 2's arrow, so the pointer never vanishes.
CursorImage update(std::uint8_t kind, std::uint8_t badge, float size, const std::array<float, 4>& fill,
                   const std::array<float, 4>& outline, bool premultiplied);

}  // namespace qm::cursor
