#pragma once

// The backdrop of the screens outside the world: an orrery on woven paper, built afresh every
// frame as vector instances under everything else. This half holds the layout of the bodies,
// the hand-over queries the world reads, and the ground of the figure: paper, the live-sky
// field, the chart border and the star field. The line work, bodies, emblem and captions
// follow in cosmos_figures.

#include <array>
#include <vector>

#include "qm_render/front/cosmos_layout.hpp"
#include "qm_render/front/draw.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::front {

using CosmosBackdrop = Backdrop;

namespace cosmos {

// The bodies for the frame's size and scene, on the backdrop clock, or in live sky on the
// frame's wall clock (the system's when it has none).
CosmosLayout layout(const FrontFrame& frame, const DrawState& state);

// The planet centre in device coordinates and its radius over the surface height; the cached
// layout and viewport when there is one.
std::array<float, 3> globe_anchor(const FrontFrame& frame, const DrawState& state);

// Sun x, y, glow radius, then each moon's x, y, radius: positions in device coordinates,
// lengths over the surface height. Same source as globe_anchor.
std::array<float, 12> uniforms(const FrontFrame& frame, const DrawState& state);

// The whole backdrop figure; `reduced` draws the lighter one.
CosmosBackdrop backdrop(const FrontFrame& frame, const DrawState& state, bool reduced);

// A star bright enough to take part in the line work around the pointer.
struct BrightStar {
    float x = 0.0f;
    float y = 0.0f;
    float g = 0.0f;  // its glow
};

// The values every group of the figure shares.
struct Scene {
    float width = 0.0f;
    float height = 0.0f;
    float k = 1.0f;  // size class
    CosmosLayout layout;
    Point pointer{};  // pixels
    float glow_radius = 0.0f;
    float hue = 0.0f;  // phase
    float t = 0.0f;    // backdrop clock
    Point drift{};     // pixels
    Colour chart{};
    bool day = false;  // light paper, outside live sky
    bool still = false;
    bool reduced = false;
    bool live_sky = false;
};

Scene scene_of(const FrontFrame& frame, const DrawState& state, bool reduced);

// smoothstep(clamp(1 - d / (c G), 0, 1)).
float glow(const Scene& scene, float distance, float factor);
// The hue palette's colour at phase q, opaque.
Colour palette(const Scene& scene, float q);
// a + f (b - a) on red, green and blue; alpha given.
Colour mix_towards(const Colour& a, const Colour& b, float f, float alpha);

// The shapes of the figure: quiet (fading near text), secondary = colour, uv zero.
VectorInstance disc(Point centre, float radius, const Colour& colour);
VectorInstance ring(Point centre, float radius, float width, const Colour& colour);
VectorInstance segment(Point a, Point b, float width, const Colour& colour);

// Groups 1 to 5: paper, field, chart border and ticks, stars. Bright stars are appended to
// `bright`.
void push_ground(std::vector<VectorInstance>& out, std::vector<BrightStar>& bright, const FrontFrame& frame,
                 const Scene& scene);

}  // namespace cosmos
}  // namespace qm::front
