#pragma once

// The logo of the Apple sign-in button: an outline held as path text (absolute moves, cubic
// curve runs and closes in a 15 x 19 unit box placed at (20.5, 16)), read into two contours,
// rasterised in software into a coverage mask at the pixel height the button needs, and the
// placement of logo and label inside the button.

#include <cstdint>
#include <string_view>
#include <vector>

#include "qm_render/front/frame.hpp"
#include "qm_render/front/paths.hpp"

namespace qm::apple_logo {

// The outline in its path form. This build carries a two-contour stand-in of the same form
// and box (a leaf over a round body); the shipped outline replaces it.
extern const std::string_view kOutline;

// Reads path text of the outline's form into contours moved by (-20.5, -16).
std::vector<front::Contour> read_contours(std::string_view path);
// The built-in outline's contours, in the 0..15 x 0..19 box.
std::vector<front::Contour> contours();

// Turns one finished command into points: "M" with two numbers starts a contour, "C" with six
// appends its curve at t = 1/12 .. 12/12; anything else adds nothing. Empties `numbers`.
void push_command(char32_t letter, std::vector<float>& numbers, std::vector<front::Contour>& contours);

struct Edge {
    front::PathPoint from;
    front::PathPoint to;
};

// Every edge of the contours, each closed by its last-to-first edge, scaled to pixels and
// moved by a one-pixel margin.
std::vector<Edge> edges(const std::vector<front::Contour>& contours, float scale);

struct Mask {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> coverage;  // top row first
};

// The logo mask at `pixel_height` (at least 1): ceil(15 h / 19) + 2 by h + 2 pixels.
Mask rasterise(std::uint16_t pixel_height);

// Coverage of a width x height mask by the non-zero winding of `edges`, sampled 4 x 4 a
// pixel: floor(255 n / 16) for n samples inside.
Mask cover(const std::vector<Edge>& edges, std::uint32_t width, std::uint32_t height);

// Where logo and label go in a button with the Apple icon.
struct Placement {
    float logo_left = 0.0f;   // the logo's left edge (without the mask's margin)
    float logo_top = 0.0f;    // the logo's top edge (without the mask's margin)
    float logo_height = 0.0f;
    float logo_width = 0.0f;
    std::uint16_t pixel_height = 0;  // the mask to draw, 4..512
    front::Rect label_box{};
    float label_size = 0.0f;
};

// For a button rectangle in layout units, its label and the device pixels per unit.
Placement place(const front::Rect& button, std::string_view label, float pixel_scale);

}  // namespace qm::apple_logo
