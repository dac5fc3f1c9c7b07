#pragma once

// The second half of the backdrop figure: line work and golden spiral around the sun, orbit
// rings, constellation lines and links near the pointer, the bodies, the progress emblem of
// the planet-centred view, hover captions and, in live sky, the clean-up that keeps the line
// work clear of the bodies.

#include <array>
#include <span>
#include <vector>

#include "qm_render/front/cosmos.hpp"

namespace qm::front::cosmos {

// A circle that segments keep clear of: x, y, radius.
using Clearance = std::array<float, 3>;

// The parts of a-b that keep clear of every circle (by its radius, 2 more and half the
// width), each a quiet segment. A segment shorter than about 0.03 gives nothing.
void push_clipped_segment(std::vector<VectorInstance>& out, Point a, Point b, float width, const Colour& colour,
                          std::span<const Clearance> circles);

// The back (front = false) or front half of the tilted ring around a body of radius r.
void push_ring_half(std::vector<VectorInstance>& out, Point centre, float r, bool front, bool day);

// A ring of 2-pixel dashes, one every 9 pixels.
void push_dotted_ring(std::vector<VectorInstance>& out, Point centre, float radius, const Colour& colour);

// The progress arc: one segment a percent, from the top, clockwise on screen.
void push_progress_arc(std::vector<VectorInstance>& out, Point centre, float radius, float progress,
                       const Colour& colour);

// Groups 6 to 18, after the ground.
void push_figures(CosmosBackdrop& out, std::vector<BrightStar>& bright, const FrontFrame& frame, const Scene& scene);

}  // namespace qm::front::cosmos
